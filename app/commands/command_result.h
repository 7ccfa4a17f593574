#pragma once
// What every command body is given and what it answers. A body gets the
// application handle and the shared state behind its lock, never anything of
// the page's beyond its arguments; it answers with the reply value as JSON
// text, or with the error text the page shows unchanged.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "app/engine/app_state.h"
#include "app/shell.h"

namespace harnwick {

struct Snapshot;
class JsonWriter;

struct CommandContext {
    App app;
    AppStateLock& state;
};

// The reply value as compact JSON text, or the error text.
using CommandResult = std::expected<std::string, std::string>;

// The reply of the commands whose success carries nothing.
CommandResult null_reply();
CommandResult refusal(std::string text);

// `text` as a JSON string; bytes that are not UTF-8 are sent as U+FFFD rather
// than not at all.
std::string json_string(std::string_view text);
std::string json_bool(bool value);

// The state record as the reply.
CommandResult snapshot_reply(const Snapshot& snapshot);

// What a writer made. A text that was not UTF-8 came out as U+FFFD; that is
// logged under `record` and the reply goes out all the same.
std::string writer_text(JsonWriter&& writer, std::string_view record);

// Whether the running session is locked and `now` is before its end: such a
// session can be neither ended nor loosened, and the program not quit.
bool locked_before_end(const AppState& state, std::int64_t now);

}  // namespace harnwick
