#include "app/records/json_record.h"

#include <fmt/format.h>

namespace harnwick {

bool ReadContext::fail(std::string message) {
    m_message = std::move(message);
    return false;
}

RecordError ReadContext::error(std::string_view record) const {
    std::string path;
    for (const auto& segment : m_path) {
        if (const auto* name = std::get_if<std::string_view>(&segment)) {
            if (!path.empty()) path += '.';
            path += *name;
        } else {
            path += fmt::format("[{}]", std::get<std::size_t>(segment));
        }
    }
    return RecordError{std::string(record), std::move(path), m_message};
}

namespace json_detail {

std::string integer_range_message(std::int64_t min, std::uint64_t max) {
    return fmt::format("expected an integer from {} to {}", min, max);
}

std::string type_message(std::string_view expected, const JsonNode& node) {
    std::string_view found;
    switch (node.type) {
        case JsonNode::Type::null: found = "null"; break;
        case JsonNode::Type::boolean: found = "a boolean"; break;
        case JsonNode::Type::negative_integer:
        case JsonNode::Type::unsigned_integer: found = "an integer"; break;
        case JsonNode::Type::floating: found = "a number with a fraction or exponent"; break;
        case JsonNode::Type::string: found = "a string"; break;
        case JsonNode::Type::array: found = "an array"; break;
        case JsonNode::Type::object: found = "an object"; break;
    }
    return fmt::format("expected {}, found {}", expected, found);
}

}  // namespace json_detail

}  // namespace harnwick
