#include "app/commands/command_result.h"

#include <nlohmann/json.hpp>

#include "app/base/log.h"
#include "app/engine/snapshot.h"
#include "app/records/json_record.h"

namespace harnwick {

CommandResult null_reply() { return std::string("null"); }

CommandResult refusal(std::string text) { return std::unexpected(std::move(text)); }

std::string json_string(std::string_view text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_bool(bool value) { return value ? "true" : "false"; }

CommandResult snapshot_reply(const Snapshot& snapshot) { return snapshot_json(snapshot); }

std::string writer_text(JsonWriter&& writer, std::string_view record) {
    if (writer.ok()) return std::move(writer).finish(record).value_or("null");
    // The writer keeps its output well formed, with U+FFFD for the bad bytes.
    std::string text = writer.text();
    // The error's text begins with the record's name already.
    log_line(std::move(writer).finish(record).error().text());
    return text;
}

bool locked_before_end(const AppState& state, std::int64_t now) {
    const auto& session = state.session;
    return session && session->locked && session->ends_at && now < *session->ends_at;
}

}  // namespace harnwick
