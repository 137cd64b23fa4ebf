#pragma once

#include "platform/net/IpAddress.h"

#include <optional>
#include <vector>

namespace zindle::net {

// The IPv4 and IPv6 addresses of this device's interfaces that are up, in the
// order the system lists them; nullopt when the system cannot list them.
std::optional<std::vector<IpAddress>> OwnAddresses();

} // namespace zindle::net
