#pragma once

#include <cstddef>
#include <span>

namespace zindle::net {

// Fills `out` from the kernel's cryptographically strong generator. False only
// when the kernel refuses (never in practice); `out` is then not to be used.
bool SecureRandom(std::span<std::byte> out);

} // namespace zindle::net
