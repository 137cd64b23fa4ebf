// Starting the children of a test: the game, a headless host, an X server.
// Each is tied to the test process, so none outlives it.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zindle::screen {

namespace fs = std::filesystem;

// Where a child's standard streams go: a file descriptor to read from (-1:
// /dev/null); for its output and its errors either a file descriptor of the
// test's (a pipe's write end, say) or a file (neither: /dev/null).
struct ChildStreams {
    int input = -1;
    fs::path out;
    fs::path err;
    int outFd = -1; // used instead of `out` when set
    int errFd = -1; // used instead of `err` when set
};

// Starts args[0] (looked up on PATH) in folder (empty: this one) with exactly
// env. The child is killed by the kernel when this test process ends, so not
// even a crash of the test before its destructors run leaves a game or an X
// server behind. Returns the pid, or -1.
inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const fs::path& folder, const ChildStreams& streams) {
    // Everything the child needs is made before the fork: after it, the child
    // only calls what is safe in a copy of a threaded process.
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string dir = folder.string();
    const std::string out = streams.out.empty() ? std::string("/dev/null") : streams.out.string();
    const std::string err = streams.err.empty() ? std::string("/dev/null") : streams.err.string();
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) return pid < 0 ? -1 : pid;
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    int in = streams.input >= 0 ? streams.input : open("/dev/null", O_RDONLY);
    int o = streams.outFd >= 0 ? streams.outFd : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = streams.errFd >= 0 ? streams.errFd : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

// The inherited environment without DISPLAY and WAYLAND_DISPLAY and without
// the names `extra` sets, then DISPLAY=display (unless empty) and `extra`.
inline std::vector<std::string> ChildEnvironment(const std::string& display,
                                                 const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
        bool replaced = false;
        for (const std::string& x : extra)
            replaced = replaced || entry.rfind(x.substr(0, x.find('=') + 1), 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

} // namespace zindle::screen
