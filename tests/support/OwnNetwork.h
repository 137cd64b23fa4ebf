// A network of a test's own for a game that must have a private address, as
// a device on a home Wi-Fi has: what a host shows phones is built from it,
// and a test machine need not have one. A fresh network namespace with
// loopback and one link at PhoneNetAddress; nothing of it exists outside.
//
// The namespace has no name and no file: it lives as long as a process in it
// and goes with the last one, however the test ends. Every port is free in
// there, so the processes in it keep the game's own ports.
#pragma once

#include "tests/support/Spawn.h"

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zindle::test {

inline constexpr const char* PhoneNetAddress = "10.214.0.2";

// Runs `start` on this thread inside a new network namespace; the processes
// it starts stay in there, and the thread comes back home. Returns why that
// could not be done ("" when it was). On this thread, because a child is
// tied to the thread that started it.
inline std::string InOwnNetwork(const std::function<void()>& start) {
    const int home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (home < 0) return "this thread's network namespace cannot be opened";
    if (::unshare(CLONE_NEWNET) != 0) {
        ::close(home);
        return "no network namespace can be made here (it needs root)";
    }
    // The link is a veth pair with both ends in here: it is up as soon as both are.
    const std::string address = std::string(PhoneNetAddress) + "/24";
    const std::vector<std::vector<std::string>> steps = {
        {"ip", "link", "set", "lo", "up"},
        {"ip", "link", "add", "wifi0", "type", "veth", "peer", "name", "wifi1"},
        {"ip", "addr", "add", address, "dev", "wifi0"},
        {"ip", "link", "set", "wifi0", "up"},
        {"ip", "link", "set", "wifi1", "up"},
    };
    std::string why;
    for (const auto& step : steps) {
        const pid_t pid = screen::Spawn(step, screen::ChildEnvironment(""), {}, {});
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            why = "\"" + step[0] + " " + step[1] + " " + step[2] + "\" failed in the new namespace";
            break;
        }
    }
    if (why.empty()) start();
    // Coming home cannot fail short of the kernel losing our own namespace.
    if (::setns(home, CLONE_NEWNET) != 0) std::abort();
    ::close(home);
    return why;
}

} // namespace zindle::test
