#pragma once

// Whole texts decoded by the game's one UTF-8 rule (platform/text/Utf8.h).

#include "platform/text/Utf8.h"

#include <string>
#include <string_view>

namespace zindle {

// The code points of UTF-8 text, by the rule above.
std::u32string DecodeUtf8(std::string_view text);
void DecodeUtf8(std::string_view text, std::u32string& out);

} // namespace zindle
