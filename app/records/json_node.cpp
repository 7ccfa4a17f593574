#include "app/records/json_node.h"

#include <exception>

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
    bool number_float(json::number_float_t, const json::string_t&) {
        JsonNode node;
        node.type = JsonNode::Type::floating;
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
};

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
    NodeBuilder builder;
    try {
        if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                       nlohmann::json::input_format_t::json, true, false)) {
            return std::unexpected(whole_text_error(record, builder.error()));
        }
    } catch (const std::exception& e) {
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

}  // namespace harnwick
