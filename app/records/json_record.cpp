/*
 * Turns JSON text, or a value nlohmann already parsed, into a JsonNode tree, formats record errors
 * with their field path, and writes compact JSON through JsonWriter. parse_json_text drives
 * nlohmann's SAX parser with NodeBuilder, which keeps a stack of pointers to the open containers
 * and appends each value to the innermost one. json_node_from_value recurses over the value
 * instead. Both paths stop at k_json_max_depth and turn any failure or exception into a
 * RecordError with an empty field. JsonWriter appends to one string, keeps one "first" flag per
 * open level to place commas, and remembers the key of the first string with invalid UTF-8 so that
 * finish refuses the whole text.
 */
#include "app/records/json_record.h"

#include <charconv>
#include <exception>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace harnwick {

namespace {

// The empty field makes RecordError::text print only "record: message".
RecordError whole_text_error(std::string_view record, std::string message) {
    return RecordError{std::string(record), {}, std::move(message)};
}

// Builds a JsonNode from nlohmann's SAX events. nlohmann checks the grammar, the
// UTF-8 of strings and that nothing but JSON white space follows the value; this
// handler keeps duplicate members and stops at the depth limit.
class NodeBuilder {
public:
    using json = nlohmann::json;

    bool null() { return add(JsonNode{}); }
    bool boolean(bool value) {
        JsonNode node;
        node.type = JsonNode::Type::boolean;
        node.boolean = value;
        return add(std::move(node));
    }
    // A non-negative value reported here is stored as unsigned, so 5 gives the same node whether
    // nlohmann calls this or number_unsigned.
    bool number_integer(json::number_integer_t value) {
        JsonNode node;
        if (value < 0) {
            node.type = JsonNode::Type::negative_integer;
            node.negative = value;
        } else {
            node.type = JsonNode::Type::unsigned_integer;
            node.non_negative = static_cast<std::uint64_t>(value);
        }
        return add(std::move(node));
    }
    bool number_unsigned(json::number_unsigned_t value) {
        JsonNode node;
        node.type = JsonNode::Type::unsigned_integer;
        node.non_negative = value;
        return add(std::move(node));
    }
    // The number's source text is ignored; only the double is kept, and it is infinite when the
    // number overflows a double.
    bool number_float(json::number_float_t value, const json::string_t&) {
        JsonNode node;
        node.type = JsonNode::Type::floating;
        node.floating = value;
        return add(std::move(node));
    }
    bool string(json::string_t& value) {
        JsonNode node;
        node.type = JsonNode::Type::string;
        node.text = std::move(value);
        return add(std::move(node));
    }
    bool binary(json::binary_t&) {
        m_error = "binary values are not JSON";
        return false;
    }
    bool start_object(std::size_t) { return open(JsonNode::Type::object); }
    // The name is pushed before its value arrives through add or open into the same node's items,
    // which keeps names[i] paired with items[i].
    bool key(json::string_t& name) {
        m_stack.back()->names.push_back(std::move(name));
        return true;
    }
    // The node was placed in its parent when it was opened, so closing it only drops its pointer
    // from the stack.
    bool end_object() {
        m_stack.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(JsonNode::Type::array); }
    bool end_array() {
        m_stack.pop_back();
        return true;
    }
    // Returning false makes sax_parse stop and return false, and parse_json_text then reports
    // m_error.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        m_error = e.what();
        // nlohmann prefixes its own error id; the position and reason are what count.
        if (const auto at = m_error.find("] "); m_error.starts_with("[json.exception") &&
                                                at != std::string::npos) {
            m_error.erase(0, at + 2);
        }
        return false;
    }

    JsonNode& root() { return m_root; }
    const std::string& error() const { return m_error; }

private:
    // With nothing open, the value is the whole document and becomes the root.
    bool add(JsonNode node) {
        if (m_stack.empty()) {
            m_root = std::move(node);
        } else {
            m_stack.back()->items.push_back(std::move(node));
        }
        return true;
    }

    bool open(JsonNode::Type type) {
        // The stack size counts the open containers. The first container opens at size 0, and the
        // 128th at size 127; a 129th level is refused.
        if (m_stack.size() >= k_json_max_depth) {
            m_error = fmt::format("nested deeper than {} levels", k_json_max_depth);
            return false;
        }
        JsonNode node;
        node.type = type;
        JsonNode* placed = nullptr;
        if (m_stack.empty()) {
            m_root = std::move(node);
            placed = &m_root;
        } else {
            // Only the innermost open container grows, so the pointers kept for its
            // ancestors stay valid.
            auto& items = m_stack.back()->items;
            items.push_back(std::move(node));
            placed = &items.back();
        }
        // The pointer lands in the parent's items, which grow again only after this node is closed
        // and popped.
        m_stack.push_back(placed);
        return true;
    }

    JsonNode m_root;
    std::vector<JsonNode*> m_stack;
    std::string m_error;
};

// Fills `out` recursively; `depth` counts the enclosing containers. On failure it sets `error`,
// returns false, and leaves `out` partly built. nlohmann::json keeps objects in a std::map, so the
// members arrive in key order with no duplicates.
bool node_from_value(const nlohmann::json& value, JsonNode& out, std::size_t depth,
                     std::string& error) {
    using value_t = nlohmann::json::value_t;
    switch (value.type()) {
        case value_t::null:
        case value_t::discarded:
            out.type = JsonNode::Type::null;
            return true;
        case value_t::boolean:
            out.type = JsonNode::Type::boolean;
            out.boolean = value.get<bool>();
            return true;
        case value_t::number_integer: {
            const auto v = value.get<std::int64_t>();
            if (v < 0) {
                out.type = JsonNode::Type::negative_integer;
                out.negative = v;
            } else {
                out.type = JsonNode::Type::unsigned_integer;
                out.non_negative = static_cast<std::uint64_t>(v);
            }
            return true;
        }
        case value_t::number_unsigned:
            out.type = JsonNode::Type::unsigned_integer;
            out.non_negative = value.get<std::uint64_t>();
            return true;
        case value_t::number_float:
            out.type = JsonNode::Type::floating;
            out.floating = value.get<double>();
            return true;
        case value_t::string:
            out.type = JsonNode::Type::string;
            out.text = value.get_ref<const std::string&>();
            return true;
        case value_t::binary:
            error = "binary values are not JSON";
            return false;
        case value_t::array:
        case value_t::object:
            break;
    }
    // Only containers count toward the limit. The root is at depth 0, so, as in NodeBuilder, 128
    // nested levels pass and the 129th fails.
    if (depth >= k_json_max_depth) {
        error = fmt::format("nested deeper than {} levels", k_json_max_depth);
        return false;
    }
    const bool is_object = value.is_object();
    out.type = is_object ? JsonNode::Type::object : JsonNode::Type::array;
    out.items.reserve(value.size());
    if (is_object) out.names.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (is_object) out.names.push_back(it.key());
        out.items.emplace_back();
        if (!node_from_value(*it, out.items.back(), depth + 1, error)) return false;
    }
    return true;
}

// Length of the valid UTF-8 sequence starting at `s[i]`, or 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF are invalid).
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    // Precondition: i < s.size(). Later bytes are read only after the length check below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return 1;
    std::size_t length = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // C0, C1 and F5–FF never start a sequence, and neither do the continuation bytes 80–BF, so
    // they fall through to return 0. C3 A9 gives length 2.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        // E0 needs A0–BF next, refusing overlong three-byte forms. ED allows only 80–9F, which
        // excludes the surrogates. F0 and F4 likewise refuse overlong forms and cap the result at
        // U+10FFFF.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (i + length > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string RecordError::text() const {
    // Gives, for example, "report: url: expected a string", or "report: missing brace…" style text
    // without the middle part when no field is set.
    if (field.empty()) return fmt::format("{}: {}", record, message);
    return fmt::format("{}: {}: {}", record, field, message);
}

std::expected<JsonNode, RecordError> parse_json_text(std::string_view text,
                                                     std::string_view record) {
    // nlohmann skips a leading byte-order mark; a stored record never has one.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::unexpected(whole_text_error(record, "starts with a byte-order mark"));
    }
    NodeBuilder builder;
    try {
        // strict = true makes anything after the value other than white space a parse error; false
        // refuses comments.
        if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                       nlohmann::json::input_format_t::json, true, false)) {
            return std::unexpected(whole_text_error(record, builder.error()));
        }
    } catch (const std::exception& e) {
        // Anything thrown while parsing or building becomes the same whole-text error instead of
        // leaving this function.
        return std::unexpected(whole_text_error(record, e.what()));
    }
    return std::move(builder.root());
}

std::expected<JsonNode, RecordError> json_node_from_value(const nlohmann::json& value,
                                                          std::string_view record) {
    JsonNode node;
    std::string error;
    try {
        if (!node_from_value(value, node, 0, error)) {
            return std::unexpected(whole_text_error(record, error));
        }
    } catch (const std::exception& e) {
        return std::unexpected(whole_text_error(record, e.what()));
    }
    return node;
}

bool ReadContext::fail(std::string message) {
    m_message = std::move(message);
    return false;
}

RecordError ReadContext::error(std::string_view record) const {
    std::string path;
    // Segments "blocks", "custom", 2 build "blocks", then "blocks.custom", then
    // "blocks.custom[2]". An index is appended without a dot.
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
    // max is unsigned so that the full uint64 range prints; a uint8_t field gives "expected an
    // integer from 0 to 255".
    return fmt::format("expected an integer from {} to {}", min, max);
}

std::string type_message(std::string_view expected, const JsonNode& node) {
    std::string_view found;
    switch (node.type) {
        case JsonNode::Type::null: found = "null"; break;
        case JsonNode::Type::boolean: found = "a boolean"; break;
        // Both integer kinds read as "an integer", since the sign split is internal to JsonNode.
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

void JsonWriter::prefix() {
    // The value after a key takes no separator, so it only clears the flag. Trace: key "a" is
    // first at its level, so no comma; 1 follows the key; key "b" sees the flag already false and
    // adds a comma, giving {"a":1,"b":2}. At top level m_first is empty and nothing is added.
    if (m_after_key) {
        m_after_key = false;
        return;
    }
    if (!m_first.empty()) {
        if (!m_first.back()) m_out += ',';
        m_first.back() = false;
    }
}

void JsonWriter::begin_object() {
    prefix();
    m_out += '{';
    m_first.push_back(true);
}

void JsonWriter::end_object() {
    // A closing bracket needs no separator. begin and end calls must pair, or pop_back runs on an
    // empty stack.
    m_out += '}';
    m_first.pop_back();
}

void JsonWriter::begin_array() {
    prefix();
    m_out += '[';
    m_first.push_back(true);
}

void JsonWriter::end_array() {
    m_out += ']';
    m_first.pop_back();
}

void JsonWriter::key(std::string_view name) {
    prefix();
    // The key is kept so that a bad string is reported under the last key written, its own or, for
    // array items, the enclosing member's.
    m_last_key.assign(name);
    escaped(name);
    m_out += ':';
    m_after_key = true;
}

void JsonWriter::null() {
    prefix();
    m_out += "null";
}

void JsonWriter::boolean(bool value) {
    prefix();
    m_out += value ? "true" : "false";
}

void JsonWriter::signed_integer(std::int64_t value) {
    prefix();
    // 24 bytes is enough: INT64_MIN takes 20 characters, and UINT64_MAX takes 20 digits.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_out.append(buffer, result.ptr);
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
    prefix();
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_out.append(buffer, result.ptr);
}

// Appended without checks, so the caller must pass one complete JSON value.
void JsonWriter::raw_value(std::string_view json) {
    prefix();
    m_out.append(json);
}

void JsonWriter::string(std::string_view value) {
    prefix();
    escaped(value);
}

void JsonWriter::escaped(std::string_view value) {
    static constexpr char k_hex[] = "0123456789abcdef";
    m_out += '"';
    std::size_t i = 0;
    while (i < value.size()) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8_sequence_length(value, i);
            if (length == 0) {
                if (!m_failed) {
                    // Only the first bad string is recorded; later ones keep the first key.
                    m_failed = true;
                    m_fail_field = m_last_key;
                }
                // Keep the output well-formed even though it will not be used.
                m_out += "\\ufffd";
                ++i;
                continue;
            }
            m_out.append(value.substr(i, length));
            i += length;
            continue;
        }
        switch (c) {
            case '"': m_out += "\\\""; break;
            case '\\': m_out += "\\\\"; break;
            case '\b': m_out += "\\b"; break;
            case '\f': m_out += "\\f"; break;
            case '\n': m_out += "\\n"; break;
            case '\r': m_out += "\\r"; break;
            case '\t': m_out += "\\t"; break;
            default:
                if (c < 0x20) {
                    m_out += "\\u00";
                    m_out += k_hex[c >> 4];
                    m_out += k_hex[c & 0xF];
                } else {
                    m_out += static_cast<char>(c);
                }
        }
        ++i;
    }
    m_out += '"';
}

// Callable only on an rvalue, as std::move(w).finish(...), because it moves the output out. Any
// bad UTF-8 fails the whole text, with the remembered key as the field.
std::expected<std::string, RecordError> JsonWriter::finish(std::string_view record) && {
    if (m_failed) {
        return std::unexpected(
            RecordError{std::string(record), m_fail_field, "text is not valid UTF-8"});
    }
    return std::move(m_out);
}

}  // namespace harnwick
