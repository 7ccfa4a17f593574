// record_fields: prints what the pages and the core must agree on, as the core
// declares it: the fields of every record the pages receive or send (from the
// records' traits, under the name the page module, web/src/api, gives its
// type) and the commands with their arguments (from the command table):
//
//   {"records":{"Pairing":{"code":null,"port":null},"Snapshot":{"status":
//     ["no_session","on_task",...],"session":{"id":null,...},...},...},
//    "commands":{"get_snapshot":{},"toggle_step":{"index":null},...}}
//
// A field whose value is a record, or an optional or a list of one, shows that
// record's fields; one whose value is an enumeration shows its variants' names;
// every other field, and every argument, is null. This list of records is the
// only one: web/tests/record-fields.test.ts compares the output with the page
// module's types and with the calls of its commands, and also fails on a type
// of the page module that no record here reaches, so that a field, a variant,
// a record or a command on one side only fails the page tests.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/command_dispatcher.h"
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

// The record or enumeration a field's value holds, if any: optionals and lists
// looked through.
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
                } else if constexpr (JsonEnum<Value>) {
                    nlohmann::json variants = nlohmann::json::array();
                    for (const auto& variant : EnumTraits<Value>::variants) {
                        variants.push_back(std::string(variant.first));
                    }
                    names[std::string(field.name)] = std::move(variants);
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
    nlohmann::json commands = nlohmann::json::object();
    for (const CommandEntry& entry : command_table()) {
        nlohmann::json arguments = nlohmann::json::object();
        for (const std::string_view argument : entry.arguments) {
            arguments[std::string(argument)] = nullptr;
        }
        commands[std::string(entry.name)] = std::move(arguments);
    }
    const nlohmann::json out = {{"records", records}, {"commands", commands}};
    std::puts(out.dump().c_str());
    return 0;
}
