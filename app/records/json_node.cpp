#include "app/records/json_node.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <set>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace harnwick {

namespace {

RecordError whole_text_error(std::string_view record, std::string message) {
    return RecordError{std::string(record), {}, std::move(message)};
}

// Builds a JsonNode from nlohmann's SAX events. nlohmann checks the grammar, the
// UTF-8 of strings and that nothing but JSON white space follows the value; this
// handler keeps duplicate members and stops at the depth limit.
class NodeBuilder {
public:
    using json = nlohmann::json;

    NodeBuilder() = default;
    // `overflowed`: the ordinals, among the text's floating numbers in text order,
    // of those that were too large for a double and stand as zeros in the text.
    explicit NodeBuilder(std::set<std::size_t> overflowed) : m_overflowed(std::move(overflowed)) {}

    bool null() { return add(JsonNode{}); }
    bool boolean(bool value) {
        JsonNode node;
        node.type = JsonNode::Type::boolean;
        node.boolean = value;
        return add(std::move(node));
    }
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
    bool number_float(json::number_float_t value, const json::string_t& token) {
        JsonNode node;
        node.type = JsonNode::Type::floating;
        node.floating = value;
        if (m_overflowed.contains(m_floats++)) {
            node.floating = token.starts_with('-') ? -std::numeric_limits<double>::infinity()
                                                   : std::numeric_limits<double>::infinity();
        }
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
    bool key(json::string_t& name) {
        m_stack.back()->names.push_back(std::move(name));
        return true;
    }
    bool end_object() {
        m_stack.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(JsonNode::Type::array); }
    bool end_array() {
        m_stack.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        // nlohmann's id for a number that a double cannot hold.
        m_number_overflow = e.id == 406;
        m_error = e.what();
        // nlohmann prefixes its own error id; the position and reason are what count.
        if (const auto at = m_error.find("] ");
            m_error.starts_with("[json.exception") && at != std::string::npos) {
            m_error.erase(0, at + 2);
        }
        return false;
    }

    JsonNode& root() { return m_root; }
    const std::string& error() const { return m_error; }
    bool number_overflow() const { return m_number_overflow; }

private:
    bool add(JsonNode node) {
        if (m_stack.empty()) {
            m_root = std::move(node);
        } else {
            m_stack.back()->items.push_back(std::move(node));
        }
        return true;
    }

    bool open(JsonNode::Type type) {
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
        m_stack.push_back(placed);
        return true;
    }

    JsonNode m_root;
    std::vector<JsonNode*> m_stack;
    std::string m_error;
    bool m_number_overflow = false;
    std::set<std::size_t> m_overflowed;
    std::size_t m_floats = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_digits(std::string_view t, std::size_t i) {
    while (i < t.size() && is_digit(t[i])) ++i;
    return i;
}

// Whether `t` is one number by JSON's grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view t) {
    std::size_t i = t.starts_with('-') ? 1 : 0;
    if (i == t.size()) return false;
    if (t[i] == '0') {
        ++i;
    } else if (is_digit(t[i])) {
        i = skip_digits(t, i);
    } else {
        return false;
    }
    if (i < t.size() && t[i] == '.') {
        const std::size_t digits = i + 1;
        i = skip_digits(t, digits);
        if (i == digits) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const std::size_t digits = i;
        i = skip_digits(t, digits);
        if (i == digits) return false;
    }
    return i == t.size();
}

// Whether a JSON number is read as a 64-bit integer rather than as a floating node.
bool is_integer_node(std::string_view number) {
    if (number.find_first_of(".eE") != std::string_view::npos) return false;
    const char* end = number.data() + number.size();
    if (number.starts_with('-')) {
        std::int64_t value = 0;
        return std::from_chars(number.data(), end, value).ec == std::errc{};
    }
    std::uint64_t value = 0;
    return std::from_chars(number.data(), end, value).ec == std::errc{};
}

// nlohmann refuses a number too large for a double, although it is valid JSON and the
// reading rules skip an unknown member whatever its value. Such numbers are written as
// a zero with an exponent of the same length ("0e000"), so the position in a later
// error stays true, and their ordinals among the floating numbers are noted so the
// second parse can give them back as infinite. Text that is not JSON stays not JSON:
// only runs of number characters outside the strings that form one number are touched.
// The power of ten of a JSON number's leading digit: 2 for "123.4", -3 for "0.00123",
// 400 for "1e400"; the exponent saturates.
long long decimal_order(std::string_view number) {
    if (number.starts_with('-')) number.remove_prefix(1);
    const std::size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = number.substr(e + 1);
        const bool negative = digits.starts_with('-');
        if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
        for (char c : digits) {
            exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
        }
        if (negative) exponent = -exponent;
    }
    const std::size_t dot = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, dot);
    if (whole != "0") return static_cast<long long>(whole.size()) - 1 + exponent;
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view()
                                                                    : mantissa.substr(dot + 1);
    const std::size_t first = fraction.find_first_not_of('0');
    if (first == std::string_view::npos) return 0;  // a zero
    return -static_cast<long long>(first) - 1 + exponent;
}

struct OverflowFree {
    std::string text;
    std::set<std::size_t> overflowed;
};

OverflowFree without_overflowing_numbers(std::string_view text) {
    const auto number_char = [](char c) {
        return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    OverflowFree out{std::string(text), {}};
    std::string& t = out.text;
    std::size_t floats = 0;
    std::size_t i = 0;
    while (i < t.size()) {
        if (t[i] == '"') {
            ++i;
            while (i < t.size() && t[i] != '"') i += t[i] == '\\' ? 2 : 1;
            ++i;
        } else if (t[i] == '-' || is_digit(t[i])) {
            std::size_t end = i;
            while (end < t.size() && number_char(t[end])) ++end;
            const std::string_view number(t.data() + i, end - i);
            if (is_json_number(number) && !is_integer_node(number)) {
                // from_chars, unlike strtod, ignores the locale; it leaves the value
                // alone when out of range, so the number's decimal order tells a
                // number too large from one too small (which nlohmann reads as 0).
                double value = 0;
                const auto [ptr, ec] =
                    std::from_chars(number.data(), number.data() + number.size(), value);
                if (ec == std::errc::result_out_of_range && decimal_order(number) > 0) {
                    t.replace(i, end - i, "0e" + std::string(end - i - 2, '0'));
                    out.overflowed.insert(floats);
                }
                ++floats;
            }
            i = end;
        } else {
            ++i;
        }
    }
    return out;
}

std::expected<JsonNode, std::string> parse_node(std::string_view text) {
    auto attempt = [](std::string_view input,
                      NodeBuilder& builder) -> std::expected<bool, std::string> {
        try {
            return nlohmann::json::sax_parse(input.begin(), input.end(), &builder,
                                             nlohmann::json::input_format_t::json, true, false);
        } catch (const std::exception& e) {
            return std::unexpected(std::string(e.what()));
        }
    };
    NodeBuilder builder;
    auto parsed = attempt(text, builder);
    if (!parsed) return std::unexpected(parsed.error());
    if (*parsed) return std::move(builder.root());
    if (!builder.number_overflow()) return std::unexpected(builder.error());
    // Parsed once more without the numbers a double cannot hold; an error then is the
    // text's own.
    OverflowFree cleaned = without_overflowing_numbers(text);
    NodeBuilder second(std::move(cleaned.overflowed));
    parsed = attempt(cleaned.text, second);
    if (!parsed) return std::unexpected(parsed.error());
    if (*parsed) return std::move(second.root());
    return std::unexpected(second.error());
}

bool node_from_value(const nlohmann::json& value, JsonNode& out, std::size_t depth,
                     std::string& error) {
    using value_t = nlohmann::json::value_t;
    switch (value.type()) {
        case value_t::null:
        case value_t::discarded: out.type = JsonNode::Type::null; return true;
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
        case value_t::binary: error = "binary values are not JSON"; return false;
        case value_t::array:
        case value_t::object: break;
    }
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

}  // namespace

std::expected<JsonNode, RecordError> parse_json_text(std::string_view text,
                                                     std::string_view record) {
    // nlohmann skips a leading byte-order mark; a stored record never has one.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::unexpected(whole_text_error(record, "starts with a byte-order mark"));
    }
    // nlohmann's lexer takes a NUL for the end of the input, so a value followed by
    // one and anything at all would read as the whole text. JSON has no raw NUL, not
    // even inside a string.
    if (const std::size_t at = text.find('\0'); at != std::string_view::npos) {
        const auto line = 1 + std::count(text.begin(), text.begin() + at, '\n');
        const std::size_t line_begin = text.rfind('\n', at) + 1;  // 0 when on the first line
        const std::size_t column = at - line_begin + 1;
        return std::unexpected(whole_text_error(
            record, fmt::format("parse error at line {}, column {}: a NUL byte, which JSON "
                                "text never holds",
                                line, column)));
    }
    auto node = parse_node(text);
    if (!node) return std::unexpected(whole_text_error(record, std::move(node.error())));
    return std::move(*node);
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

}  // namespace harnwick
