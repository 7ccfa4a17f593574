/*
 * Maps a status given by name to the tray's icon state, and each state to its built-in picture and
 * tooltip; the five pictures are only declared here.
 */
#include "app/tray.h"

namespace harnwick::embedded {
extern const std::span<const unsigned char> tray_0;
extern const std::span<const unsigned char> tray_1;
extern const std::span<const unsigned char> tray_2;
extern const std::span<const unsigned char> tray_3;
extern const std::span<const unsigned char> tray_4;
}  // namespace harnwick::embedded

namespace harnwick {

// Names are matched exactly, so "break" gives on_break, while "no_session", "away" or any unknown
// text give idle.
TrayIconState tray_icon_state(std::string_view status) {
    if (status == "on_task") return TrayIconState::on_task;
    if (status == "drifting") return TrayIconState::drifting;
    if (status == "break") return TrayIconState::on_break;
    if (status == "blocked") return TrayIconState::blocked;
    return TrayIconState::idle;  // no_session, away
}

// The state's numeric value equals the index in the picture's name, tray_0 to tray_4.
std::span<const unsigned char> tray_picture(TrayIconState state) {
    switch (state) {
        case TrayIconState::idle: return embedded::tray_0;
        case TrayIconState::on_task: return embedded::tray_1;
        case TrayIconState::drifting: return embedded::tray_2;
        case TrayIconState::on_break: return embedded::tray_3;
        case TrayIconState::blocked: return embedded::tray_4;
    }
    return embedded::tray_0;
}

std::string_view tray_tooltip(TrayIconState state) {
    switch (state) {
        case TrayIconState::idle: return "Harnwick";
        case TrayIconState::on_task: return "Harnwick \u00B7 On task";
        case TrayIconState::drifting: return "Harnwick \u00B7 Drifting";
        case TrayIconState::on_break: return "Harnwick \u00B7 On a break";
        case TrayIconState::blocked: return "Harnwick \u00B7 Blocked";
    }
    // Any value outside the enumerators gets the plain tooltip.
    return "Harnwick";
}

}  // namespace harnwick
