/*
 * Builds translation tables from the source project's ids to ids in the open one, then rewrites a
 * copy of each chosen cue with them and inserts it. Outputs and devices come first, because making
 * a missing one writes the open project and yields the id that tracks must name. New cue ids are
 * also drawn up before the first copy, so a go track can point at a cue that is copied later.
 * Everything goes through the store cue by cue, while track changes, dropped go targets and
 * made-up outputs are gathered along the way and reported after the last insertion.
 */
#include "engine/project/ops/cue_import.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/record_id.hpp"
#include "engine/project/device_lists.hpp"
#include "engine/project/media_paths.hpp"
#include "engine/state/confirmations.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/notifications.hpp"
#include "engine/state/selection.hpp"
#include "engine/state/show_notices.hpp"
#include "engine/text.hpp"
#include "utility/shown_text.hpp"

namespace tolvane::engine::project_ops {
namespace {

using IdMap = std::map<std::string, std::string>;

// Tracks store an output's name beside its id, so the table carries both and the two are rewritten
// together.
struct OutputRef {
    std::string id;
    std::string name;
};

// `ref` returns a pointer to the id inside a track, or null for a track of another kind. The
// linear search keeps the order of first meeting, which a set would lose; that order is also the
// order in which missing outputs and devices are added.
template <class F>
std::vector<std::string> distinct_refs(const std::vector<Cue>& cues, const std::vector<std::size_t>& indices, F&& ref) {
    std::vector<std::string> refs;
    for (auto i : indices) {
        if (i >= cues.size()) continue;
        for (const auto& track : cues[i].tracks) {
            const std::string* r = ref(track);
            if (r && !r->empty() && std::find(refs.begin(), refs.end(), *r) == refs.end()) refs.push_back(*r);
        }
    }
    return refs;
}

// Counting starts at 2, so the unnumbered entry stands as the first: with "Main" and "Main 2" in
// the list, base "Main" gives "Main 3". The list is finite, so a free number turns up.
template <class T>
std::string unique_name(const std::vector<T>& list, const std::string& base) {
    auto taken = [&](const std::string& name) {
        return std::any_of(list.begin(), list.end(), [&](const T& e) { return e.name == name; });
    };
    if (!taken(base)) return base;
    for (std::size_t n = 2;; ++n) {
        std::string name = base + " " + std::to_string(n);
        if (!taken(name)) return name;
    }
}

// The pointer reaches into the list and holds only until that list changes, so callers copy what
// they need from an open project's entry before the next write.
template <class T>
const T* by_id(const std::vector<T>& list, const std::string& id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const T& e) { return e.id == id; });
    return it == list.end() ? nullptr : &*it;
}

// A network device with no host to call is taken as one that waits on its own port; a host of
// spaces alone counts as none.
bool is_listening_network(const MidiDevice& d) { return d.kind == MidiDeviceKind::Network && trim_unicode_space(d.host).empty(); }

// `made_up`: the names of the outputs made for ids the other show does not list.
std::map<std::string, OutputRef> translate_outputs(AppStore& store, const project::Project& source,
                                                   const std::vector<std::size_t>& indices, const IdMap& mapped,
                                                   std::vector<std::string>& made_up) {
    std::map<std::string, OutputRef> table;
    for (const auto& ref : output_refs_of_cues(source.cues, indices)) {
        // The operator's choice counts only while its target is still listed in the open project.
        // A choice whose target is gone falls through and is treated like an unmapped output.
        if (auto m = mapped.find(ref); m != mapped.end()) {
            if (const Output* target = by_id(store.project().peek().outputs, m->second)) {
                table[ref] = OutputRef{target->id, target->name};
                continue;
            }
        }
        Output copy;
        const Output* original = by_id(source.outputs, ref);
        if (original) {
            copy = *original;
            // The runtime part belongs to the other project's output, so the copy starts with a
            // default one.
            copy.runtime = {};
        } else {
            copy = new_output("Imported Output");
        }
        OutputRef made;
        // Name and id are settled inside the write, against the list the copy joins. Outputs made
        // earlier in this loop are in it already, so two imported outputs both called "Main"
        // become "Main" and "Main 2".
        store.project().update([&](project::Project& p) {
            copy.name = unique_name(p.outputs, copy.name);
            copy.id = core::new_record_id();
            // Has to be tested before the push: the first output of a project without outputs
            // becomes its default.
            if (p.outputs.empty()) p.settings.defaultoutput = copy.id;
            // Filled before `copy` is moved into the list, since its strings can't be relied on
            // afterwards.
            made = OutputRef{copy.id, copy.name};
            p.outputs.push_back(std::move(copy));
        });
        // Only outputs with no original are reported; a plain copy of a listed output raises no
        // warning.
        if (!original) made_up.push_back(made.name);
        table[ref] = std::move(made);
    }
    return table;
}

IdMap translate_devices(AppStore& store, const project::Project& source, const std::vector<std::size_t>& indices,
                        const IdMap& mapped) {
    IdMap table;
    for (const auto& ref : control_device_refs_of_cues(source.cues, indices)) {
        if (auto m = mapped.find(ref); m != mapped.end()) {
            const auto& open = store.project().peek();
            // A control track's device id may name an entry of either list, so a mapped id is
            // accepted when it is in one of them.
            if (by_id(open.control_devices, m->second) || by_id(open.mididevices, m->second)) {
                table[ref] = m->second;
                continue;
            }
        }
        std::string id = core::new_record_id();
        // Entered before the kind is known, because all three branches below give their new entry
        // this id. A MIDI device is looked for first, then a control device; an id in neither list
        // gets a placeholder of type DeviceNone.
        table[ref] = id;
        if (const MidiDevice* midi = by_id(source.mididevices, ref)) {
            MidiDevice copy = *midi;
            store.project().update([&](project::Project& p) {
                copy.id = id;
                copy.name = unique_name(p.mididevices, copy.name);
                if (is_listening_network(copy) && !p.mididevices.empty()) {
                    // Two listening devices should not share a port, so the copy moves up in steps
                    // of two while its port is taken: with listeners on 5004 and 5006, a copy set
                    // to 5004 ends on 5008. The copy is not in the list yet, so it can't clash
                    // with itself. The bound on the port keeps the 16-bit sum from wrapping round
                    // to low numbers.
                    auto clashes = [&] {
                        return std::any_of(p.mididevices.begin(), p.mididevices.end(), [&](const MidiDevice& d) {
                            return is_listening_network(d) && d.port == copy.port;
                        });
                    };
                    while (clashes() && copy.port <= 65532) copy.port = static_cast<std::uint16_t>(copy.port + 2);
                }
                p.mididevices.push_back(std::move(copy));
            });
        } else if (const ControlDevice* control = by_id(source.control_devices, ref)) {
            ControlDevice copy = *control;
            copy.id = id;
            store.project().update([&](project::Project& p) { p.control_devices.push_back(std::move(copy)); });
        } else {
            ControlDevice made{id, "Imported Device", DeviceNone{}};
            store.project().update([&](project::Project& p) { p.control_devices.push_back(std::move(made)); });
        }
    }
    return table;
}

// Go tracks whose target was not among the imported cues (a cue left behind, or a timecode
// source, which an import does not copy): they were copied without one.
struct DroppedTargets {
    std::size_t count = 0;
    std::string first;  // the copied cue that holds the first
    void note(const Cue& copy) {
        // The test uses the count from before the increment, so only the first dropped target
        // writes the description.
        if (count++ == 0) first = state::cue_description(copy);
    }
};

// What the operator would otherwise not learn of the copy: outputs made up for tracks whose show
// lists none for them, go tracks left without their target, and circles among the copies' go tracks.
void tell_what_the_import_changed(AppStore& store, const std::vector<std::string>& made_up,
                                  const DroppedTargets& dropped, const std::vector<Cue>& copies) {
    for (const std::string& name : made_up) {
        state::push_notification(
            store, state::NotificationLevel::Warning,
            fmt::format("Imported tracks play on an output their show does not list: they play on the new output "
                        "\"{}\" now, which has no driver or device yet. Choose them in Settings, Outputs.",
                        shared_ui::utility::shown_name(name)));
    }
    if (dropped.count == 1) {
        state::push_notification(store, state::NotificationLevel::Warning,
                                 "1 go track of the imported cues lost its target, which was not imported (cue " +
                                     dropped.first + "). Choose it again in the Edit Cue window.");
    } else if (dropped.count > 1) {
        state::push_notification(store, state::NotificationLevel::Warning,
                                 fmt::format("{} go tracks of the imported cues lost their target, which was not "
                                             "imported (first: cue {}). Choose them again in the Edit Cue window.",
                                             dropped.count, dropped.first));
    }
    // The copies are checked as they were inserted, with new ids and rewritten targets, so a
    // circle found here is one the open project now holds.
    if (auto circles = state::go_circles_notice(copies, "the imported cues"))
        state::push_notification(store, state::NotificationLevel::Warning, *circles);
}

// An empty id is refused before the lookup, so it can't match an entry.
bool has_timecode(AppStore& store, const std::string& id) {
    return !id.empty() && by_id(store.project().peek().timecodes, id);
}

}  // namespace

std::vector<std::string> output_refs_of_cues(const std::vector<Cue>& cues, const std::vector<std::size_t>& indices) {
    return distinct_refs(cues, indices, [](const Track& t) -> const std::string* {
        if (const auto* a = t.audio()) return &a->output;
        if (const auto* c = t.click()) return &c->output;
        return nullptr;
    });
}

std::vector<std::string> control_device_refs_of_cues(const std::vector<Cue>& cues,
                                                     const std::vector<std::size_t>& indices) {
    return distinct_refs(cues, indices, [](const Track& t) -> const std::string* {
        const auto* c = t.control();
        return c ? &c->device : nullptr;
    });
}

void import_cues_from_project(AppStore& store, const project::Project& source,
                              const std::filesystem::path& source_path, CueImport choice) {
    // Sorting gives source order, and `unique` needs it because it drops only neighbouring
    // repeats. For a source of six cues, {4, 1, 4, 9} becomes {1, 4}. The later loops index
    // `source.cues` without a check and rely on this.
    auto& indices = choice.indices;
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::erase_if(indices, [&](std::size_t i) { return i >= source.cues.size(); });
    const std::filesystem::path source_folder = source_path.parent_path();

    std::vector<std::string> made_up;
    auto outputs = translate_outputs(store, source, indices, choice.output_map, made_up);
    IdMap devices = translate_devices(store, source, indices, choice.device_map);
    IdMap cue_ids;
    // A source id found in this map means that cue is being imported too, which is how go targets
    // are judged below.
    for (auto i : indices) cue_ids[source.cues[i].id] = core::new_record_id();

    state::clear_multi_selection(store);
    // Asked once; from then on each copy goes right behind the one before. Starting at 3, two cues
    // land at 3 and 4.
    std::uint64_t insert_at = state::append_index(store);
    std::vector<TrackChangeEvent> changes;
    std::vector<Cue> copies;  // as imported, for the circles their go tracks make
    DroppedTargets dropped;
    for (auto i : indices) {
        Cue cue = source.cues[i];
        cue.id = cue_ids[cue.id];
        // Asked anew for each cue, after the previous copy is in the list, so that copy's number
        // is taken into account.
        cue.number = state::next_cue_number(store);
        cue.group = store.active_group().peek();
        // The copy starts as a cue that has not run: the finished, autoplay and analysis state of
        // the source is dropped.
        cue.finished = false;
        cue.analysis_count = 0;
        cue.autoplay_ran = false;
        cue.autoplay_window_active = false;
        // Timecode sources are not copied, so a reference stays only if the open project has a
        // source with the very same id.
        if (!has_timecode(store, cue.tcrunsource)) cue.tcrunsource.clear();
        if (!has_timecode(store, cue.tctriggersource)) cue.tctriggersource.clear();

        // Two passes over the tracks: an audio track may name a click track further down the cue,
        // so all new ids must exist before references are rewritten.
        IdMap track_ids;
        for (auto& track : cue.tracks) {
            std::string fresh = core::new_record_id();
            track_ids[track.id] = fresh;
            track.id = std::move(fresh);
            track.tags.clear();
        }
        for (auto& track : cue.tracks) {
            if (auto* go = track.go()) {
                auto target = cue_ids.find(go->target);
                // An empty target was never set, so it is not counted as lost. The cue already has
                // its new id and number here, so the warning describes the copy the operator will
                // find.
                if (target == cue_ids.end() && !go->target.empty()) dropped.note(cue);
                go->target = target == cue_ids.end() ? std::string() : target->second;
            } else if (auto* control = track.control()) {
                if (auto d = devices.find(control->device); d != devices.end()) control->device = d->second;
            } else if (auto* click = track.click()) {
                if (auto o = outputs.find(click->output); o != outputs.end()) {
                    click->output = o->second.id;
                    click->outputname = o->second.name;
                }
                click->playback_state = 0;
            } else if (auto* audio = track.audio()) {
                if (auto s = track_ids.find(audio->syncclick); s != track_ids.end()) audio->syncclick = s->second;
                // A relative path is meant from the source project's folder and would point
                // elsewhere from the open one: "audio/a.wav" beside /shows/old/x becomes
                // /shows/old/audio/a.wav. An empty path stays empty, and a path that gives no text
                // is left as it was.
                if (!audio->path.empty() && !project::is_absolute_path_text(audio->path)) {
                    if (auto text = project::path_text(source_folder / std::filesystem::path(audio->path))) {
                        audio->path = std::move(*text);
                    }
                }
                audio->relpath.clear();
                if (auto o = outputs.find(audio->output); o != outputs.end()) {
                    audio->output = o->second.id;
                    audio->outputname = o->second.name;
                }
                // Waveform peaks, analysis counts and playback state are not carried over; the
                // change queued below hands the track to the main window.
                audio->peaks.reset();
                audio->analysis_count = 0;
                audio->new_file_analysis_count = 0;
                audio->changed_file_analysis_count = 0;
                audio->playback_state = 0;
                audio->edit_state = 0;
                changes.push_back(TrackChangeEvent{cue.id, track.id, audio->path});
            }
        }
        // Has to come before the insertion, which moves `cue` away.
        copies.push_back(cue);
        // Clamped to the present length, so the iterator below can't pass the end of the list.
        std::uint64_t position = std::min<std::uint64_t>(insert_at, store.cues().peek().size());
        store.cues().update([&](std::vector<Cue>& cues) {
            cues.insert(cues.begin() + static_cast<std::ptrdiff_t>(position), std::move(cue));
        });
        insert_at = position + 1;
    }
    // Sent only when all copies are in the list, so a receiver can find every cue and track named.
    // Without an event channel nothing is sent, and the cues stay imported.
    if (auto events = store.peek().remote.events) {
        for (auto& change : changes) (void)events->send(std::move(change));
    }
    tell_what_the_import_changed(store, made_up, dropped, copies);
}

}  // namespace tolvane::engine::project_ops
