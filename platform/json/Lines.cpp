#include "platform/json/Lines.h"

#include "platform/text/Numbers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace zindle::json {

namespace {

using simdjson::dom::element_type;

// Whether a double that no float holds lies exactly halfway between two:
// the one case where narrowing it can differ from reading its text as float.
bool HalfwayBetweenFloats(double d) {
    // Where floats are normal, halfway means the 29 bits of a double's
    // fraction that a float has no room for hold exactly 1000...0.
    auto bits = text::BitCast<std::uint64_t>(d);
    int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased >= 1023 - 126 && biased <= 1023 + 127) return (bits & 0x1FFFFFFF) == 0x10000000;
    double a = std::fabs(d);
    if (a >= 0x1p128) return false;
    int exponent = std::ilogb(a);
    double ulp = exponent < -126 ? 0x1p-149 : std::ldexp(1.0, exponent - 23);
    return std::fmod(a, ulp) == ulp / 2;
}

bool NumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The text of the index-th number of a well-formed JSON text, in document order.
std::string_view NumberText(std::string_view text, std::size_t index) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t from = i;
            while (i < text.size() && NumberByte(text[i]))
                ++i;
            if (seen++ == index) return text.substr(from, i - from);
        } else {
            ++i;
        }
    }
    return {};
}

// A number's text read straight to float, as the file reader reads it: a
// number too small becomes a denormal or zero, one too large infinity.
float ReadFloat(std::string_view number) {
    float f = 0;
    if (text::ParseNumber(number, f)) return f;
    std::string copy(number);
    return std::strtof(copy.c_str(), nullptr);
}

} // namespace

LineParser::LineParser(std::size_t maxDepth) {
    open.reserve(8);
    // Fails only for want of memory; Parse then allocates again, or refuses.
    [[maybe_unused]] simdjson::error_code allocated =
        parser.allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY, maxDepth);
}

std::optional<Element> LineParser::Parse(std::string_view line) {
    text = line;
    numbers = 0;
    exact.clear();
    Element root;
    if (parser.parse(line.data(), line.size()).get(root) != simdjson::SUCCESS) return std::nullopt;
    if (!Check(root)) return std::nullopt;
    return root;
}

// Every number of the text must have a float, as in a document; a walk over
// the whole text, since that holds for values no record reads too. Without
// recursion: a text may nest as deep as the parser allows.
bool LineParser::Check(Element root) {
    open.clear();
    if (!Enter(root)) return false;
    while (!open.empty()) {
        Open& top = open.back();
        Element next;
        if (top.item && *top.item != *top.items) {
            next = **top.item;
            ++*top.item;
        } else if (top.field && *top.field != *top.fields) {
            next = (**top.field).value;
            ++*top.field;
        } else {
            open.pop_back();
            continue;
        }
        if (!Enter(next)) return false;
    }
    return true;
}

// A container is opened for Check; a number is checked at once.
bool LineParser::Enter(Element value) {
    switch (value.type()) {
    case element_type::ARRAY: {
        simdjson::dom::array array = value.get_array().value_unsafe();
        open.push_back({array.begin(), array.end(), std::nullopt, std::nullopt});
        return true;
    }
    case element_type::OBJECT: {
        simdjson::dom::object object = value.get_object().value_unsafe();
        open.push_back({std::nullopt, std::nullopt, object.begin(), object.end()});
        return true;
    }
    case element_type::INT64:
    case element_type::UINT64:
        ++numbers;
        return true;
    case element_type::DOUBLE: {
        ++numbers;
        double d = value.get_double().value_unsafe();
        float f = static_cast<float>(d);
        if (static_cast<double>(f) == d) return true;
        if (HalfwayBetweenFloats(d)) return TakeExact(d);
        return std::isfinite(f);
    }
    default:
        return true;
    }
}

bool LineParser::TakeExact(double d) {
    float f = ReadFloat(NumberText(text, numbers - 1));
    if (!std::isfinite(f)) return false;
    for (const auto& [known, as] : exact)
        // Two texts on either side of the same halfway double: no peer of ours
        // writes such a line, and one float cannot stand for both.
        if (known == d) return text::BitCast<std::uint32_t>(as) == text::BitCast<std::uint32_t>(f);
    exact.emplace_back(d, f);
    return true;
}

Scalar LineParser::ScalarOf(Element value) const {
    Scalar s;
    switch (value.type()) {
    case element_type::ARRAY:
    case element_type::OBJECT:
        s.type = Scalar::Type::Container;
        break;
    case element_type::INT64:
        s.type = Scalar::Type::Integer;
        s.integer = value.get_int64().value_unsafe();
        break;
    case element_type::UINT64:
        s.type = Scalar::Type::Unsigned;
        s.whole = value.get_uint64().value_unsafe();
        break;
    case element_type::DOUBLE: {
        s.type = Scalar::Type::Float;
        double d = value.get_double().value_unsafe();
        s.number = static_cast<float>(d);
        if (static_cast<double>(s.number) != d)
            for (const auto& [known, as] : exact)
                if (known == d) s.number = as;
        break;
    }
    case element_type::STRING:
        s.type = Scalar::Type::String;
        s.text = value.get_string().value_unsafe();
        break;
    case element_type::BOOL:
        s.type = Scalar::Type::Bool;
        s.boolean = value.get_bool().value_unsafe();
        break;
    case element_type::NULL_VALUE:
        break;
    }
    return s;
}

} // namespace zindle::json
