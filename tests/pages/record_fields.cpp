// record_fields: prints the field names of every record the pages receive or
// send, as the records' traits declare them, under the name the page module
// (web/src/api) gives its type:
//
//   {"Pairing":{"code":null,"port":null},"Snapshot":{"session":{"id":null,...},...},...}
//
// A field whose value is a record, or an optional or a list of one, shows that
// record's fields; every other field is null. web/tests/record-fields.test.ts
// compares this with the page module's types, so that a field added on one
// side only fails the page tests.

#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/onboarding_commands.h"
#include "app/commands/session_commands.h"
#include "app/commands/settings_commands.h"
#include "app/engine/snapshot.h"
#include "app/engine/stats.h"
#include "app/records/json_record.h"
#include "app/records/schedule.h"
#include "app/records/session_options.h"
#include "app/records/settings.h"
#include "app/surfaces/publish.h"

namespace {

using namespace harnwick;

// The record a field's value holds, if any: optionals and lists looked through.
template <class T>
struct Held {
    using type = T;
};
template <class T>
struct Held<std::optional<T>> : Held<T> {};
template <class T>
struct Held<std::vector<T>> : Held<T> {};

template <JsonRecord R>
nlohmann::json field_names() {
    nlohmann::json names = nlohmann::json::object();
    std::apply(
        [&](const auto&... fields) {
            auto add = [&](const auto& field) {
                using Value =
                    typename Held<typename std::decay_t<decltype(field)>::value_type>::type;
                if constexpr (JsonRecord<Value>) {
                    names[std::string(field.name)] = field_names<Value>();
                } else {
                    names[std::string(field.name)] = nullptr;
                }
            };
            (add(fields), ...);
        },
        RecordTraits<R>::fields);
    return names;
}

}  // namespace

int main() {
    // Replies, events and sent arguments; the records inside them come along.
    const nlohmann::json records = {
        {"Snapshot", field_names<Snapshot>()},
        {"Stats", field_names<Stats>()},
        {"TaskBox", field_names<TaskBox>()},
        {"SettingsView", field_names<SettingsView>()},
        {"Settings", field_names<Settings>()},
        {"Schedule", field_names<Schedule>()},
        {"SessionOptions", field_names<SessionOptions>()},
        {"Pairing", field_names<Pairing>()},
        {"NudgeShow", field_names<NudgePayload>()},
        {"BlockShow", field_names<BlockPayload>()},
    };
    std::puts(records.dump().c_str());
    return 0;
}
