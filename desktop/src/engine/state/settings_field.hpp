#pragma once
// The lens on one field of the settings record inside the application store, addressed by the
// field's settings key, so that every reader and writer of a setting subscribes to and changes
// exactly that field. UI thread only, as the store.
#include <cstdint>

#include "engine/settings/settings.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/store.hpp"

namespace tolvane::engine::state {

// A lens on one field of the settings record, addressed by its key (reads subscribe to it).
template <class M>
reactive::Lens<M> settings_field(const AppStore& store, M settings::Settings::*member, settings::SettingsKey key) {
    return store.settings().field(member, settings_key_step_offset + static_cast<std::uint32_t>(key));
}

}  // namespace tolvane::engine::state
