/*
 * Move-only holder of a descriptor number, where -1 stands for none; the destructor, move
 * assignment and explicit replacement all go through Reset, which closes the old one.
 */
#pragma once

// Owns one file descriptor and closes it exactly once.

#include <utility>

namespace zindle::net {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        // Without the self test, moving an object onto itself would lose its descriptor number.
        if (this != &other) Reset(std::exchange(other.fd, -1));
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Reset(); }

    int Get() const { return fd; }
    bool IsOpen() const { return fd >= 0; }
    void Reset(int replacement = -1);

private:
    int fd = -1;
};

} // namespace zindle::net
