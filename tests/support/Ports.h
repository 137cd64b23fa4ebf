// Room ports for tests that hand a port to a process of their own.
//
// The kernel's "any free port" will not do for that: between the test closing
// its probe and the child binding the port, a suite running beside it, or any
// outgoing connection on the machine, may take it, and a member then knocks
// on the wrong room. So tests take ports below the kernel's range for outgoing
// connections (where no connect() lands) and claim each with a lock file held
// for the life of the test process: no other test process hands it out while
// this one runs, and the lock goes with the process, however it ends.
#pragma once

#include "platform/net/Tcp.h"

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace zindle::test {

inline std::uint16_t ReservePort() {
    constexpr unsigned First = 20000;
    constexpr unsigned Count = 12000; // up to 31999, below 32768 where outgoing ports start
    static unsigned next = static_cast<unsigned>(::getpid()) * 7919u;
    for (unsigned tries = 0; tries < Count; ++tries) {
        const auto port = static_cast<std::uint16_t>(First + next++ % Count);
        const std::string lock = "/tmp/zindle-test-port-" + std::to_string(port) + ".lock";
        // Close-on-exec, so no child keeps the claim alive after the test.
        const int fd = ::open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !net::TcpListener::Open(port, 1)) {
            ::close(fd);
            continue;
        }
        return port; // fd stays open: the claim lasts as long as this process
    }
    return 0;
}

} // namespace zindle::test
