#pragma once
// No web endpoint yet: a room serves TCP members only. (Replaced by the endpoint itself.)
#include "platform/net/IpAddress.h"
#include "platform/net/Link.h"

#include <filesystem>
#include <memory>
namespace zindle::net {
class WebHost {
public:
    static std::unique_ptr<WebHost> Open(const std::filesystem::path&, std::uint16_t,
                                         const IpAddress& = IpAddress()) {
        return nullptr;
    }
    void Poll() {}
    std::unique_ptr<Link> Accept() { return nullptr; }
    std::uint16_t Port() const { return 0; }
};
} // namespace zindle::net
