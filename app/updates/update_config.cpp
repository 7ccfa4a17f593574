/*
 * Reads the compiled-in update configuration and turns it into the updates thread's plan, or into
 * none.
 */
#include "app/updates/update_config.h"

#include <algorithm>
#include <span>

#include "app/resources/embedded.h"
#include "app/updates/web_address.h"

namespace harnwick {

std::string_view builtin_update_config_text() {
    const auto bytes = embedded::updates_json;
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::expected<UpdateConfig, RecordError> parse_update_config(std::string_view text) {
    return read_record_text<UpdateConfig>(text);
}

std::uint64_t check_interval_secs(std::uint64_t check_hours) {
    if (check_hours == 0) return k_update_interval_for_zero_hours;
    // The hours are clamped before multiplying, so 200 hours gives 168 × 3600 = 604800 seconds and
    // the product stays small.
    return std::min(check_hours, k_update_max_check_hours) * 3'600;
}

std::optional<UpdatesPlan> updates_plan(const UpdateConfig& config) {
    // The marker is searched for before parsing, so a placeholder endpoint turns updates off even
    // if it parses as an address.
    if (config.endpoint.find(k_update_disabling_marker) != std::string::npos) return std::nullopt;
    const auto address = parse_web_address(config.endpoint);
    if (!address || address->scheme != k_update_scheme) return std::nullopt;
    return UpdatesPlan{address->text, check_interval_secs(config.check_hours)};
}

}  // namespace harnwick
