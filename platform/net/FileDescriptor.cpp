#include "platform/net/FileDescriptor.h"

#include <unistd.h>

namespace zindle::net {

void FileDescriptor::Reset(int replacement) {
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    if (fd >= 0) ::close(fd);
    fd = replacement;
}

} // namespace zindle::net
