// Arbitrary bytes into the settings, schedule, session options and session extras
// readers. A record that is read must write back to a text that reads as the same
// record, must read the same from the shell's parsed value, and must normalise to a
// fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/records/schedule.h"
#include "app/records/session_options.h"
#include "app/records/settings.h"

namespace {

using namespace harnwick;

void check(bool condition) {
    if (!condition) std::abort();
}

template <class R, class ReadText, class ReadValue>
void round_trip(std::string_view text, ReadText read_text, ReadValue read_value) {
    const auto record = read_text(text);
    if (!record) {
        check(!record.error().message.empty());
        return;
    }
    // JSON has no raw NUL; a reader that took one stopped before the end.
    check(text.find('\0') == std::string_view::npos);
    const auto written = write_record(*record);
    check(written.has_value());
    const auto again = read_text(*written);
    check(again.has_value() && *again == *record);

    // The same text handed over as a parsed command argument reads the same record
    // (the shell's parser merges duplicate members, which only unknown ones can be
    // in an accepted text, and those are skipped either way).
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(text);
    } catch (const nlohmann::json::out_of_range& e) {
        // nlohmann refuses a number too large for a double, which the text reader
        // skips like any other value; the shell never hands such a value over.
        check(e.id == 406);
        return;
    } catch (const std::exception&) {
        check(false);
    }
    const auto from_value = read_value(value);
    check(from_value.has_value() && *from_value == *record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    round_trip<Settings>(
        text, [](std::string_view t) { return read_settings(t); },
        [](const nlohmann::json& v) { return read_settings_value(v); });
    round_trip<Schedule>(
        text, [](std::string_view t) { return read_schedule(t); },
        [](const nlohmann::json& v) { return read_schedule_value(v); });
    round_trip<SessionOptions>(
        text, [](std::string_view t) { return parse_session_options_text(t); },
        [](const nlohmann::json& v) { return parse_session_options(v); });
    round_trip<SessionExtra>(
        text, [](std::string_view t) { return read_session_extra(t); },
        [](const nlohmann::json& v) { return read_record_value<SessionExtra>(v); });

    if (const auto settings = read_settings(text)) {
        const Settings normal = normalize_settings(*settings);
        check(normalize_settings(normal) == normal);
        check(normal.daily_goal_mins >= 10 && normal.daily_goal_mins <= 720);
        const auto written = serialize_settings(normal);
        check(written.has_value() && read_settings(*written).value() == normal);
    }
    if (const auto schedule = read_schedule(text)) {
        const Schedule normal = normalize_schedule(*schedule);
        check(normalize_schedule(normal) == normal);
        check(normal.start_minute <= 1439 && normal.length_mins >= 1 && normal.length_mins <= 720);
    }
    if (const auto extra = read_session_extra(text)) {
        check(read_session_extra(serialize_session_extra(*extra)).value() == *extra);
    }
    return 0;
}
