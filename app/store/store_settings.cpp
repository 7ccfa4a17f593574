/*
 * Moves the settings record between memory and the store: a failed store write is only logged, and
 * any read that fails or finds nothing gives the defaults.
 */
#include "app/store/store_settings.h"

#include "app/base/log.h"

namespace harnwick {

void persist_settings(Store& store, const Settings& settings) {
    auto text = serialize_settings(settings);
    if (!text) return;
    log_err("save settings", set_setting(store, k_settings_key, *text));
}

Settings load_settings(Store& store) {
    auto stored = get_setting(store, k_settings_key);
    if (!stored) {
        log_line("read setting", stored.error().text());
        return default_settings();
    }
    // The query found no row, as in a fresh store, so nothing is logged.
    if (!stored->has_value()) return default_settings();
    auto settings = read_settings(**stored);
    if (!settings) {
        log_line("settings", settings.error().text());
        return default_settings();
    }
    return std::move(*settings);
}

}  // namespace harnwick
