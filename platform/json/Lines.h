#pragma once

// Short JSON texts read many times a second, the room's lines: simdjson's DOM
// parser, kept from text to text, so that once it has read a text of a size it
// allocates nothing more for one that size or smaller.
//
// It takes the texts that Parse (nlohmann, for files) takes and sees the same
// values in them, float for float: simdjson reads a number as a double, and
// narrowing that double to float rounds twice, which for a handful of texts
// (among them the shortest form of 7.038531e-26, a float this game writes)
// gives the neighbouring float. A double that lies exactly halfway between two
// floats is the only one that can be wrong, so for those the number's own
// text decides. Refused here though Parse takes them, and never written by
// this game: nesting deeper than the parser's depth, integers beyond 64 bits,
// and two numbers in one text on either side of the same halfway double.

#include "platform/json/Json.h"

#include <cstddef>
#include <optional>
#include <simdjson.h>
#include <string_view>
#include <utility>
#include <vector>

namespace zindle::json {

using Element = simdjson::dom::element;

class LineParser {
public:
    // Texts may nest up to `maxDepth` deep (simdjson keeps 9 bytes a level).
    explicit LineParser(std::size_t maxDepth = simdjson::DEFAULT_MAX_DEPTH);

    // The text's root value, valid until the next Parse; nullopt for a text
    // that is not one well-formed JSON value with every number in float range
    // (a zero byte anywhere, invalid UTF-8 and trailing garbage included).
    std::optional<Element> Parse(std::string_view text);

    // A plain value for the lenient conversions, a number narrowed to float as
    // its text rounds; an object or an array is a Container. Only for values
    // of the last text parsed.
    Scalar ScalarOf(Element value) const;

private:
    bool Check(Element root);
    bool Enter(Element value);
    bool TakeExact(double value);

    // A container being walked by Check: the array's or the object's iterators.
    struct Open {
        std::optional<simdjson::dom::array::iterator> item, items;
        std::optional<simdjson::dom::object::iterator> field, fields;
    };

    simdjson::dom::parser parser;
    std::vector<Open> open;
    std::string_view text;
    std::size_t numbers = 0; // numbers met by Check so far, in document order
    // The doubles of the last text that lie halfway between two floats, each
    // with the float its text rounds to.
    std::vector<std::pair<double, float>> exact;
};

} // namespace zindle::json
