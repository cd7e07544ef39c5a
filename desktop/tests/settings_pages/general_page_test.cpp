// The General page on a TestRenderer over a real store: its rows and what they show, each control
// writing its key and saving once, the steppers' clamps, unlisted stored values, and the reset
// behind its confirmation.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "settings_pages/settings_page_harness.hpp"
#include "ui/components/general_settings/general_settings_page.hpp"

namespace settings_pages_test {
namespace {

using core::Duration;
using tolvane::engine::settings::BackupMode;
using tolvane::engine::settings::CueTextVisibility;
using tolvane::engine::settings::UiSize;

// The fixture mounts nothing itself, so a test calls mount() before it looks up a row or sends an
// event.
struct GeneralPageTab : SettingsPage {
    // Changes the store directly, past the page's controls, and so without a save: the reset test
    // still counts 0 saves after it. The render brings the change into the DOM before the next
    // lookup.
    void edit(const std::function<void(Settings&)>& f) {
        store().settings().update(f);
        render();
    }
    void step_to(std::string_view name, std::string text) {
        // One lookup serves both events because nothing is rendered between them. Typing and
        // committing together must come to one save, which the stepper test counts.
        const Node& input = field(name);
        r->dispatch(input.id, "input", reactive::FormData{text, {}, {}});
        r->dispatch(input.id, "change", reactive::FormData{text, {}, {}});
        render();
    }
};

TEST_F(GeneralPageTab, ShowsTheThirteenRowsWithTheStoredValues) {
    mount(Page::general);
    EXPECT_EQ(row_names(),
              "Dark Mode, UI Size, Select Next Cue on Play, Multiplay, Cue Text Visibility, |, Normalize Loudness on "
              "Import, Target Loudness (LUFS), Trim Silence on Import, Silence Threshold (dB), |, Buffer Size, "
              "Preferred Sample Rate, Decode Ahead Time, Backup Output Mode");
    // The star comes from the toggled class, so a switch that is off reads "Disabled" with none,
    // and one that is on reads "Enabled*". In a row of several buttons the star marks the chosen
    // one.
    EXPECT_EQ(buttons("Dark Mode"), "Disabled");
    EXPECT_EQ(buttons("Multiplay"), "Enabled*");
    EXPECT_EQ(buttons("UI Size"), "Tiny Small Normal*");
    EXPECT_EQ(buttons("Decode Ahead Time"), "Short Medium* Long");
    EXPECT_EQ(buttons("Backup Output Mode"), "Auto* Redundant");
    EXPECT_EQ(dropdown_label("Cue Text Visibility"), "Dynamic");
    EXPECT_EQ(dropdown_label("Buffer Size"), "512 samples");
    EXPECT_EQ(attr(field("Target Loudness (LUFS)"), "value"), "-23");
    // The expected list goes through the same choices() text as the opened dropdown, so values,
    // labels and their order are all compared at once.
    sc::OpenDropdown rates;
    rates.options = {{"44100", "44.1 kHz"}, {"48000", "48 kHz"},   {"88200", "88.2 kHz"},
                     {"96000", "96 kHz"},   {"176400", "176.4 kHz"}, {"192000", "192 kHz"}};
    EXPECT_EQ(choices(open("Preferred Sample Rate")), choices(rates));
    EXPECT_EQ(choices(open("Buffer Size")), "64=64 samples, 128=128 samples, 256=256 samples, 512=512 samples, "
                                            "1024=1024 samples, 2048=2048 samples");
    EXPECT_EQ(saves(), 0u) << "showing saves nothing";
}

TEST_F(GeneralPageTab, StoredValuesOffTheListsShowNothingChosen) {
    mount(Page::general);
    edit([](Settings& s) {
        // None of these values is on its list. 3500 ms lies between Short (1000 ms) and Long (10
        // s), and the page must not star the nearest choice for it.
        s.buffer_size = 1000;
        s.preferred_samplerate = 12345;
        s.decode_ahead_time = Duration::from_millis(3500);
    });
    EXPECT_EQ(dropdown_label("Buffer Size"), "");
    EXPECT_EQ(dropdown_label("Preferred Sample Rate"), "");
    EXPECT_EQ(buttons("Decode Ahead Time"), "Short Medium Long");
    // Choosing a listed value has to work from the blank state too, and must not tidy up the other
    // unlisted value on the way.
    choose("Buffer Size", "256");
    EXPECT_EQ(settings().buffer_size, 256u);
    EXPECT_EQ(dropdown_label("Buffer Size"), "256 samples");
    EXPECT_EQ(settings().preferred_samplerate, 12345u) << "the other one stays as it was";
}

TEST_F(GeneralPageTab, EachControlWritesItsKeyAndSavesOnce) {
    mount(Page::general);
    // One interaction and the check of what it leaves in the settings; the name only labels a
    // failure.
    struct Case {
        const char* name;
        std::function<void(GeneralPageTab&)> act;
        std::function<bool(const Settings&)> stored;
    };
    // The cases run in this order on one mounted page, so each starts from what the earlier ones
    // stored. "Small again" clicks the button already chosen and still expects a save. The unknown
    // visibility comes right after Hide, so reading Dynamic proves a fallback and not a value that
    // was never touched.
    const Case cases[] = {
        {"dark mode", [](auto& p) { p.click("Dark Mode"); }, [](auto& s) { return s.dark_mode; }},
        {"select next", [](auto& p) { p.click("Select Next Cue on Play"); },
         [](auto& s) { return !s.select_next_cue_on_play; }},
        {"multiplay", [](auto& p) { p.click("Multiplay"); }, [](auto& s) { return !s.multiplay; }},
        {"normalize", [](auto& p) { p.click("Normalize Loudness on Import"); },
         [](auto& s) { return !s.normalize_loudness_on_import; }},
        {"trim", [](auto& p) { p.click("Trim Silence on Import"); }, [](auto& s) { return !s.trim_silence_on_import; }},
        {"Small", [](auto& p) { p.click("UI Size", 1); }, [](auto& s) { return s.ui_size == UiSize::Small; }},
        {"Small again", [](auto& p) { p.click("UI Size", 1); }, [](auto& s) { return s.ui_size == UiSize::Small; }},
        {"Long", [](auto& p) { p.click("Decode Ahead Time", 2); },
         [](auto& s) { return s.decode_ahead_time == Duration::from_secs(10); }},
        {"Short", [](auto& p) { p.click("Decode Ahead Time", 0); },
         [](auto& s) { return s.decode_ahead_time == Duration::from_millis(1000); }},
        {"Redundant", [](auto& p) { p.click("Backup Output Mode", 1); },
         [](auto& s) { return s.backup_mode == BackupMode::Redundant; }},
        {"Hide", [](auto& p) { p.choose("Cue Text Visibility", "Hide"); },
         [](auto& s) { return s.cue_text_visibility == CueTextVisibility::Hide; }},
        {"an unknown visibility", [](auto& p) { p.choose("Cue Text Visibility", "Sometimes"); },
         [](auto& s) { return s.cue_text_visibility == CueTextVisibility::Dynamic; }},
        {"96 kHz", [](auto& p) { p.choose("Preferred Sample Rate", "96000"); },
         [](auto& s) { return s.preferred_samplerate == 96000u; }},
    };
    for (const auto& c : cases) {
        // Counted afresh for each case, so a control that saves twice, or not at all, fails under
        // its own name.
        const std::size_t before = saves();
        c.act(*this);
        EXPECT_TRUE(c.stored(settings())) << c.name;
        EXPECT_EQ(saves(), before + 1) << c.name;
    }
    // The DOM must follow the store as well: Long was clicked before Short, so only Short may
    // carry the star at the end.
    EXPECT_EQ(buttons("Dark Mode"), "Enabled*");
    EXPECT_EQ(buttons("UI Size"), "Tiny Small* Normal");
    EXPECT_EQ(buttons("Decode Ahead Time"), "Short* Medium Long");

    const std::size_t before = saves();
    // No case above touches the buffer size, so it is still 512. The text begins with a valid 64:
    // a parser that stopped at the first bad character would store 64 and save.
    choose("Buffer Size", "64a");
    EXPECT_EQ(settings().buffer_size, 512u) << "a value that does not parse";
    EXPECT_EQ(saves(), before);
}

TEST_F(GeneralPageTab, SteppersStoreWithinTheirRanges) {
    mount(Page::general);
    // The text typed into the row's field and the number that must end up stored.
    struct Case {
        const char* row;
        const char* typed;
        double stored;
    };
    // Each row gets a value below its range, one above it and one inside. Loudness runs from -36
    // to -6, so -40 becomes -36 and 0 becomes -6; the threshold runs from -90 to -20. -23.5 shows
    // that a fraction is kept, not rounded. Every case differs from the value stored before it.
    const Case cases[] = {
        {"Target Loudness (LUFS)", "-40", -36.0}, {"Target Loudness (LUFS)", "0", -6.0},
        {"Target Loudness (LUFS)", "-23.5", -23.5}, {"Silence Threshold (dB)", "-100", -90.0},
        {"Silence Threshold (dB)", "-10", -20.0}, {"Silence Threshold (dB)", "-45", -45.0},
    };
    for (const auto& c : cases) {
        const std::size_t before = saves();
        step_to(c.row, c.typed);
        const auto& s = settings();
        // The row name picks the field to compare. Exact equality on doubles holds here because
        // these numbers, -23.5 included, have exact binary forms.
        EXPECT_EQ(std::string(c.row).starts_with("Target") ? s.target_loudness : s.silence_threshold_db, c.stored)
            << c.row << " " << c.typed;
        EXPECT_EQ(saves(), before + 1) << c.row << " " << c.typed;
    }
    // Starts at the upper limit, so one press of plus asks for -6 + 1 = -5 and the clamp must
    // bring it back to -6.
    step_to("Target Loudness (LUFS)", "-6");
    click("Target Loudness (LUFS)", 1);  // plus: -5 reported
    EXPECT_EQ(settings().target_loudness, -6.0);
}

TEST_F(GeneralPageTab, ResetPutsBackThePageKeysOnlyAndSavesOnceAfterTheConfirmation) {
    mount(Page::general);
    // The first four keys belong to the General page. server_port and osc_enabled do not, and are
    // moved off their defaults so that a reset reaching too far would show.
    edit([](Settings& s) {
        s.dark_mode = true;
        s.ui_size = UiSize::Tiny;
        s.target_loudness = -14;
        s.buffer_size = 1000;
        s.server_port = 8080;
        s.osc_enabled = true;
    });
    // The reset button sits in the footer, outside the settings grid, so the row helpers such as
    // click() cannot find it.
    const Node& footer = *r->dom().query(".settings-footer");
    const Node& reset = *inside(*r, footer, "button").at(0);
    EXPECT_EQ(text_of(reset), "Reset to Defaults");
    r->dispatch(reset.id, "click");
    render();
    // The click only raises the question; the stored values may change after an answer and not
    // before.
    EXPECT_TRUE(alert().open);
    EXPECT_EQ(alert().title, "Reset Settings");
    EXPECT_EQ(alert().message, "Reset all General settings to their defaults?");
    EXPECT_EQ(alert().confirm_label, "Reset");
    EXPECT_EQ(alert().style, tolvane::engine::state::AlertButtonStyle::Danger);
    EXPECT_TRUE(alert().cancellable);
    // Cancelling comes first, while the edited values are still in place, so a reset that ignored
    // the answer would turn dark_mode off here.
    answer_alert(AlertChoice::Cancel);
    EXPECT_TRUE(settings().dark_mode) << "cancelled: nothing changes";
    EXPECT_EQ(saves(), 0u);

    // A replaced question's wait ends without running the reset; the newer one does.
    r->dispatch(reset.id, "click");
    render();
    // The second click comes while the first question is still unanswered. There is then one
    // answer for two waits, and the save count at the end shows that one reset ran.
    r->dispatch(reset.id, "click");
    render();
    answer_alert(AlertChoice::Confirm);
    EXPECT_FALSE(settings().dark_mode);
    EXPECT_EQ(settings().ui_size, UiSize::Normal);
    EXPECT_EQ(settings().target_loudness, -23.0);
    // The unlisted 1000 is replaced like any other value.
    EXPECT_EQ(settings().buffer_size, 512u);
    EXPECT_EQ(settings().server_port, 8080) << "other keys keep their values";
    EXPECT_TRUE(settings().osc_enabled);
    EXPECT_EQ(saves(), 1u) << "once for the whole reset";
    // The mounted page has to show the defaults too, without being mounted again.
    EXPECT_EQ(buttons("Dark Mode"), "Disabled");
}

TEST_F(GeneralPageTab, AChangeMadeElsewhereShowsAtOnce) {
    mount(Page::general);
    // No control is clicked: the page must pick up a change that reaches the store by another
    // route.
    edit([](Settings& s) { s.multiplay = false; });
    EXPECT_EQ(buttons("Multiplay"), "Disabled");
}

}  // namespace
}  // namespace settings_pages_test
