// What the screen tests share: child processes with their output in files,
// a private Xvfb per test, and pictures read back from PNG files.
#pragma once

#include "tests/support/Spawn.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stb_image.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zindle::screen {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A child process with its output in files; killed if still running when dropped.
class Process {
public:
    // `extraEnv` entries ("NAME=value") are added to the inherited environment.
    Process(const std::vector<std::string>& args, const fs::path& folder, const std::string& display,
            const std::string& logName, const std::vector<std::string>& extraEnv = {})
        : outPath(folder / (logName + ".out")), errPath(folder / (logName + ".err")) {
        pid = Spawn(args, ChildEnvironment(display, extraEnv), folder, {-1, outPath, errPath});
    }
    ~Process() {
        if (pid > 0 && !finished) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (input >= 0) close(input);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return pid > 0; }
    pid_t Pid() const { return pid; }
    // One line on its standard input; false when it has none or no longer reads it.
    bool Say(const std::string& line) {
        std::string text = line + "\n";
        return input >= 0 && write(input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    void Signal(int signal) {
        if (pid > 0 && !finished) kill(pid, signal);
    }
    // The exit code, -1 for a timeout, -100 - signal for a crash.
    int Wait(double seconds) {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (!finished) {
            int status = 0;
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                finished = true;
                code = WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
                break;
            }
            if (Clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return code;
    }
    std::string Out() const { return Slurp(outPath); }
    std::string Err() const { return Slurp(errPath); }

protected:
    struct WithInput {};
    // As above, with standard input a pipe that Say writes.
    Process(WithInput, const std::vector<std::string>& args, const fs::path& folder,
            const std::string& display, const std::string& logName,
            const std::vector<std::string>& extraEnv = {})
        : outPath(folder / (logName + ".out")), errPath(folder / (logName + ".err")) {
        int in[2];
        if (pipe2(in, O_CLOEXEC) != 0) return;
        pid = Spawn(args, ChildEnvironment(display, extraEnv), folder, {in[0], outPath, errPath});
        close(in[0]);
        input = in[1];
    }

private:
    static std::string Slurp(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path outPath, errPath;
    pid_t pid = -1;
    int input = -1;
    bool finished = false;
    int code = 0;
};

// Asks `done` again every `pause` until it holds; false at the deadline.
inline bool PollUntil(const std::function<bool()>& done, double seconds,
                      std::chrono::milliseconds pause = std::chrono::milliseconds(50)) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(pause);
    }
    return false;
}

// Waits until the process's output so far passes `ready`; false at the deadline.
inline bool WaitForOutput(const Process& p, const std::function<bool(const std::string&)>& ready,
                          double seconds = 30) {
    return PollUntil([&] { return ready(p.Out()); }, seconds, std::chrono::milliseconds(20));
}

// Real X input through xdotool, each command a process of its own in `folder`.
class XInput {
public:
    XInput(const std::string& display, const fs::path& folder, double seconds = 20)
        : display(display), folder(folder), seconds(seconds) {}

    bool Run(const std::vector<std::string>& args) { return Run(args, seconds); }
    bool Run(const std::vector<std::string>& args, double limit) {
        std::vector<std::string> all = {"xdotool"};
        all.insert(all.end(), args.begin(), args.end());
        Process p(all, folder, display, "xdotool");
        return p.Started() && p.Wait(limit) == 0;
    }
    // The first visible window of that name, or "". --sync waits for it to be
    // mapped; the Process timeout bounds that.
    std::string Find(const std::string& name = "Zindle Party World") {
        Process search({"xdotool", "search", "--sync", "--onlyvisible", "--name", name}, folder, display,
                       "search");
        if (!search.Started() || search.Wait(30) != 0) return "";
        return search.Out().substr(0, search.Out().find('\n'));
    }
    // Finds the window and gives it the keyboard.
    bool Focus(const std::string& name = "Zindle Party World") {
        window = Find(name);
        return !window.empty() && Run({"windowfocus", "--sync", window});
    }
    // The window Focus found, for commands that take window coordinates.
    const std::string& Window() const { return window; }
    bool Key(const std::string& key) { return Run({"key", key}); }

protected:
    std::string display;
    fs::path folder;
    std::string window;

private:
    double seconds;
};

// Xvfb on a display it picks itself (-displayfd).
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& screen = "1280x720x24") {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::string fd = std::to_string(fds[1]);
        // The read end must not stay open in the server, or a dead server would never show as end of file.
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        pid = Spawn({"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"}, env, {}, {});
        close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        auto deadline = Clock::now() + std::chrono::seconds(15);
        while (pid > 0 && Clock::now() < deadline && poll(&wait, 1, 200) >= 0) {
            char c;
            if (!(wait.revents & (POLLIN | POLLHUP))) continue;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) name = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    const std::string& Name() const { return name; }

private:
    pid_t pid = -1;
    std::string name;
};

struct Rgb {
    double r = 0, g = 0, b = 0;
    double Luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
    double DistanceTo(const Rgb& o) const {
        return std::sqrt((r - o.r) * (r - o.r) + (g - o.g) * (g - o.g) + (b - o.b) * (b - o.b));
    }
};
// The island's fog and the camera's clear colour.
inline const Rgb FogColor{0xB8, 0xE4, 0xEA};
inline const Rgb ClearColor{0xA8, 0xDC, 0xEB};

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    static Picture Load(const fs::path& path) {
        Picture p;
        int channels = 0;
        unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &channels, 3);
        if (data) {
            p.rgb.assign(data, data + static_cast<std::size_t>(p.width) * p.height * 3);
            stbi_image_free(data);
        }
        return p;
    }
    bool Valid() const { return !rgb.empty(); }
    Rgb At(int x, int y) const {
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {double(p[0]), double(p[1]), double(p[2])};
    }
    // How many pixels of a rectangle (inclusive corners) pass a test.
    template <typename Test>
    int Count(int x0, int y0, int x1, int y1, Test test) const {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += test(At(x, y)) ? 1 : 0;
        return n;
    }
    // The mean colour of a rectangle (inclusive corners).
    Rgb Mean(int x0, int y0, int x1, int y1) const {
        Rgb sum;
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                Rgb c = At(x, y);
                sum.r += c.r, sum.g += c.g, sum.b += c.b;
                ++n;
            }
        return {sum.r / n, sum.g / n, sum.b / n};
    }
};

// A test with a folder of its own under ZINDLE_SHOTS_DIR (the build tree),
// emptied as it starts, for its pictures and its processes' output.
class ShotsTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::path(ZINDLE_SHOTS_DIR) / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    fs::path folder;
};

} // namespace zindle::screen
