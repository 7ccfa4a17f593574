#pragma once
// Parsed JSON as the record readers walk it.
//
// Text is parsed into a JsonNode, which keeps every object member in text order,
// duplicates included (nlohmann's own DOM keeps only one of them, and whether a
// duplicate matters depends on the record: a known field given twice fails, an
// unknown member or a map key given twice does not).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/records/record_error.h"

namespace harnwick {

// Nesting deeper than this is refused before it is built, so hostile input cannot
// exhaust the stack of the recursive reader, copier or destructor.
inline constexpr std::size_t k_json_max_depth = 128;

// A parsed JSON value. Objects keep their members in text order with duplicates:
// `names[i]` is the name of the member whose value is `items[i]`.
struct JsonNode {
    enum class Type : std::uint8_t {
        null,
        boolean,
        negative_integer,  // `negative`, always below zero from text
        unsigned_integer,  // `non_negative`
        floating,          // any number with a fraction or an exponent
        string,
        array,
        object,
    };

    Type type = Type::null;
    bool boolean = false;
    std::int64_t negative = 0;
    std::uint64_t non_negative = 0;
    // The value of a `floating` node; infinite for a number too large for a double.
    double floating = 0;
    std::string text;
    std::vector<JsonNode> items;
    std::vector<std::string> names;
};

// Parses `text` as exactly one JSON value followed by nothing but blanks, tabs, CR and
// LF. A byte-order mark, a NUL byte anywhere, comments, invalid UTF-8 and nesting past
// k_json_max_depth are refused; a number too large for a double is JSON like any other
// and reads as an infinite floating node, which a field that wants a number refuses.
// `record` names the record in the error.
std::expected<JsonNode, RecordError> parse_json_text(std::string_view text,
                                                     std::string_view record);

// The same node built from a value the shell already parsed (a command argument).
std::expected<JsonNode, RecordError> json_node_from_value(const nlohmann::json& value,
                                                          std::string_view record);

}  // namespace harnwick
