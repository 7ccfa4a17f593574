#include "app/records/session_options.h"

namespace harnwick {

std::expected<SessionOptions, RecordError> parse_session_options(const nlohmann::json& value) {
    return read_record_value<SessionOptions>(value);
}

std::expected<SessionOptions, RecordError> parse_session_options_text(std::string_view text) {
    return read_record_text<SessionOptions>(text);
}

std::expected<std::optional<Cycle>, RecordError> parse_cycle_value(const nlohmann::json& value) {
    auto node = json_node_from_value(value, RecordTraits<Cycle>::name);
    if (!node) return std::unexpected(std::move(node.error()));
    return read_json<std::optional<Cycle>>(*node, RecordTraits<Cycle>::name);
}

std::expected<SessionExtra, RecordError> read_session_extra(std::string_view text) {
    return read_record_text<SessionExtra>(text);
}

std::string serialize_session_extra(const SessionExtra& extra) {
    auto text = write_record(extra);
    return text ? std::move(*text) : std::string("{}");
}

void serialize_steps_field(JsonWriter& w, const std::vector<Step>& steps) {
    w.key("steps");
    write_json(w, steps);
}

void serialize_cycle_field(JsonWriter& w, const std::optional<Cycle>& cycle) {
    w.key("cycle");
    write_json(w, cycle);
}

void serialize_allow_only_field(JsonWriter& w, const std::optional<AllowList>& allow_only) {
    w.key("allow_only");
    write_json(w, allow_only);
}

}  // namespace harnwick
