// The settings file's exact text, the strict reading of it, and what a damaged one still gives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/settings/settings.hpp"

using namespace tolvane::engine::settings;
using tolvane::engine::FadeCurve;

namespace {

// Breaks go between lines only, so the result has none at its end: "(" and ")" give "(\r\n)".
std::string crlf_lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return text;
}

// The expected bytes of a default save: CRLF breaks, four spaces per level, a comma after each
// field including the last, and no break after the closing parenthesis. A new setting or a changed
// default must be entered here, and the byte count in the test below must follow.
const std::string default_file = crlf_lines({
    "(",
    "    dark_mode: false,",
    "    select_next_cue_on_play: true,",
    "    multiplay: true,",
    "    play_cue_min_interval_ms: 250,",
    "    timecode_seek_frames: 3,",
    "    target_loudness: -23.0,",
    "    normalize_loudness_on_import: true,",
    "    trim_silence_on_import: true,",
    "    silence_threshold_db: -60.0,",
    "    stop_fade_out_time: (",
    "        secs: 1,",
    "        nanos: 0,",
    "    ),",
    "    stop_fade_curve: EqualPower,",
    "    crossfade_curve: EqualPower,",
    "    buffer_size: 512,",
    "    cue_text_visibility: Dynamic,",
    "    preferred_samplerate: 48000,",
    "    decode_ahead_time: (",
    "        secs: 3,",
    "        nanos: 0,",
    "    ),",
    "    device_open_timeout: (",
    "        secs: 1,",
    "        nanos: 0,",
    "    ),",
    "    backup_mode: Auto,",
    "    server_enabled: true,",
    "    server_port: 80,",
    "    remote_password: \"\",",
    "    dezuvodo_dir: \"\",",
    "    broadcast_discovery: true,",
    "    osc_enabled: false,",
    "    osc_port: 8000,",
    "    recent_projects: [],",
    "    last_project: None,",
    "    pad_view: false,",
    "    show_clock: false,",
    "    show_pinned: true,",
    "    autoplay_enabled: true,",
    "    control_devices_enabled: true,",
    "    ui_size: Normal,",
    "    analysis_cache_mb: 256,",
    ")",
});

// Each value differs from its default, so a key the writer drops or the reader skips comes back as
// the default and fails the comparison. A new setting needs a line here to be covered by the round
// trip.
Settings every_key_changed() {
    Settings s;
    s.dark_mode = true;
    s.select_next_cue_on_play = false;
    s.multiplay = false;
    // The largest unsigned 64-bit value is far outside the usable range, but reading and writing
    // must still carry it unchanged. Limiting is a separate step that runs on the record after the
    // read.
    s.play_cue_min_interval_ms = 18446744073709551615ULL;
    // The lowest signed value has no positive counterpart in 64 bits, so a reader that parsed the
    // digits as a signed number and then negated them would overflow.
    s.timecode_seek_frames = std::numeric_limits<std::int64_t>::min();
    s.target_loudness = 0.25;
    s.normalize_loudness_on_import = false;
    s.trim_silence_on_import = false;
    // Large enough that common float formatting turns to an exponent, while the file writes all
    // the digits followed by ".0".
    s.silence_threshold_db = 1e21;
    s.stop_fade_out_time = {2, 500'000'000};
    s.stop_fade_curve = FadeCurve::SCurve;
    s.crossfade_curve = FadeCurve::Exponential;
    s.buffer_size = 4294967295U;
    s.cue_text_visibility = CueTextVisibility::Hide;
    s.preferred_samplerate = 44100;
    s.decode_ahead_time = {10, 0};
    // The largest nanosecond part that does not carry into a whole second.
    s.device_open_timeout = {0, 999'999'999};
    s.backup_mode = BackupMode::Redundant;
    s.server_enabled = false;
    s.server_port = 65535;
    // Holds characters that need an escape (quote, backslash, line breaks, tab, a control
    // character) beside ones beyond ASCII. The accented e appears both as one code point and as a
    // letter with a combining mark, so any Unicode normalisation on the way would break equality.
    // The spaces before letters also end the hex escapes, which would otherwise take in a
    // following "e" as a digit.
    s.remote_password = "p\"a\\s\ns'\t\r\x01 \xc3\xa9 e\xcc\x81 \xe2\x80\xa8";
    s.dezuvodo_dir = "C:\\Users\\stage\\Dropped Files";
    s.broadcast_discovery = false;
    s.osc_enabled = true;
    s.osc_port = 1;
    s.recent_projects = {"/shows/a.tvproject", "C:\\Shows\\b.tvproject"};
    s.last_project = "/shows/a.tvproject";
    s.pad_view = true;
    s.show_clock = true;
    s.show_pinned = false;
    s.autoplay_enabled = false;
    s.control_devices_enabled = false;
    s.ui_size = UiSize::Tiny;
    s.analysis_cache_mb = 0;
    return s;
}

}  // namespace

TEST(SettingsText, DefaultRecordIsTheExactDefaultFile) {
    const auto text = settings_to_text(Settings{});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, default_file);
    // The count guards the expected text too: line breaks changed from CRLF to LF in both the
    // writer and crlf_lines would still compare equal above.
    EXPECT_EQ(text->size(), 1103u);
    // Reading it back and writing again gives the same bytes.
    const auto read = settings_from_text(*text);
    // ASSERT stops the test here, because the next line dereferences the result and a failed read
    // holds no record.
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, Settings{});
}

TEST(SettingsText, EveryKeyChangedSurvivesARoundTrip) {
    const Settings changed = every_key_changed();
    const auto text = settings_to_text(changed);
    ASSERT_TRUE(text) << text.error();
    const auto read = settings_from_text(*text);
    ASSERT_TRUE(read) << read.error() << "\n" << *text;
    EXPECT_EQ(*read, changed);
    // Writing the record that was read must give the same bytes, so loading and saving without a
    // change leaves the text as it was.
    EXPECT_EQ(settings_to_text(*read).value(), *text);
}

TEST(SettingsText, ValueForms) {
    Settings s;
    s.recent_projects = {"C:\\a.tvproject", "/b"};
    s.last_project = "/b";
    s.remote_password = "q\"b\\n\nl\xc3\xa9";
    s.target_loudness = 0.25;
    s.silence_threshold_db = 0.000001;
    const auto text = settings_to_text(s).value();
    // A filled list takes one line per item, indented eight spaces and each ending in a comma,
    // whereas an empty list is written as [] on the key's own line. Backslashes in a path are
    // doubled.
    EXPECT_NE(text.find("    recent_projects: [\r\n        \"C:\\\\a.tvproject\",\r\n        \"/b\",\r\n    ],\r\n"),
              std::string::npos);
    // An optional path is wrapped in Some when set; the default file shows None for an unset one.
    EXPECT_NE(text.find("    last_project: Some(\"/b\"),\r\n"), std::string::npos);
    // Quote, backslash and line break are escaped, but the accented letter stays as its own UTF-8
    // bytes.
    EXPECT_NE(text.find("remote_password: \"q\\\"b\\\\n\\nl\xc3\xa9\",\r\n"), std::string::npos);
    EXPECT_NE(text.find("target_loudness: 0.25,"), std::string::npos);
    // Small values are written out in decimals too, not as 1e-6.
    EXPECT_NE(text.find("silence_threshold_db: 0.000001,"), std::string::npos);
}

TEST(SettingsText, FloatTexts) {
    struct Case {
        double value;
        const char* text;
    };
    // A whole number keeps ".0", and the sign is written even for zero and NaN. 0.1 must come out
    // in its short form, not with the digits of its nearest binary value.
    const Case cases[] = {
        {-23.0, "-23.0"}, {0.0, "0.0"}, {-0.0, "-0.0"}, {0.25, "0.25"}, {1e21, "1000000000000000000000.0"},
        {0.1, "0.1"}, {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"}, {std::nan(""), "NaN"}, {-std::nan(""), "-NaN"},
    };
    for (const auto& c : cases) {
        Settings s;
        s.target_loudness = c.value;
        const auto text = settings_to_text(s).value();
        // The key before and the comma and break after pin the whole value, so "0.1" cannot match
        // the start of a longer number.
        EXPECT_NE(text.find(std::string("target_loudness: ") + c.text + ",\r\n"), std::string::npos) << c.text;
        const auto back = settings_from_text(text).value();
        // NaN is unequal to itself, so EXPECT_EQ would fail even on a correct read; its kind and
        // its sign are compared instead.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(back.target_loudness));
            EXPECT_EQ(std::signbit(back.target_loudness), std::signbit(c.value));
        } else {
            EXPECT_EQ(back.target_loudness, c.value);
            // -0.0 equals 0.0, so only the sign bit shows that the minus survived.
            EXPECT_EQ(std::signbit(back.target_loudness), std::signbit(c.value)) << c.text;
        }
    }
}

TEST(SettingsText, PathThatIsNotUnicodeCannotBeWritten) {
    Settings s;
    // The byte 0xff occurs nowhere in valid UTF-8, so this path has no exact form in the file. The
    // whole write fails rather than storing a path with a replaced character, which would name
    // another file.
    s.recent_projects = {"/shows/\xff.tvproject"};
    const auto text = settings_to_text(s);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "path contains invalid UTF-8 characters");
}

// Texts the reader accepts, and what they mean.
TEST(SettingsText, AcceptedForms) {
    struct Case {
        const char* name;
        std::string text;
        // A plain function pointer, so the lambdas in the table cannot capture anything and each
        // check sees only the record it is given.
        void (*check)(const Settings&);
    };
    // Some rows depend on details of their literals. In the duration row, 1500000000 nanos are one
    // second and 500000000 nanos, which with secs: 2 gives 3 seconds and 500000000 nanos. The
    // escapes row gives std::string a length of 9 because the value contains a zero byte, at which
    // a plain literal would be cut. The white space row splits its literal after \x85, since the
    // "d" of dark_mode is a hex digit and would join the escape.
    const Case cases[] = {
        {"empty record gives every default", "()", [](const Settings& s) { EXPECT_EQ(s, Settings{}); }},
        {"named record, LF breaks, no trailing comma", "Settings(\n  dark_mode: true\n)",
         [](const Settings& s) { EXPECT_TRUE(s.dark_mode); }},
        {"comments everywhere, nested block comment",
         "// head\n( /* a /* nested */ comment */ dark_mode /*x*/ : /*y*/ true /*z*/ , // tail\n) // end",
         [](const Settings& s) { EXPECT_TRUE(s.dark_mode); }},
        {"fields in another order, float written whole",
         "(ui_size: Small, target_loudness: -18, silence_threshold_db: 1.5e1, dark_mode: true)",
         [](const Settings& s) {
             EXPECT_EQ(s.ui_size, UiSize::Small);
             // A float accepts a number without a decimal point, while an integer key rejects
             // 512.0.
             EXPECT_EQ(s.target_loudness, -18.0);
             EXPECT_EQ(s.silence_threshold_db, 15.0);
             EXPECT_TRUE(s.dark_mode);
         }},
        {"capitalised key is unknown", "(Dark_Mode: true)", [](const Settings& s) { EXPECT_FALSE(s.dark_mode); }},
        {"unknown keys of every form are kept as written, later keys still read",
         "(old: (a: 1, b: [1, \"x\", (c: None)], d: Some((e: 'q'))), map: {\"k\": 2.5, 3: -inf}, word: Thing /* c */,"
         " tuple: (1, 2), named: Point(x: 1), old: 7, dark_mode: true, last: [] // end\n)",
         [](const Settings& s) {
             EXPECT_TRUE(s.dark_mode);
             using U = UnknownSetting;
             // The first member of an unknown entry is the known key it was read after, and is
             // empty when no known key came earlier. Here that holds for all entries but "last",
             // which follows dark_mode.
             const auto before = std::nullopt;
             // Values are kept as source text, inner spacing included, but a comment after the
             // value is left out, so word holds just "Thing". Both "old" entries stay, in file
             // order, although a known key given twice is an error.
             EXPECT_EQ(s.unknown, (std::vector<U>{{before, "old", "(a: 1, b: [1, \"x\", (c: None)], d: Some((e: 'q')))"},
                                                  {before, "map", "{\"k\": 2.5, 3: -inf}"},
                                                  {before, "word", "Thing"},
                                                  {before, "tuple", "(1, 2)"},
                                                  {before, "named", "Point(x: 1)"},
                                                  {before, "old", "7"},
                                                  {SettingsKey::dark_mode, "last", "[]"}}));
         }},
        {"nanos written first carry into seconds", "(stop_fade_out_time: (nanos: 1500000000, secs: 2))",
         [](const Settings& s) { EXPECT_EQ(s.stop_fade_out_time, (core::Duration{3, 500'000'000})); }},
        {"named duration", "(decode_ahead_time: Duration(secs: 10, nanos: 0))",
         [](const Settings& s) { EXPECT_EQ(s.decode_ahead_time, core::Duration::from_secs(10)); }},
        {"port 0 and seven recent projects are kept",
         "(server_port: 0, recent_projects: [\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",])",
         [](const Settings& s) {
             // Reading checks only that the number fits its type. Port 0 is raised later by
             // limit_to_usable_ranges, so the reader must hand it on as stored.
             EXPECT_EQ(s.server_port, 0);
             EXPECT_EQ(s.recent_projects.size(), 7u);
         }},
        {"optional path", "(last_project: Some( \"C:\\\\Shows\\\\a.tvproject\" ))",
         [](const Settings& s) { EXPECT_EQ(s.last_project, std::filesystem::path("C:\\Shows\\a.tvproject")); }},
        {"escapes", "(remote_password: \"\\u{e9}\\u{1F600}\\t\\0\\'\")",
         [](const Settings& s) { EXPECT_EQ(s.remote_password, std::string("\xc3\xa9\xf0\x9f\x98\x80\t\0'", 9)); }},
        {"unicode white space between tokens", "(\xc2\x85" "dark_mode:\xe2\x80\xa8true\xe2\x80\x8f)",
         [](const Settings& s) { EXPECT_TRUE(s.dark_mode); }},
        {"a leading byte-order mark, as editors write it", "\xef\xbb\xbf(dark_mode: true)",
         [](const Settings& s) { EXPECT_TRUE(s.dark_mode); }},
        {"extreme signed value", "(timecode_seek_frames: -9223372036854775808)",
         [](const Settings& s) { EXPECT_EQ(s.timecode_seek_frames, std::numeric_limits<std::int64_t>::min()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = settings_from_text(c.text);
        // A failed read ends the whole test, so the rows after it do not run; the trace names the
        // row.
        ASSERT_TRUE(read) << read.error();
        c.check(*read);
    }
}

// Texts that reject the whole file; the error names the fault and the place.
TEST(SettingsText, RejectedForms) {
    struct Case {
        std::string text;
        const char* error_part;
    };
    // The top record counts as one level, so 128 lists inside it make 129 and go past the limit,
    // while 127 make exactly 128. The key x is unknown, which shows that the limit also holds for
    // values that are merely kept as text.
    std::string deep = "(x: ";
    for (int i = 0; i < 128; ++i) deep += "[";
    for (int i = 0; i < 128; ++i) deep += "]";
    deep += ")";
    std::string deep_ok = "(x: ";
    for (int i = 0; i < 127; ++i) deep_ok += "[";
    for (int i = 0; i < 127; ++i) deep_ok += "]";
    deep_ok += ")";
    // Without this check, a limit set one level too low would still pass the rejected row below.
    ASSERT_TRUE(settings_from_text(deep_ok)) << "127 nested lists inside the top record fit the limit";

    const Case cases[] = {
        {"", "expected '('"},
        {"  // only a comment\n", "expected '('"},
        {"Config(dark_mode: true)", "wrong record name"},
        {"(dark_mode: true, dark_mode: false)", "repeated field dark_mode"},
        {"(dark_mode: maybe)", "expected true or false"},
        {"(server_port: 70000)", "integer out of range"},
        {"(preferred_samplerate: -1)", "negative value"},
        {"(buffer_size: 4294967296)", "integer out of range"},
        {"(play_cue_min_interval_ms: 18446744073709551616)", "integer out of range"},
        {"(timecode_seek_frames: -9223372036854775809)", "integer out of range"},
        {"(buffer_size: 512.0)", "expected an integer"},
        {"(buffer_size: 0x200)", "expected an integer"},
        {"(buffer_size: 1_000)", "expected an integer"},
        {"(target_loudness: -2x)", "malformed number"},
        {"(target_loudness: 1e)", "malformed exponent"},
        {"(ui_size: Large)", "unknown variant"},
        {"(stop_fade_curve: \"Linear\")", "expected a variant name"},
        {"(stop_fade_out_time: (secs: 1))", "needs secs and nanos"},
        {"(stop_fade_out_time: (secs: 1, nanos: 0, secs: 2))", "repeated field secs"},
        {"(stop_fade_out_time: (secs: 1, nanos: 0, millis: 2))", "unexpected field in a duration"},
        {"(stop_fade_out_time: (secs: 1, nanos: 4294967296))", "integer out of range"},
        {"(stop_fade_out_time: (secs: 18446744073709551615, nanos: 1000000000))", "overflow deserializing Duration"},
        {"(stop_fade_out_time: Span(secs: 1, nanos: 0))", "wrong record name"},
        {"(last_project: \"/a\")", "expected None or Some"},
        {"(recent_projects: [\"/a\" \"/b\"])", "expected ',' or ']'"},
        {"(recent_projects: [,])", "expected a string"},
        {"(dark_mode: true pad_view: true)", "expected ',' or ')'"},
        {"(dark_mode: true,,)", "expected a field name"},
        {"(dark_mode: true", "unexpected end of text"},
        {"(dark_mode: true) x", "unexpected text after the record"},
        {"(dark_mode: true) /* open", "unclosed block comment"},
        {"(remote_password: \"abc)", "unclosed string"},
        {"(remote_password: \"\\q\")", "unknown escape"},
        {"(remote_password: \"\\u{d800}\")", "invalid unicode escape"},
        {"(remote_password: \"\xff\")", "not valid UTF-8"},
        {"(\xef\xbb\xbf)", "expected a field name"},
        {deep, "nesting deeper than 128 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = settings_from_text(c.text);
        ASSERT_FALSE(read);
        // Only a part of the message is compared, because the place in front of it differs from
        // row to row.
        EXPECT_NE(read.error().find(c.error_part), std::string::npos) << read.error();
        // rfind with position 0 can match only at the start, so this demands that the message
        // begins with its line.
        EXPECT_EQ(read.error().rfind("line ", 0), 0u) << read.error();
    }
}

TEST(SettingsText, ErrorsNameThePlaceButNeverQuoteTheText) {
    const auto read = settings_from_text("(\r\n    dark_mode: true,\r\n    remote_password: hunter2,\r\n)");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "line 3, column 22: expected a string");
    // A user who forgets the quotes has a real password at the fault, and an error message may end
    // up on screen or in a log. This check keeps its meaning if the wording compared above
    // changes.
    EXPECT_EQ(read.error().find("hunter2"), std::string::npos);
}

// The shapes of damage that the settings file's own table leaves out: each text, the faults as
// "line:key" ("line:" where no setting stands), and a value read after the fault.
TEST(SettingsText, DamagedTextsKeepWhatReads) {
    struct Case {
        const char* text;
        const char* faults;
        bool dark_mode;  // read after every fault
    };
    const Case cases[] = {
        {"(buffer_size: 1x, osc_port: 9, dark_mode: true)", "1:buffer_size", true},
        {"(\n  ui_size:\n  dark_mode: true,\n)", "2:ui_size", true},
        {"(\n  old_key: [1, (2,\n  dark_mode: true,\n)", "2:", true},
        {"(\n  osc_port: 9,\n),\n  dark_mode: true,\n)", "3:", true},
        {"\n  dark_mode: true,\n)", "2:", true},
        {"Config(dark_mode: true)", "1:", true},
        {"(dark_mode: true) // the end\n/* open", "2:", true},
        {"(dark_mode: true, /* \xff */)", "1:", true},
        {"(\n  dark_mode: true,\n  buffer_size: 512\n", "3:buffer_size", true},
        {"(\n  dark_mode: false,\n  dark_mode: tru,\n  dark_mode: true,\n)", "3:dark_mode 2:dark_mode", true},
        // An unknown key's string whose line break would read as broken where a save writes it.
        {"(\n dark_mode: true,\n note: \"first\n  q: second\",\n)", "3:", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Unlike settings_from_text, this reader returns a record for damaged text too, with the
        // faults listed beside it.
        const auto read = read_settings_text(c.text);
        std::string faults;
        for (const auto& fault : read.faults) {
            if (!faults.empty()) faults += ' ';
            // The key is optional: a fault outside any known setting, such as a missing opening
            // parenthesis, leaves the part after the colon empty.
            faults += std::to_string(fault.line) + ":" +
                      (fault.key ? std::string(settings_key_names[static_cast<std::size_t>(*fault.key)]) : "");
            EXPECT_EQ(fault.detail.rfind("line ", 0), 0u) << fault.detail;
        }
        // Comparing the joined text fixes the number of faults and their order as well as their
        // places.
        EXPECT_EQ(faults, c.faults);
        // The default is false, so true can only have come from the damaged text itself.
        EXPECT_EQ(read.settings.dark_mode, c.dark_mode);
        // The two readers must agree: a text with faults here has to be refused by the strict one,
        // or damage would pass for a whole file.
        EXPECT_FALSE(settings_from_text(c.text)) << "a damaged text is no whole one";
    }
}
