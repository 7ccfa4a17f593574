#pragma once
// The settings record in the store: one JSON text under the key "settings".

#include "app/records/settings.h"
#include "app/store/store.h"

namespace harnwick {

inline constexpr std::string_view k_settings_key = "settings";

// Stores `settings` as compact JSON. A store failure is logged ("save
// settings") and the settings in memory stay as they are; a record that cannot
// be written stores and logs nothing.
void persist_settings(Store& store, const Settings& settings);

// The stored settings, not yet normalised. A store error ("read setting") or a
// text the reader refuses ("settings") is logged and gives the defaults; no
// stored text gives the defaults silently. A refused text stays stored until
// the next save replaces it.
Settings load_settings(Store& store);

}  // namespace harnwick
