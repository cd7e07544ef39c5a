#pragma once
// The EQ window's live spectrum: the page script that writes the two spectrum paths into the
// graph, the spectrum task (it installs the analysis tap with the playback manager, then every
// 33 ms analyses both tap rings and sends the two path texts to the script) and the closing hook
// that takes the tap out again. The task restarts only when its inputs change (the target
// output's device key or sample rate, whether the output exists) or the page script is evaluated
// anew; an edit of the EQ restarts nothing. UI thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/playback/eq_tap.hpp"
#include "engine/playback/playback_manager.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/signal.hpp"
#include "runtime/task.hpp"
#include "ui/components/eq_editor/eq_target.hpp"

namespace tolvane::ui::windows::eq {

using components::eq_editor::EqTarget;

inline constexpr auto spectrum_tick = std::chrono::milliseconds(33);

// What the spectrum task starts from, worked out from the target's output on every render.
struct SpectrumInputs {
    std::optional<std::string> device_key;  // an output target's "type-device"; none for a track
    float sample_rate = 48000.0f;           // the device's rate, 48000 while it is not known
    bool output_found = false;              // false: a track whose output is gone (nothing installs)
    std::string output_id;
    friend bool operator==(const SpectrumInputs&, const SpectrumInputs&) = default;
};

// Reads the outputs (and for a track target the cues) subscribing.
SpectrumInputs spectrum_inputs(engine::state::AppStore& store, const EqTarget& target);

extern const std::string_view spectrum_page_script;

// The two path texts as the page script receives them: ["post","pre"].
std::string spectrum_message(std::string_view post, std::string_view pre);

using TapSignal = reactive::Signal<std::shared_ptr<engine::playback::EqTap>>;
using ScriptSignal = reactive::Signal<std::shared_ptr<reactive::Evaluator>>;

runtime::Task<void> spectrum_task(engine::playback::PlaybackManager& manager, engine::state::AppStore& store,
                                  EqTarget target, SpectrumInputs inputs, TapSignal tap, ScriptSignal script);

// Hooks of the window root, in order: the page script (again for a rebuilt page), the tap, the
// inputs and the task, the closing hook.
void use_eq_analyser(engine::state::AppStore& store, const EqTarget& target, std::uint32_t page_generation,
                     engine::playback::PlaybackManager& manager = engine::playback::playback_manager());

}  // namespace tolvane::ui::windows::eq
