/*
 * Checks the conversion of floats to text and back. Two helpers turn a value into a string, one
 * with each writer, and the writing tests compare those strings over hand-picked values, powers
 * with their neighbours, and seeded random floats. The reading test runs one table of texts
 * through both parsers, comparing first whether they accept a text and then the float they got.
 * The last test joins the portable writer to the portable reader, with no standard function as
 * judge.
 */
#include "platform/text/Numbers.h"

#include <cfloat>
#include <gtest/gtest.h>
#include <limits>
#include <random>

// The browser build writes and reads floats with the portable forms; the
// desktop with the standard's. A room mixes both, so they must agree byte for
// byte: each is compared here against the standard over every kind of float.

namespace zindle::text {
namespace {

// to_chars adds no terminator, so the string is built from the range up to the returned pointer.
std::string Standard(float value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}
std::string Portable(float value) {
    char text[64];
    return std::string(text, PortableFloatChars(text, text + sizeof text, value));
}

TEST(FloatText, TheEdgesOfTheFloatsAreWrittenAsTheStandardWritesThem) {
    // Comparing text keeps 0 and -0 apart, which float equality would not. 16777217 is 2^24 + 1,
    // which no float holds, so it becomes 16777216.
    const float cases[] = {0.0f,
                           -0.0f,
                           1.0f,
                           -1.0f,
                           0.1f,
                           0.5f,
                           1.0f / 3,
                           2.0f / 3,
                           100.0f,
                           1e7f,
                           1.5e7f,
                           16777216.0f,
                           16777217.0f,
                           123456792.0f,
                           1e10f,
                           1e-5f,
                           1e-4f,
                           0.001f,
                           3.4028235e38f,
                           FLT_MIN,
                           std::numeric_limits<float>::denorm_min(),
                           1.17549421e-38f,
                           9.999999e-5f,
                           0.3f,
                           2.5f,
                           1e21f,
                           1e22f,
                           1e23f,
                           7.006492e-45f,
                           33554432.0f,
                           0.1f * 3};
    for (float value : cases)
        EXPECT_EQ(Portable(value), Standard(value)) << "bits " << BitCast<std::uint32_t>(value);
}

TEST(FloatText, EveryPowerOfTwoAndOfTenIsWrittenAsTheStandardWritesIt) {
    // Beside a power of two a float's neighbours lie at uneven distances,
    // where the nearest decimal of a length may not read back.
    for (int e = -149; e <= 127; ++e) {
        float power = std::ldexp(1.0f, e);
        // For 2^-149, the smallest subnormal, the lower neighbour is zero, which is finite and so
        // compared too.
        for (float value : {power, std::nextafter(power, 0.0f), std::nextafter(power, INFINITY)}) {
            if (!std::isfinite(value)) continue;
            ASSERT_EQ(Portable(value), Standard(value)) << "2^" << e;
        }
    }
    for (int e = -45; e <= 38; ++e) {
        float power = std::pow(10.0f, static_cast<float>(e));
        // 10^-45 lies below the smallest subnormal, about 1.4e-45, so rounding decides whether it
        // becomes that or zero.
        if (std::isfinite(power) && power != 0) {
            ASSERT_EQ(Portable(power), Standard(power)) << "10^" << e;
        }
    }
}

TEST(FloatText, RandomFloatsAreWrittenAsTheStandardWritesThem) {
    std::mt19937 random(20270102);
    int compared = 0;
    // Counts comparisons, not draws, so skipped infinities and NaNs do not lessen the 40000.
    while (compared < 40000) {
        float value = BitCast<float>(static_cast<std::uint32_t>(random()));
        if (!std::isfinite(value)) continue;
        ++compared;
        ASSERT_EQ(Portable(value), Standard(value)) << "bits " << BitCast<std::uint32_t>(value);
    }
    // The places and turns the game writes most: short decimals of a few digits.
    std::uniform_real_distribution<float> place(-60, 60);
    for (int i = 0; i < 20000; ++i) {
        // Rounds to hundredths: 12.3456 becomes 1234.56, then 1235, then 12.35. A small negative
        // such as -0.003 ends as -0.
        float value = std::round(place(random) * 100) / 100;
        ASSERT_EQ(Portable(value), Standard(value)) << value;
    }
}

TEST(FloatText, TooLittleRoomWritesNothing) {
    char text[4];
    // 0.125 takes five characters and the buffer has four; the writer answers with the buffer's
    // end.
    EXPECT_EQ(PortableFloatChars(text, text + sizeof text, 0.125f), text + sizeof text);
}

TEST(NumberText, ThePortableReaderTakesWhatTheStandardTakesAndNothingElse) {
    const char* cases[] = {"1.5",          "-1.5",  "0",      "-0",   "1e5",   "1E-5",  ".5",   "5.",
                           "3.4028235e38", "1e-45", "",       "-",    " 1",    "1 ",    "+1",   "1e",
                           "e5",           "0x10",  "inf",    "-inf", "nan",   "1e999", "1..2", "--1",
                           "1-",           "12abc", "0.1e-2", "1e+5", "00012", "-.5e1"};
    for (const char* text : cases) {
        float standard = 7, portable = 7;
        auto [end, error] = std::from_chars(text, text + std::strlen(text), standard);
        // from_chars stops at the first character it cannot use and still reports success: "12abc"
        // gives 12. Requiring the whole text to be consumed makes that a refusal.
        bool standardRead = error == std::errc() && end == text + std::strlen(text);
        bool portableRead = PortableParseFloat(std::string_view(text), portable);
        EXPECT_EQ(portableRead, standardRead) << '"' << text << '"';
        if (standardRead && portableRead) {
            // Bits are compared because a NaN never equals itself and -0 equals 0.
            EXPECT_EQ(BitCast<std::uint32_t>(portable), BitCast<std::uint32_t>(standard)) << text;
        }
        double standardD = 7, portableD = 7;
        auto [endD, errorD] = std::from_chars(text, text + std::strlen(text), standardD);
        bool standardReadD = errorD == std::errc() && endD == text + std::strlen(text);
        EXPECT_EQ(PortableParseFloat(std::string_view(text), portableD), standardReadD)
            << '"' << text << "\" as double";
    }
}

TEST(NumberText, TheWrittenTextReadsBackToTheSameFloat) {
    std::mt19937 random(7);
    // Here skipped draws do count, so somewhat fewer than 20000 floats are tried.
    for (int i = 0; i < 20000; ++i) {
        float value = BitCast<float>(static_cast<std::uint32_t>(random()));
        if (!std::isfinite(value)) continue;
        float back = 0;
        ASSERT_TRUE(PortableParseFloat(std::string_view(Portable(value)), back)) << Portable(value);
        ASSERT_EQ(BitCast<std::uint32_t>(back), BitCast<std::uint32_t>(value)) << Portable(value);
    }
}

} // namespace
} // namespace zindle::text
