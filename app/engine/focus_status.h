#pragma once
// The focus status the pages and the tray show: the outcome of the last
// judged tick while a session runs, and no_session without one.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "app/records/json_record.h"

namespace harnwick {

// A tick never judges no_session; only the state record shows it.
enum class FocusStatus : std::uint8_t { no_session, on_task, drifting, blocked, away, break_ };

template <>
struct EnumTraits<FocusStatus> {
    static constexpr std::array<std::pair<std::string_view, FocusStatus>, 6> variants{{
        {"no_session", FocusStatus::no_session},
        {"on_task", FocusStatus::on_task},
        {"drifting", FocusStatus::drifting},
        {"blocked", FocusStatus::blocked},
        {"away", FocusStatus::away},
        {"break", FocusStatus::break_},
    }};
};

}  // namespace harnwick
