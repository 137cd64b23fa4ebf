#pragma once

// A web client for a host in a test to serve.

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace zindle::test {

// A web client of four small files, made once for the test process and
// removed when it ends: what a host serves is not what these tests look at.
inline const std::filesystem::path& WebClientFolder() {
    struct Folder {
        Folder()
            : path(std::filesystem::temp_directory_path() /
                   ("zindle-test-web-" + std::to_string(::getpid()))) {
            std::filesystem::create_directories(path);
            for (const char* name : {"index.html", "index.js", "index.wasm", "index.data"})
                std::ofstream(path / name) << name << "\n";
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::filesystem::path path;
    };
    static const Folder folder;
    return folder.path;
}

} // namespace zindle::test
