#include "ui/windows/eq/eq_analyser_task.hpp"

#include <utility>

#include "engine/playback/routing_rebuild.hpp"
#include "engine/state/playback_adapter.hpp"
#include "reactive/hooks.hpp"
#include "runtime/executor.hpp"
#include "runtime/time.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/eq/eq_analyser.hpp"

namespace tolvane::ui::windows::eq {

namespace playback = engine::playback;

namespace {

const engine::Output* find_output(const std::vector<engine::Output>& outputs, std::string_view id) {
    for (const engine::Output& output : outputs) {
        if (output.id == id) return &output;
    }
    return nullptr;
}

// The audio track's output id, read subscribing; none when the track is gone or not audio.
std::optional<std::string> track_output_id(state::AppStore& store, const EqTarget& target) {
    return store.cues().with([&](const std::vector<engine::Cue>& cues) -> std::optional<std::string> {
        for (const engine::Cue& cue : cues) {
            if (cue.id != target.cue_id) continue;
            for (const engine::Track& track : cue.tracks) {
                if (track.id != target.track_id) continue;
                if (const auto* audio = track.audio()) return audio->output;
                return std::nullopt;
            }
        }
        return std::nullopt;
    });
}

// Handles that outlive the window's scope: the closing hook reads them as the scope ends.
struct SpectrumState {
    TapSignal tap;
    ScriptSignal script;
    std::optional<SpectrumInputs> running_inputs;
    std::shared_ptr<reactive::Evaluator> running_script;
    std::uint32_t seen_generation = 0;
    reactive::TaskId task = 0;
    bool started = false;
};

}  // namespace

const std::string_view spectrum_page_script =
    "for (;;) {\n"
    "  const [post, pre] = await tarsin.recv();\n"
    "  const a = document.getElementById('eq-rta');\n"
    "  if (a) a.setAttribute('d', post);\n"
    "  const b = document.getElementById('eq-rta-pre');\n"
    "  if (b) b.setAttribute('d', pre);\n"
    "}";

std::string spectrum_message(std::string_view post, std::string_view pre) {
    // Path texts hold only letters, digits and spaces: nothing to escape.
    std::string json;
    json.reserve(post.size() + pre.size() + 7);
    json += "[\"";
    json += post;
    json += "\",\"";
    json += pre;
    json += "\"]";
    return json;
}

SpectrumInputs spectrum_inputs(state::AppStore& store, const EqTarget& target) {
    std::optional<std::string> id;
    if (target.kind == EqTarget::Kind::output) {
        id = target.output_id;
    } else {
        id = track_output_id(store, target);
    }
    SpectrumInputs inputs;
    if (!id) return inputs;
    store.project().field(&engine::project::Project::outputs, state::project_outputs_step)
        .with([&](const std::vector<engine::Output>& outputs) {
            const engine::Output* output = find_output(outputs, *id);
            if (!output) {
                // A track whose output is gone still shows its editor, with an empty spectrum.
                return;
            }
            inputs.output_found = true;
            inputs.output_id = output->id;
            if (target.kind == EqTarget::Kind::output) inputs.device_key = playback::device_key(output->type, output->device);
            if (output->runtime.sample_rate != 0) inputs.sample_rate = static_cast<float>(output->runtime.sample_rate);
        });
    return inputs;
}

runtime::Task<void> spectrum_task(playback::PlaybackManager& manager, state::AppStore& store, EqTarget target,
                                  SpectrumInputs inputs, TapSignal tap_signal, ScriptSignal script) {
    if (!inputs.output_found) co_return;
    auto tap = std::make_shared<playback::EqTap>();
    const bool output = target.kind == EqTarget::Kind::output;
    tap->target_kind = output ? playback::EqTapTargetKind::Output : playback::EqTapTargetKind::Track;
    tap->target_id = output ? inputs.output_id : target.track_id;
    tap->post = std::make_shared<playback::SampleRing>(playback::eq_tap_ring_values);
    tap->pre = std::make_shared<playback::SampleRing>(playback::eq_tap_ring_values);
    // The outputs are read by the installer under the lock, never here: the task must not follow
    // every EQ edit (a drag would restart it on each move).
    state::StorePlaybackView view(store);
    co_await playback::install_eq_analysis_tap_task(manager, view, inputs.device_key, tap);
    tap_signal.write(tap);
    SpectrumAnalyser post(inputs.sample_rate);
    SpectrumAnalyser pre(inputs.sample_rate);
    for (;;) {
        co_await runtime::sleep(spectrum_tick);
        const std::string post_path = post.update(*tap->post);
        const std::string pre_path = pre.update(*tap->pre);
        if (const auto& page = script.peek()) (void)page->send(spectrum_message(post_path, pre_path));
    }
}

void use_eq_analyser(state::AppStore& store, const EqTarget& target, std::uint32_t page_generation,
                     playback::PlaybackManager& manager) {
    reactive::Scope& scope = reactive::current_scope();
    auto& s = reactive::use_hook([] { return std::make_shared<SpectrumState>(); });
    if (!s->started) {
        s->script.write(reactive::eval(std::string(spectrum_page_script)));
        s->seen_generation = page_generation;
    } else if (page_generation != s->seen_generation) {
        s->seen_generation = page_generation;
        if (page_generation != 0) s->script.write(reactive::eval(std::string(spectrum_page_script)));
    }
    const SpectrumInputs inputs = spectrum_inputs(store, target);
    const auto& script = s->script.peek();
    if (!s->started || s->running_inputs != inputs || s->running_script != script) {
        if (s->started) scope.cancel_task(s->task);
        s->started = true;
        s->running_inputs = inputs;
        s->running_script = script;
        s->task = scope.spawn(spectrum_task(manager, store, target, inputs, s->tap, s->script));
    }
    // The window's tasks end with it: the removal is done now when the lock is free, else it waits
    // for the lock on its own, after the window is gone.
    reactive::use_drop([s = s, manager = &manager, executor = &scope.executor()] {
        auto tap = s->tap.peek();
        if (!tap) return;
        if (auto guard = manager->mutex.try_lock(); guard.owns_lock()) {
            playback::clear_eq_analysis_tap(*manager, tap);
            return;
        }
        executor->spawn(playback::clear_eq_analysis_tap_task(*manager, std::move(tap))).detach();
    });
}

}  // namespace tolvane::ui::windows::eq
