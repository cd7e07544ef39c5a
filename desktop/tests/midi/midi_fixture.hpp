/*
 * Gives the MIDI tests a known starting state and a way to read what was posted. SetUp installs a
 * channel as the main window's sender and clears the global MIDI state; TearDown removes the
 * sender and clears again. A derived fixture has to call both, SetUp before it installs its own
 * devices. Events wait in the channel until a test drains them.
 */
#pragma once
// What the MIDI tests share: the process-wide MIDI state reset around each test, a main-window
// channel installed for posts, and device records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/events/main_window_post.hpp"
#include "engine/midi/midi_devices.hpp"
#include "engine/midi/midi_output.hpp"
#include "support/recording_sink.hpp"

namespace tolvane::engine::midi::test {

// The name differs from the id, so notices, which show the name, can be told apart from lookups by
// id. Listening is on unless the caller turns it off.
inline MidiDevice port_device(std::string id, std::string input, std::string output = {}, bool listen = true) {
    MidiDevice d;
    d.id = id;
    d.name = "Device " + id;
    d.kind = MidiDeviceKind::Port;
    d.input = std::move(input);
    d.output = std::move(output);
    d.listen = listen;
    return d;
}

inline MidiDevice network_device(std::string id) {
    MidiDevice d;
    d.id = id;
    d.name = "Net " + id;
    d.kind = MidiDeviceKind::Network;
    d.host = "127.0.0.1";
    return d;
}

class MidiTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto [tx, rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
        set_main_window_sender(std::move(tx));
        events_ = std::move(rx);
        reset();
    }
    void TearDown() override {
        set_main_window_sender(std::nullopt);
        reset();
    }
    static void reset() {
        replace_midi_devices({});
        remove_midi_statuses_except({});
        auto& table = midi_output_table();
        const std::scoped_lock lock(table.lock);
        // TearDown runs before a derived fixture's members are destroyed, so the connections are
        // dropped while its ports still exist.
        table.ports.clear();
        midi_rescan_requested().store(false);
    }

    // The events posted so far, in order.
    std::vector<MainWindowEvent> events() {
        // Draining empties the queue: a second call returns just what was posted since the first.
        std::vector<MainWindowEvent> out;
        while (auto e = events_.try_recv()) out.push_back(std::move(*e));
        return out;
    }
    // "CueNote 60", "Mmc Play", "Notice 1 MIDI ...".
    std::vector<std::string> event_texts() {
        std::vector<std::string> out;
        // An event of another type becomes "other" and is not skipped, so an unexpected post makes
        // the comparison fail.
        for (auto& e : events()) {
            if (auto* note = std::get_if<CueNoteEvent>(&e)) out.push_back("CueNote " + std::to_string(note->cue_number));
            else if (auto* mmc = std::get_if<TransportCommandEvent>(&e))
                out.push_back("Mmc " + std::string(transport_command_label(mmc->command)));
            else if (auto* notice = std::get_if<NoticeEvent>(&e))
                out.push_back("Notice " + std::to_string(notice->level) + " " + notice->text);
            else out.push_back("other");
        }
        return out;
    }

    test_support::RecordedLog log;

private:
    runtime::mpsc::Receiver<MainWindowEvent> events_;
};

}  // namespace tolvane::engine::midi::test
