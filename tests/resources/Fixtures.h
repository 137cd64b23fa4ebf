/*
 * Supplies the resource tests with files: a fixtures folder fixed by a macro at build time, a
 * whole-file reader, and a scratch folder that a test fills before it points a store at Root().
 */
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace zindle::testing {

inline std::filesystem::path FixtureRoot() {
    return ZINDLE_TEST_FIXTURES;
}

inline std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty string, not an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A resources folder of its own for one test, removed afterwards.
class TempRoot {
public:
    TempRoot() {
        static std::atomic<int> counter{0};
        // The process id keeps test programs running side by side apart, and the counter separates
        // the roots within one process.
        path = std::filesystem::temp_directory_path() /
               ("zindle-resources-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path / "inside");
    }
    ~TempRoot() {
        std::error_code ignored;
        // The error_code form reports a failed removal through its argument, so the destructor
        // does not throw over it.
        std::filesystem::remove_all(path, ignored);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    // The store's root; the folder above it is for files that must stay out of reach.
    std::filesystem::path Root() const { return path / "inside"; }
    std::filesystem::path Outside() const { return path; }

    void Write(const std::filesystem::path& relative, std::string_view bytes) const {
        std::filesystem::path file = Root() / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path path;
};

} // namespace zindle::testing
