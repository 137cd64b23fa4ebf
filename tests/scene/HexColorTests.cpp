/*
 * Checks that a colour text becomes four floats from 0 to 1, or nothing at all if any part of it
 * is wrong. The expected colours are built from integer channels by a small helper and compared
 * exactly, both at compile time and in a table of cases run at run time.
 */
#include "platform/scene/HexColor.h"

#include <gtest/gtest.h>
#include <string>

namespace zindle {
namespace {

// Alpha defaults to 255, which is what a text of six digits must give. A channel of 0x80 becomes
// 128 / 255, about 0.502.
constexpr glm::vec4 Rgba(int r, int g, int b, int a = 255) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
            static_cast<float>(a) / 255.0f};
}

// A palette is read at compile time.
static_assert(ParseHexColor("36BFC2") == Rgba(0x36, 0xBF, 0xC2));
// Six characters long, so the length alone would not refuse it.
static_assert(!ParseHexColor("#36BFC"));

TEST(HexColor, ReadsSixOrEightDigitsAndRefusesAnythingElseWhole) {
    // In the last case the literal is split after the zero byte, because "\0456" would be read as
    // the octal escape \045 followed by a 6.
    const struct {
        std::string text;
        std::optional<glm::vec4> color;
    } cases[] = {
        {"36BFC2", Rgba(0x36, 0xBF, 0xC2)},
        {"000000", Rgba(0, 0, 0)},
        {"FFFFFF", Rgba(255, 255, 255)},
        {"ff00aA", Rgba(255, 0, 0xAA)}, // either case, mixed too
        {"36BFC280", Rgba(0x36, 0xBF, 0xC2, 0x80)},
        {"00000000", Rgba(0, 0, 0, 0)},
        {"", std::nullopt},
        {"FFF", std::nullopt}, // no short forms
        {"12345", std::nullopt},
        {"1234567", std::nullopt},
        {"123456789", std::nullopt},
        {"#FFFFFF", std::nullopt}, // no "#"
        {"#FFFFF", std::nullopt},
        {"GG0000", std::nullopt},
        {"12 456", std::nullopt},
        {" 123456", std::nullopt},
        {"-12345", std::nullopt},
        {"+1234567", std::nullopt},
        {"0x1234", std::nullopt},
        {"12345g", std::nullopt}, // the last digit counts too
        {"1234567G", std::nullopt},
        {std::string("12\0"
                     "456",
                     6),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE('"' + c.text + '"');
        const std::optional<glm::vec4> got = ParseHexColor(c.text);
        // Both must agree on having a value before the expected one is dereferenced below.
        ASSERT_EQ(got.has_value(), c.color.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.color);
        }
    }
}

} // namespace
} // namespace zindle
