/*
 * Feeds good and broken byte strings to the UTF-8 decoder and compares the result with
 * hand-written code points. The whole-string call and the single-step call are run over the same
 * bytes, so that their character counts must agree. A second test sends decoded text through the
 * encoder and back, which ties the two directions together.
 */
#include "platform/resources/Utf8.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

constexpr char32_t R = ReplacementCharacter;

static_assert(DecodeUtf8At("\xE2\x82\xAC", 0).code == U'€');
// E2 announces three bytes, but z cannot continue it, so the step takes E2 82 and leaves z for the
// next one.
static_assert(DecodeUtf8At("\xE2\x82z", 0).size == 2, "a start cut short covers what there was of it");

// Each maximal ill-formed subsequence is one U+FFFD, and the byte after it
// starts the next character.
TEST(Utf8, EveryIllFormedSubsequenceBecomesOneReplacement) {
    // A sequence ends before the first byte that cannot continue it. After E0 only A0 to BF may
    // follow, so E0 80 AF breaks after one byte and gives three replacements, while F0 9F 98 is a
    // proper beginning of a character and gives just one.
    const struct {
        const char* name;
        std::string bytes;
        std::u32string decoded;
    } cases[] = {
        {"plain", "Zindle", U"Zindle"},
        {"zero byte", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
        {"two, three and four bytes", "é€😀", U"é€😀"},
        {"edges of each length",
         "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         {0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF, 0x10000, 0x10FFFF}},
        {"lone continuation", "a\x80z", {U'a', R, U'z'}},
        {"continuations in a row", "\x80\xBF\x80", {R, R, R}},
        {"overlong two-byte", "\xC0\xAF", {R, R}},
        {"overlong C1", "\xC1\xBF", {R, R}},
        {"overlong three-byte", "\xE0\x80\xAF", {R, R, R}},
        {"overlong three-byte at the edge", "\xE0\x9F\xBF", {R, R, R}},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", {R, R, R, R}},
        {"surrogate, high", "\xED\xA0\x80", {R, R, R}},
        {"surrogate, low", "\xED\xBF\xBF", {R, R, R}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"F5 and up never start one", "\xF5\x80\x80\x80\xFF\xFE", {R, R, R, R, R, R}},
        {"old five-byte form", "\xF8\x88\x80\x80\x80", {R, R, R, R, R}},
        {"truncated at the end, two-byte", "cut\xC3", {U'c', U'u', U't', R}},
        {"truncated at the end, three-byte", "\xE2\x82", {R}},
        {"truncated at the end, four-byte", "\xF0\x9F\x98", {R}},
        {"cut short by a letter", "\xE2\x82z", {R, U'z'}},
        {"cut short by a new start", "\xC3\xC3\xA9", {R, U'é'}},
        {"cut short by a whole character", "\xF0\x9F\xE2\x82\xAC", {R, U'€'}},
        {"a good character between bad bytes", "\xFF\xC3\xA9\xFF", {R, U'é', R}},
        {"U+FFFD itself is a character", "\xEF\xBF\xBD", {R}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeUtf8(c.bytes), c.decoded);
        // The steps cover every byte once, and only the good ones are valid.
        std::size_t at = 0, steps = 0;
        while (at < c.bytes.size()) {
            const Utf8Char step = DecodeUtf8At(c.bytes, at);
            // A size of zero would keep this loop from ending, so the test stops here.
            ASSERT_GE(step.size, 1u);
            ASSERT_LE(step.size, 4u);
            // A replacement code normally marks a bad step, but the bytes EF BF BD spell U+FFFD
            // itself and are valid, so the code alone cannot tell the two apart.
            EXPECT_EQ(step.valid, step.code != R || c.bytes.compare(at, 3, "\xEF\xBF\xBD") == 0) << at;
            at += step.size;
            ++steps;
        }
        EXPECT_EQ(at, c.bytes.size());
        EXPECT_EQ(steps, c.decoded.size());
    }
}

// What the decoder gives, encoded again, is well-formed: bad text read once
// and written back reads the same.
TEST(Utf8, EncodingTheDecodedTextRoundTrips) {
    // Decodes to 14 characters, 11 of them replacements; only a, z and the complete character F0
    // 9F 98 80 survive.
    const std::string bad = "a\xC0\xAF\xED\xA0\x80\xE2\x82z\xF4\x90\x80\x80\xF0\x9F\x98\x80\xC3";
    std::string encoded;
    for (char32_t c : DecodeUtf8(bad))
        AppendUtf8(c, encoded);
    EXPECT_EQ(DecodeUtf8(encoded), DecodeUtf8(bad));
    // Both sides of each change in encoded length: 7F takes one byte and 80 two, 7FF two and 800
    // three, FFFF three and 10000 four. Zero must come out as a byte of its own.
    for (char32_t c : {char32_t(0), char32_t(0x7F), char32_t(0x80), char32_t(0x7FF), char32_t(0x800),
                       char32_t(0xFFFF), char32_t(0x10000), char32_t(0x10FFFF)}) {
        std::string one;
        AppendUtf8(c, one);
        EXPECT_EQ(DecodeUtf8(one), std::u32string(1, c)) << std::hex << static_cast<unsigned>(c);
    }
}

} // namespace
} // namespace zindle
