#pragma once

// Numbers to and from text, the same text on every platform of a room.
//
// The standard's std::to_chars and std::from_chars give the shortest text
// that reads back to the same float, and read text without a locale. The
// browser build's C++ library has them for integers only; there the
// floating-point forms are made from the C library, which reads correctly
// rounded and prints the nearest decimal of any length, so a search for the
// fewest digits that read back gives the same digits, and FloatChars lays
// them out as std::to_chars would (fixed unless scientific is shorter). The
// unit suite compares the two over every kind of float.

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace zindle::text {

// Whether the C++ library converts floating-point numbers itself.
#if defined(__EMSCRIPTEN__)
inline constexpr bool HasFloatCharconv = false;
#else
inline constexpr bool HasFloatCharconv = true;
#endif

template <class To, class From>
To BitCast(const From& from) {
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// The shortest text that reads back to `value` (finite), laid out as the
// standard's plain std::to_chars does; works on every platform.
inline char* PortableFloatChars(char* first, char* last, float value) {
    char digits[16];
    int length = 0;
    int exponent = 0;
    bool negative = std::signbit(value);
    float magnitude = std::fabs(value);
    if (magnitude == 0) {
        digits[0] = '0';
        length = 1;
    } else {
        // The float's exact decimal expansion (every float has one of at most
        // 112 significant digits, and the C library prints it exactly).
        char exact[160];
        std::snprintf(exact, sizeof exact, "%.120e", static_cast<double>(magnitude));
        char all[128];
        int count = 0;
        const char* p = exact;
        for (; *p && *p != 'e'; ++p)
            if (*p != '.') all[count++] = *p;
        int exp10 = std::atoi(p + 1);
        while (count > 1 && all[count - 1] == '0')
            --count;
        // The fewest digits that read back; of two that do, the nearer, and
        // of two as near, the even one.
        for (int k = 1; k <= 9 && length == 0; ++k) {
            std::uint64_t down = 0;
            for (int i = 0; i < k; ++i)
                down = down * 10 + static_cast<std::uint64_t>(i < count ? all[i] - '0' : 0);
            auto readsBack = [&](std::uint64_t m) {
                char trial[48];
                std::snprintf(trial, sizeof trial, "%llue%d", static_cast<unsigned long long>(m),
                              exp10 - (k - 1));
                return std::strtof(trial, nullptr) == magnitude;
            };
            std::uint64_t chosen = 0;
            if (count <= k) {
                chosen = down; // exact
            } else {
                bool downOk = readsBack(down), upOk = readsBack(down + 1);
                if (downOk && upOk) {
                    bool restAfterFive = false;
                    for (int i = k + 1; i < count; ++i)
                        restAfterFive |= all[i] != '0';
                    char next = all[k];
                    bool up = next > '5' || (next == '5' && (restAfterFive || down % 2 == 1));
                    chosen = up ? down + 1 : down;
                } else if (downOk) {
                    chosen = down;
                } else if (upOk) {
                    chosen = down + 1;
                } else {
                    continue;
                }
            }
            char text[24];
            int n = std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(chosen));
            // Rounding up can carry into one more digit: the same value, one place up.
            exponent = exp10 + (n - k);
            while (n > 1 && text[n - 1] == '0')
                --n;
            std::memcpy(digits, text, static_cast<std::size_t>(n));
            length = n;
        }
    }
    // Scientific: d[.ddd]e±XX.
    char scientific[32];
    int s = 0;
    if (negative) scientific[s++] = '-';
    scientific[s++] = digits[0];
    if (length > 1) {
        scientific[s++] = '.';
        for (int i = 1; i < length; ++i)
            scientific[s++] = digits[i];
    }
    s += std::snprintf(scientific + s, sizeof scientific - static_cast<std::size_t>(s), "e%c%02d",
                       exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    // Fixed: the same digits with zeros to fill, at least one before the point.
    char fixed[64];
    int f = 0;
    if (negative) fixed[f++] = '-';
    if (exponent < 0) {
        fixed[f++] = '0';
        fixed[f++] = '.';
        for (int i = 0; i < -exponent - 1; ++i)
            fixed[f++] = '0';
        for (int i = 0; i < length; ++i)
            fixed[f++] = digits[i];
    } else if (exponent + 1 > length) {
        // An integer with more places than digits that matter is written out
        // exactly, as the standard does (123456792, not 123456790); it is as
        // long as the digits with zeros after them.
        // (A float has at most 39 places before the point: they fit.)
        f += std::snprintf(fixed + f, sizeof fixed - static_cast<std::size_t>(f), "%.0f",
                           static_cast<double>(magnitude));
    } else {
        for (int i = 0; i <= exponent; ++i)
            fixed[f++] = digits[i];
        if (length > exponent + 1) {
            fixed[f++] = '.';
            for (int i = exponent + 1; i < length; ++i)
                fixed[f++] = digits[i];
        }
    }
    const char* chosen = f <= s ? fixed : scientific;
    int size = f <= s ? f : s;
    if (last - first < size) return last;
    std::memcpy(first, chosen, static_cast<std::size_t>(size));
    return first + size;
}

// The shortest text that reads back to `value` (finite), as std::to_chars
// writes it.
inline char* FloatChars(char* first, char* last, float value) {
#if defined(__EMSCRIPTEN__)
    return PortableFloatChars(first, last, value);
#else
    return std::to_chars(first, last, value).ptr;
#endif
}

// The whole of `text` as a floating-point number, as std::from_chars reads
// it, from the C library: works on every platform.
template <class T>
bool PortableParseFloat(std::string_view text, T& value) {
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
    // strtod takes more than from_chars does: blanks, "+" in front,
    // hexadecimal, "nan(...)". Only decimal numbers and the words for
    // infinity and not-a-number reach it.
    if (text.empty() || text.size() > 400) return false;
    std::string_view unsigned_ = text[0] == '-' ? text.substr(1) : text;
    auto word = [&](std::string_view w) {
        if (unsigned_.size() != w.size()) return false;
        for (std::size_t i = 0; i < w.size(); ++i)
            if ((unsigned_[i] | 0x20) != w[i]) return false;
        return true;
    };
    if (!(word("inf") || word("infinity") || word("nan"))) {
        if (unsigned_.empty() || !((unsigned_[0] >= '0' && unsigned_[0] <= '9') || unsigned_[0] == '.'))
            return false;
        for (char c : unsigned_)
            if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
                return false;
    }
    std::string copy(text);
    char* end = nullptr;
    errno = 0;
    T read = std::is_same_v<T, float> ? static_cast<T>(std::strtof(copy.c_str(), &end))
                                      : static_cast<T>(std::strtod(copy.c_str(), &end));
    if (end != copy.c_str() + copy.size()) return false;
    // Out of range is too large or too small to be anything but zero; a
    // denormal is a number.
    if (errno == ERANGE && (std::isinf(read) || read == 0)) return false;
    value = read;
    return true;
}

// The whole of `text` as a number, as std::from_chars reads it: no sign but
// "-", no blanks, no locale. A number too large or too small for T is out of
// range; false for anything that is not one number.
template <class T>
bool ParseNumber(std::string_view text, T& value) {
    if constexpr (std::is_integral_v<T> || HasFloatCharconv) {
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size();
    } else {
        return PortableParseFloat(text, value);
    }
}

} // namespace zindle::text
