#pragma once

// One `zindle` process (the binary named by ZINDLE_BINARY), steered through
// its standard input and read through its standard output and error.
//
// In the sanitizer tree the child is built with AddressSanitizer and
// UndefinedBehaviorSanitizer too, and they report on the child's standard
// error and end it with their own exit code: every process fails the test
// that started it when its standard error holds such a report or it exits
// with that code, whether the test looks at its errors or not.

#include "platform/net/Tcp.h"
#include "tests/support/Ports.h"
#include "tests/support/Spawn.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zindle::test {

using Clock = std::chrono::steady_clock;
inline constexpr double Patience = 10.0; // seconds for any one thing to happen

// The exit code the sanitizers are told to use in children, so that it cannot
// be taken for the game's own 1.
inline constexpr int SanitizerExitCode = 86;

// True when `errors` holds a report of either sanitizer (LeakSanitizer included).
inline bool HoldsSanitizerReport(std::string_view errors) {
    for (std::string_view mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                                  "SUMMARY: AddressSanitizer", "SUMMARY: UndefinedBehaviorSanitizer"})
        if (errors.find(mark) != std::string_view::npos) return true;
    return false;
}

class Zindle {
public:
    explicit Zindle(std::vector<std::string> args) {
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        args.insert(args.begin(), ZINDLE_BINARY);
        pid = screen::Spawn(args, ChildEnvironment(), {},
                            {.input = in[0], .out = {}, .err = {}, .outFd = out[1], .errFd = err[1]});
        close(in[0]);
        close(out[1]);
        close(err[1]);
        input = in[1];
        output = out[0];
        errors = err[0];
    }
    Zindle(const Zindle&) = delete;
    Zindle& operator=(const Zindle&) = delete;
    ~Zindle() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (input >= 0) close(input);
        if (output >= 0) close(output);
        if (errors >= 0) {
            // The process has ended, so this reads up to the end at once.
            std::string all = Errors();
            if (HoldsSanitizerReport(all)) ADD_FAILURE() << "a sanitizer reported in the child:\n" << all;
            close(errors);
        }
    }

    bool Started() const { return pid > 0; }
    pid_t Pid() const { return pid; }

    // Ends standard input, as a host started with its input closed has it.
    void CloseInput() {
        close(input);
        input = -1;
    }

    // What has reached standard error so far (it is a pipe of its own, so a
    // chatty process cannot fill it up while nobody reads: it reads it all).
    // Waits up to `waitMs` for more after the last piece.
    std::string Errors(int waitMs = 200) {
        for (;;) {
            pollfd p{errors, POLLIN, 0};
            if (poll(&p, 1, waitMs) <= 0) break;
            char chunk[4096];
            ssize_t got = read(errors, chunk, sizeof chunk);
            if (got <= 0) break;
            errorText.append(chunk, static_cast<std::size_t>(got));
        }
        return errorText;
    }

    void Say(const std::string& line) {
        std::string text = line + "\n";
        ASSERT_EQ(write(input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The next line of standard output, or nullopt after `seconds` or at its end.
    std::optional<std::string> Line(double seconds = Patience) {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (auto feed = pending.find('\n'); feed != std::string::npos) {
                std::string line = pending.substr(0, feed);
                pending.erase(0, feed + 1);
                return line;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // Looks once even when the time is up, so that Line(0) takes what has arrived.
            pollfd p{output, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) {
                if (left <= 0) return std::nullopt;
                continue;
            }
            char chunk[4096];
            ssize_t got = read(output, chunk, sizeof chunk);
            if (got <= 0) return std::nullopt;
            pending.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // Skips lines until one starts with `prefix`; all lines seen go to `seen`.
    std::optional<std::string> LineStarting(const std::string& prefix, double seconds = Patience) {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            auto line = Line(std::chrono::duration<double>(deadline - Clock::now()).count());
            if (!line) return std::nullopt;
            seen += *line + "\n";
            if (line->rfind(prefix, 0) == 0) return line;
        }
        return std::nullopt;
    }

    // Asks for `status` until `want` appears in the answer.
    bool StatusShows(const std::string& want, double seconds = Patience) {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            Say("status");
            auto answer = LineStarting("humans=", 2.0);
            if (answer && answer->find(want) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Waits for the process to end; its exit status, or -1 after `seconds`.
    int Exit(double seconds = Patience) {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                if (code == SanitizerExitCode) ADD_FAILURE() << "a sanitizer ended the child:\n" << Errors();
                return code;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    void Signal(int signal) { kill(pid, signal); }

    std::string seen; // every line skipped over, for failure messages

private:
    // This process's environment, with the sanitizers' exit code set for the
    // child, and no display: a headless game needs none.
    static std::vector<std::string> ChildEnvironment() {
        const std::string exitcode = "exitcode=" + std::to_string(SanitizerExitCode);
        std::vector<std::string> sanitizers;
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const char* own = std::getenv(name);
            // Later options win, so the exit code goes last.
            std::string value = own && *own ? std::string(own) + ":" + exitcode : exitcode;
            if (std::string_view(name) == "UBSAN_OPTIONS") value += ":print_stacktrace=1";
            sanitizers.push_back(std::string(name) + "=" + value);
        }
        return screen::ChildEnvironment("", sanitizers);
    }

    pid_t pid = -1;
    int input = -1;
    int output = -1;
    int errors = -1;
    std::string pending;
    std::string errorText;
};

// Waits for a host's opening lines; the code it shows, or "" when it shows none.
inline std::string RoomCodeOf(Zindle& host) {
    if (!host.LineStarting("Privékamer op wifi · code ")) return "";
    std::size_t at = host.seen.find("Kamercode: ");
    return at == std::string::npos ? "" : host.seen.substr(at + 11, 6);
}

// A port nobody listened on a moment ago, as text for --port; "" if none was free.
inline std::string FreePort() {
    const std::uint16_t port = ReservePort();
    return port ? std::to_string(port) : std::string();
}

} // namespace zindle::test
