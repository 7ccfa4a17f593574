#pragma once
// The end of onboarding, the browser extension's pairing code, and starting
// the program with the user's login. Autostart lives with the shell's
// service, not in the settings, and is asked for without the state lock.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/commands/command_result.h"
#include "app/records/json_record.h"

namespace harnwick {

// What the extension needs to pair: the token to paste and the loopback port
// (none when the bridge could bind none of its ports).
struct Pairing {
    std::string code;
    std::optional<std::uint16_t> port;
    bool operator==(const Pairing&) const = default;
};

template <>
struct RecordTraits<Pairing> {
    static constexpr std::string_view name = "pairing";
    static constexpr auto fields = std::tuple{
        field("code", &Pairing::code),
        field("port", &Pairing::port, WhenMissing::none),
    };
    static Pairing base() { return {}; }
};

// {"code":..,"port":..}, "port" null when none.
std::string pairing_json(const Pairing& pairing);

// Turns autostart on or off; the state the service reports afterwards (the
// requested one when it cannot tell), or "Couldn't change the startup
// setting: {}" with the service's text.
std::expected<bool, std::string> change_autostart(App app, bool enabled);

CommandResult finish_onboarding(CommandContext context, std::vector<std::string> categories,
                                bool autostart);
CommandResult get_pairing(CommandContext context);
CommandResult get_autostart(CommandContext context);
CommandResult set_autostart(CommandContext context, bool enabled);

}  // namespace harnwick
