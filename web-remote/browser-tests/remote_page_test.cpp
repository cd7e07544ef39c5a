// The browser remote in headless Chromium against the running desk (started as
// a user starts it, on a private display, private folders, a free server port
// and a sink of its own on the private PulseAudio daemon). The page is found by
// what a user sees: the remote's root (".remote"), the shared list's and pads'
// classes, buttons by their label or title. TOLVANE_E2E_SCREENSHOTS names a
// folder that keeps one screenshot per screen.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "remote_page_fixture.hpp"

namespace remote_page_test {

namespace {

using namespace remote_browser_test;

constexpr std::string_view show_names[] = {"Low", "Mid", "High"};

class RemotePage : public RemoteBrowserTest {
protected:
    void SetUp() override {
        desk_.emplace(true);
        ASSERT_TRUE(desk_->make_tone(440, "low") && desk_->make_tone(700, "mid") && desk_->make_tone(1000, "high"));
        show_cues_ = 3;
        desk_->write_show({{"low", "Low", "low"}, {"mid", "Mid", "mid"}, {"high", "High", "high"}});
    }
};

// The harness itself: the desk serves its page, and the page reaches the desk's
// API.
TEST_F(RemotePage, TheDeskServesThePageAndItsApiToTheBrowser) {
    open();
    EXPECT_EQ(browser_->evaluate("document.querySelector('#main') !== null"), Json(true));
    const auto names = browser_->evaluate(
        "fetch('/api/state').then(r => r.json()).then(s => "
        "s.cues.map(c => c.name))");
    ASSERT_TRUE(names) << names.error();
    EXPECT_EQ(*names, Json(show_names));
    shot("loaded");

    // The show's cue plays on the desk's own sink, where the pad case listens.
    ASSERT_TRUE(desk_->settle("cue-low")) << desk_->log_text();
    ASSERT_EQ(desk_->action({{"type", "play_cue"}, {"id", "cue-low"}}), 204);
    ASSERT_TRUE(wait_until([&] { return desk_->cue_playing("cue-low"); }, 10s));
    const auto heard = desk_->listen(1000ms);
    EXPECT_GT(heard.rms, 0.02);  // the tone peaks at 1/8 of full scale; silence is below 0.001
    EXPECT_NEAR(heard.frequency, 440.0, 5.0);
    EXPECT_EQ(desk_->action({{"type", "stop_all"}}), 204);
    EXPECT_TRUE(silent());
}

// The list shows the show's cues; the desk's selection moved by OSC moves the
// page's.
TEST_F(RemotePage, TheListShowsTheCuesAndFollowsTheDesksSelection) {
    open();
    require_app();
    if (HasFatalFailure()) return;
    const auto listed = browser_->wait_until(texts_of(page::row_names) + ".join('|') === 'Low|Mid|High'", 20s);
    ASSERT_TRUE(listed) << listed.error();
    const std::string selected_ids = "Array.from(document.querySelectorAll(" + quoted(page::selected_rows) + ")).map(e => e.id)";
    const auto first = browser_->wait_until(selected_ids + ".join() === 'cue-low'", 10s);
    EXPECT_TRUE(first) << first.error();
    shot("list");

    ASSERT_TRUE(desk_->send_osc_until("/next", [&] {
        auto s = desk_->state();
        return s && (*s)["selected_cue"] == 1;
    })) << "OSC /next did not select the second cue on the desk\n"
        << desk_->log_text();
    const auto followed = browser_->wait_until(selected_ids + ".join() === 'cue-mid'", 10s);
    EXPECT_TRUE(followed) << followed.error();

    // Left and opened again more often than the browser has connections for one host: pages it
    // keeps for going back must not hold their event streams, or a new load waits for ever.
    for (int load = 0; load < 8; ++load) {
        ASSERT_TRUE(browser_->navigate("about:blank", 20s)) << "leaving, " << load;
        const auto again = browser_->navigate(desk_->url(), 30s);
        ASSERT_TRUE(again) << "load " << load << ": " << again.error();
        ASSERT_TRUE(browser_->wait_until(texts_of(page::row_names) + ".join('|') === 'Low|Mid|High'", 20s)) << "load " << load;
    }
}

// A pad press plays its cue, heard on the desk's sink; stop all silences it.
// The monitor shows the playing cue meanwhile.
TEST_F(RemotePage, APadPlaysItsToneAndStopAllSilencesIt) {
    open();
    ASSERT_TRUE(desk_->settle("cue-high")) << desk_->log_text();
    require_app();
    if (HasFatalFailure()) return;
    press({"Pads"});
    const std::string high_pad = "Array.from(document.querySelectorAll(" + quoted(page::pads) +
                                 ")).findIndex(p => p.querySelector('.pad-name')?.textContent.trim() === "
                                 "'High')";
    const auto index = browser_->wait_until("(" + high_pad + ") + 1", 10s);
    ASSERT_TRUE(index) << index.error();
    shot("pads");
    const auto pad = browser_->evaluate("(() => { const r = document.querySelectorAll(" + quoted(page::pads) + ")[" +
                                        std::to_string(index->get<int>() - 1) +
                                        "].getBoundingClientRect(); return {x: r.left + r.width / 2, y: r.top + "
                                        "r.height / 2}; })()");
    ASSERT_TRUE(pad) << pad.error();
    ASSERT_TRUE(browser_->click({(*pad)["x"].get<double>(), (*pad)["y"].get<double>()}));
    ASSERT_TRUE(wait_until([&] { return desk_->cue_playing("cue-high"); }, 10s)) << desk_->log_text() << console_;
    const auto heard = desk_->listen(1000ms);
    EXPECT_GT(heard.rms, 0.02);  // the tone peaks at 1/8 of full scale; silence is below 0.001
    EXPECT_NEAR(heard.frequency, 1000.0, 10.0);
    EXPECT_TRUE(browser_->wait_until("document.querySelector('.pad.playing') !== null", 10s));

    press({"Monitor"});
    EXPECT_TRUE(browser_->wait_until("document.body.innerText.includes('High')", 10s));
    shot("monitor");

    // Stop all is on the cue list's transport.
    press({"Cue list"});
    press({"Stop all cues"});
    EXPECT_TRUE(wait_until([&] { return !desk_->cue_playing("cue-high"); }, 10s)) << console_;
    EXPECT_TRUE(silent());
}

// With a password set the page asks for it; a wrong one is refused, the right
// one is kept and the page's GO then plays the selected cue. The login's cookie,
// out of the page scripts' reach, keeps that GO working while guesses from the
// page's address lock the password out.
TEST_F(RemotePage, APasswordIsAskedForOnlyTheRightOneIsTakenAndTheLoginOutlastsALockOut) {
    desk_->password = "sesam";
    open("remote_password: \"sesam\"");
    ASSERT_TRUE(desk_->settle("cue-low")) << desk_->log_text();
    require_app();
    if (HasFatalFailure()) return;
    const std::string prompt = "input[type=password]";
    const std::string prompt_shown = "(() => { const e = document.querySelector('" + prompt +
                                     "'); return e !== null && e.getBoundingClientRect().height > 0; })()";
    ASSERT_TRUE(browser_->wait_until(prompt_shown, 20s)) << console_;
    shot("password");

    const auto enter = [&](const std::string& password) {
        ASSERT_TRUE(browser_->click(centre(prompt)));
        ASSERT_TRUE(browser_->evaluate("document.querySelector('" + prompt + "').value = ''"));
        ASSERT_TRUE(browser_->call("Input.insertText", {{"text", password}}));
        // The button stays disabled while the desk answers the previous try.
        ASSERT_TRUE(browser_->wait_until("!document.querySelector('.password-prompt button').disabled", 10s));
        press({"Log in"});
    };
    enter("wrong");
    const auto refused = response("/api/login", 401);
    EXPECT_TRUE(refused) << refused.error();
    // The page says so; until then its Log in button is still disabled from the first try.
    EXPECT_TRUE(browser_->wait_until("document.body.innerText.includes('Wrong password')", 10s));
    EXPECT_EQ(browser_->evaluate(prompt_shown), Json(true));

    // Each wrong guess (the page's first login without a password was one) locks the address
    // out a little longer: a right password sent at once is told to wait, and the user tries again.
    bool taken = false;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!taken && std::chrono::steady_clock::now() < until) {
        enter("sesam");
        const auto answer = browser_->wait_event("Network.responseReceived", 10s, [](const Json& p) {
            const std::string url = p["response"]["url"].get<std::string>();
            return url.ends_with("/api/login") && (p["response"]["status"] == 204 || p["response"]["status"] == 429);
        });
        ASSERT_TRUE(answer) << answer.error() << console_;
        taken = (*answer)["response"]["status"] == 204;
    }
    EXPECT_TRUE(taken) << "the right password was never taken";
    EXPECT_TRUE(browser_->wait_until("!" + prompt_shown, 10s));
    EXPECT_EQ(browser_->evaluate("localStorage.getItem('remote_password')"), Json("sesam"));

    press({"Play selected cue"});
    EXPECT_TRUE(wait_until([&] { return desk_->cue_playing("cue-low"); }, 10s)) << console_;
    EXPECT_EQ(desk_->action({{"type", "stop_all"}}), 204);
    ASSERT_TRUE(wait_until([&] { return !desk_->cue_playing("cue-low"); }, 10s));

    const auto cookies = browser_->call("Network.getCookies", {{"urls", Json::array({desk_->url()})}});
    ASSERT_TRUE(cookies) << cookies.error();
    Json login;
    for (const auto& cookie : (*cookies)["cookies"])
        if (cookie["name"] == "tolvane_login") login = cookie;
    EXPECT_FALSE(login.is_null()) << cookies->dump();
    EXPECT_EQ(login["httpOnly"], Json(true));
    EXPECT_EQ(login["sameSite"], Json("Strict"));
    EXPECT_EQ(browser_->evaluate("document.cookie.includes('tolvane_login')"), Json(false));

    // Guesses from the page's own address, each as soon as the last lock-out ends.
    std::atomic<bool> guessing{true};
    std::thread guesser([&] {
        while (guessing.load()) {
            (void)remote_browser_test::http(desk_->port(), "POST", "/api/login", {}, {{"x-remote-password", "guess"}});
            std::this_thread::sleep_for(20ms);
        }
    });
    const auto locked_out = [&] {
        return remote_browser_test::http(desk_->port(), "POST", "/api/login", {}, {{"x-remote-password", "sesam"}}).status ==
               429;
    };
    std::this_thread::sleep_for(3s);  // lock-outs of 1.5 s and longer by now
    EXPECT_TRUE(locked_out()) << "the right password waits";
    browser_->drop_events("Network.responseReceived");
    press({"Play selected cue"});
    const auto answer = browser_->wait_event("Network.responseReceived", 20s, [](const Json& p) {
        return p["response"]["url"].get<std::string>().ends_with("/api/action");
    });
    ASSERT_TRUE(answer) << answer.error() << console_;
    EXPECT_EQ((*answer)["response"]["status"], Json(204)) << "the page's GO while its address is locked out";
    EXPECT_TRUE(wait_until([&] { return desk_->cue_playing("cue-low"); }, 10s)) << console_;
    guessing = false;
    guesser.join();
    EXPECT_TRUE(wait_until([&] { return desk_->action({{"type", "stop_all"}}) == 204; }, 20s));
}

// Files dropped on the page are sent to the desk: a loose file becomes a cue
// named after it, a dropped folder lands under its own folder and the page says
// so.
TEST_F(RemotePage, DroppedFilesBecomeCuesAndAFolderLandsUnderItsFolder) {
    open();
    require_app();
    if (HasFatalFailure()) return;
    const fs::path outside = desk_->root() / "outside";
    fs::create_directories(outside / "Act 2");
    const auto tone = [&](const fs::path& path) {
        const std::string command =
            "ffmpeg -loglevel error -f lavfi -i "
            "sine=frequency=500:sample_rate=48000:duration=1 -y '" +
            path.string() + "'";
        return std::system(command.c_str()) == 0;
    };
    ASSERT_TRUE(tone(outside / "dropped tone.wav") && tone(outside / "Act 2" / "a.wav") && tone(outside / "Act 2" / "b.wav"));
    const std::string drop_zone = "document.querySelector('[data-remote-drop]')";
    const auto zone = browser_->evaluate("(() => { const r = " + drop_zone +
                                         ".getBoundingClientRect(); return {x: r.left + "
                                         "r.width / 2, y: r.top + r.height / 2}; })()");
    ASSERT_TRUE(zone) << zone.error();
    const Point at{(*zone)["x"].get<double>(), (*zone)["y"].get<double>()};

    ASSERT_TRUE(browser_->drop_files(at, {(outside / "dropped tone.wav").string()}));
    const auto names = desk_->wait_for_cues(4, 60s);
    ASSERT_EQ(names.size(), 4u) << desk_->log_text() << console_;
    EXPECT_TRUE(fs::exists(desk_->uploads() / "dropped tone.wav"));
    shot("dezuvodo");

    ASSERT_TRUE(browser_->drop_files(at, {(outside / "Act 2").string()}));
    EXPECT_TRUE(wait_until(
        [&] { return fs::exists(desk_->uploads() / "Act 2" / "a.wav") && fs::exists(desk_->uploads() / "Act 2" / "b.wav"); },
        60s))
        << desk_->log_text() << console_;
    EXPECT_TRUE(browser_->wait_until("document.body.innerText.includes('Act 2')", 20s));
    shot("dezuvodo-folder");
}

// A phone: the mobile bar and the hold keys show; Shift held on its key while
// two rows are tapped selects the range between them, and Control held on its
// key while a second finger drags along a row seeks that cue.
TEST_F(RemotePage, APhoneShowsTheMobileBarAndHoldKeysAndShiftSelectsARange) {
    open();
    // The seek below plays cue-mid, which the desk refuses while it analyses the show's audio.
    ASSERT_TRUE(desk_->settle("cue-mid")) << desk_->log_text();
    ASSERT_TRUE(browser_->emulate_device(390, 844, 3, true));
    ASSERT_TRUE(browser_->reload(30s));
    require_app();
    if (HasFatalFailure()) return;
    const auto shown = [](std::string_view selector) {
        return "Array.from(document.querySelectorAll(" + quoted(selector) +
               ")).filter(e => getComputedStyle(e).display !== 'none' && "
               "e.getBoundingClientRect().height > 0).length";
    };
    EXPECT_TRUE(browser_->wait_until(shown(page::mobile_bar) + " > 0", 20s));
    EXPECT_TRUE(browser_->wait_until(shown(page::hold_keys) + " >= 2", 10s));
    ASSERT_TRUE(browser_->wait_until(texts_of(page::row_names) + ".length === 3", 20s));
    shot("phone-list");

    const auto shift_key =
        browser_->evaluate("(() => { const keys = Array.from(document.querySelectorAll(" + quoted(page::hold_keys) +
                           ")); const k = keys.find(e => /shift/i.test((e.title || '') + "
                           "(e.getAttribute('aria-label') || '') + e.innerHTML)) ?? keys[0];"
                           " return k ? k.className : null; })()");
    ASSERT_TRUE(shift_key && !shift_key->is_null()) << "no Shift hold key";
    ASSERT_TRUE(browser_->tap(centre("#cue-low")));
    // A tablet's keyboard: Shift held while the last row is tapped.
    ASSERT_TRUE(browser_->key("rawKeyDown", "Shift", "ShiftLeft", 16, 8));  // 8: the Shift modifier
    ASSERT_TRUE(browser_->tap(centre("#cue-high")));
    ASSERT_TRUE(browser_->key("keyUp", "Shift", "ShiftLeft", 16));
    const std::string selected_ids =
        "Array.from(document.querySelectorAll(" + quoted(page::selected_rows) + ")).map(e => e.id).join()";
    const auto range = browser_->wait_until(selected_ids + " === 'cue-low,cue-mid,cue-high'", 10s);
    EXPECT_TRUE(range) << range.error();
    shot("phone-range");

    // A phone: one finger keeps the Shift hold key down while a second taps the last row (the
    // browser sends that second finger no click).
    ASSERT_TRUE(browser_->tap(centre("#cue-low")));
    ASSERT_TRUE(browser_->wait_until(selected_ids + " === 'cue-low'", 10s));
    // The centre of the hold key whose icon matches `pattern` (Shift's chevrons, Control's diagonal
    // arrow), kept down by a first finger until the page shows it toggled and the rows have drawn
    // with it (two frames).
    const auto hold = [&](const std::string& pattern) -> std::optional<Point> {
        const auto at = browser_->evaluate(
            "(() => { const k = Array.from(document.querySelectorAll(" + quoted(page::hold_keys) + ")).find(e => /" +
            pattern + "/.test(e.innerHTML)); if (!k) return null; const r = k.getBoundingClientRect();"
            " return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()");
        if (!at || at->is_null()) return std::nullopt;
        const Point point{(*at)["x"].get<double>(), (*at)["y"].get<double>()};
        if (!browser_->touch("touchStart", {point}) ||
            !browser_->wait_until("document.querySelector('.hold-key.toggled') !== null", 10s) ||
            !browser_->evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(1))))"))
            return std::nullopt;
        return point;
    };
    const std::optional<Point> shift_point = hold("chevrons-up");
    ASSERT_TRUE(shift_point) << "no Shift hold key held";
    ASSERT_TRUE(browser_->touch("touchStart", {*shift_point, centre("#cue-high")}));
    ASSERT_TRUE(browser_->touch("touchEnd", {}));
    const auto held = browser_->wait_until(selected_ids + " === 'cue-low,cue-mid,cue-high'", 10s);
    EXPECT_TRUE(held) << held.error();

    // A phone seeks the same way: one finger on the Control hold key, a second dragged along a
    // row to four fifths of its width; the desk plays that cue (20 s long) from there.
    ASSERT_TRUE(browser_->wait_until("document.querySelector('.hold-key.toggled') === null", 10s));
    const std::optional<Point> control_point = hold("move-diagonal");
    ASSERT_TRUE(control_point) << "no Control hold key held";
    const auto row = browser_->evaluate(
        "(() => { const r = document.getElementById('cue-mid').getBoundingClientRect();"
        " return {left: r.left, width: r.width, y: r.top + r.height / 2}; })()");
    ASSERT_TRUE(row) << row.error();
    const double left = (*row)["left"].get<double>();
    const double width = (*row)["width"].get<double>();
    const double y = (*row)["y"].get<double>();
    // The second finger goes down on the row, drags and is lifted before the first lets the key go
    // (lifting the key first abandons the seek). Chromium's touch emulation lifts every finger at
    // once, the key's first, so these three pointer events of the second finger are the page's.
    ASSERT_TRUE(browser_->evaluate(
        "(() => { const row = document.getElementById('cue-mid'); const at = (x) => ({bubbles: true, cancelable: true,"
        " composed: true, pointerId: 42, pointerType: 'touch', isPrimary: false, clientX: x, clientY: " +
        std::to_string(y) + ", button: 0, buttons: 1});"
        " row.dispatchEvent(new PointerEvent('pointerdown', at(" + std::to_string(left + width * 0.5) + ")));"
        " row.dispatchEvent(new PointerEvent('pointermove', at(" + std::to_string(left + width * 0.8) + ")));"
        " row.dispatchEvent(new PointerEvent('pointerup', Object.assign(at(" + std::to_string(left + width * 0.8) +
        "), {buttons: 0}))); return true; })()"));
    ASSERT_TRUE(browser_->touch("touchEnd", {}));
    const auto sought = [&]() -> std::optional<double> {
        const auto state = desk_->state();
        if (!state) return std::nullopt;
        for (const auto& c : (*state)["cues"])
            if (c["id"] == "cue-mid" && c["playing"] == true) {
                const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
                return static_cast<double>(now - c["started_at_epoch_ms"].get<std::int64_t>()) / 1000.0;
            }
        return std::nullopt;
    };
    ASSERT_TRUE(wait_until([&] { return sought().has_value(); }, 10s)) << "the sought cue never played";
    const double elapsed = sought().value_or(0);
    EXPECT_GT(elapsed, 8) << "played from near its start, not from where the finger let go";
    EXPECT_LT(elapsed, 19.5);
    ASSERT_EQ(desk_->action({{"type", "stop_all"}}), 204);

    press({"Pads"}, true);
    EXPECT_TRUE(browser_->wait_until("document.querySelectorAll(" + quoted(page::pads) + ").length === 3", 10s));
    shot("phone-pads");
    press({"Monitor"}, true);
    shot("phone-monitor");
}

// The rendered width of the range thumb of the first element matching `selector`: the thumb
// lives in the input's own shadow tree, which only the protocol reaches.
std::optional<double> thumb_width(Browser& browser, std::string_view selector) {
    const auto object = browser.call(
        "Runtime.evaluate", {{"expression", "document.querySelector(" + quoted(selector) + ")"}});
    if (!object || !(*object)["result"].contains("objectId")) return std::nullopt;
    const auto node = browser.call("DOM.describeNode", {{"objectId", (*object)["result"]["objectId"]},
                                                        {"depth", -1},
                                                        {"pierce", true}});
    if (!node) return std::nullopt;
    std::optional<int> thumb;
    std::function<void(const Json&)> find = [&](const Json& n) {
        const Json attributes = n.value("attributes", Json::array());
        for (std::size_t i = 0; i + 1 < attributes.size(); i += 2)
            if (attributes[i] == "id" && attributes[i + 1] == "thumb") thumb = n["backendNodeId"].get<int>();
        for (const char* children : {"children", "shadowRoots"})
            for (const Json& child : n.value(children, Json::array())) find(child);
    };
    find((*node)["node"]);
    if (!thumb) return std::nullopt;
    const auto box = browser.call("DOM.getBoxModel", {{"backendNodeId", *thumb}});
    if (!box) return std::nullopt;
    return (*box)["model"]["width"].get<double>();
}

// The output volumes: on a laptop and on a phone each slider spans its popup beside the output's
// name (a drag over a few pixels gives only its ends), and on a touch screen its thumb is a
// finger wide.
TEST_F(RemotePage, OutputVolumeSlidersSpanTheirPopupWithAThumbAFingerWideOnATouchScreen) {
    open();
    require_app();
    if (HasFatalFailure()) return;
    struct Screen {
        const char* name;
        int width, height;
        double scale;
        bool touch;
        double least_thumb;
    };
    for (const Screen& screen : {Screen{"laptop", 1280, 800, 1, false, 20}, Screen{"phone", 390, 844, 3, true, 44}}) {
        SCOPED_TRACE(screen.name);
        ASSERT_TRUE(browser_->emulate_device(screen.width, screen.height, screen.scale, screen.touch));
        ASSERT_TRUE(browser_->reload(30s));
        require_app();
        if (HasFatalFailure()) return;
        const std::string button = ".popup-button-container:has(img[src*='volume-2']) > button";
        ASSERT_TRUE(browser_->wait_until("document.querySelector(" + quoted(std::string_view(button)) + ") !== null", 20s));
        const Point at = centre(button);
        ASSERT_TRUE(screen.touch ? browser_->tap(at) : browser_->click(at));
        const auto boxes = browser_->wait_until(
            "(() => { const p = document.querySelector('.popup-button-content');"
            " const s = document.querySelector('.output-volumes .slider');"
            " if (!p || !s || getComputedStyle(p).visibility !== 'visible') return null;"
            " const box = e => { const r = e.getBoundingClientRect(); return [r.left, r.right]; };"
            " const v = document.querySelector('.output-volumes'), rows = v.getBoundingClientRect();"
            " const pad = parseFloat(getComputedStyle(v).paddingRight);"
            " return {popup: box(p), rows: [rows.left, rows.right - pad], slider: box(s), page: innerWidth}; })()",
            10s);
        ASSERT_TRUE(boxes) << boxes.error();
        shot(std::string(screen.name) + "-volumes");
        const auto left = [&](const char* what) { return (*boxes)[what][0].get<double>(); };
        const auto right = [&](const char* what) { return (*boxes)[what][1].get<double>(); };
        EXPECT_GE(left("popup"), 0) << boxes->dump();
        EXPECT_LE(right("popup"), (*boxes)["page"].get<double>()) << boxes->dump();
        // The slider reaches the rows' padding and takes most of their width.
        EXPECT_NEAR(right("slider"), right("rows"), 1) << boxes->dump();
        EXPECT_GT(right("slider") - left("slider"), 0.6 * (right("rows") - left("rows"))) << boxes->dump();
        EXPECT_GT(right("slider") - left("slider"), 200) << boxes->dump();
        const std::optional<double> thumb = thumb_width(*browser_, ".output-volumes .slider");
        ASSERT_TRUE(thumb) << "no thumb in the slider's shadow tree";
        EXPECT_GE(*thumb, screen.least_thumb);
    }
}

// With the output volume popup open (the remote's one overlay), the first press on each control
// that starts or stops cues (GO, stop, stop all, a row's play and stop button; on the pads screen a
// pad and its stop button) is heard on the desk's sink and closes the popup; a press on another
// button only closes it.
TEST_F(RemotePage, EveryPressThatStartsOrStopsACueActsThroughTheOpenPopupAndClosesIt) {
    open();
    ASSERT_TRUE(desk_->settle("cue-low")) << desk_->log_text();
    require_app();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(browser_->wait_until(texts_of(page::row_names) + ".join('|') === 'Low|Mid|High'", 20s));
    const std::string popup_button = ".popup-button-container:has(img[src*='volume-2']) > button";
    const std::string popup_shown =
        "document.querySelectorAll('.popup-button-overlay.open').length === 1 && "
        "getComputedStyle(document.querySelector('.popup-button-content')).visibility === 'visible'";
    const std::string popup_closed =
        "document.querySelectorAll('.popup-button-overlay.open').length === 0 && !document.querySelector('.popup-button-content')";
    const auto open_popup = [&] {
        ASSERT_TRUE(browser_->click(centre(popup_button)));
        ASSERT_TRUE(browser_->wait_until(popup_shown, 10s)) << "the popup did not open";
    };
    const auto heard = [&] { return wait_until([&] { return desk_->listen(300ms).rms > 0.02; }, 15s); };

    struct Control {
        const char* name;
        const char* screen;
        const char* target;
        bool starts;  // else it stops the playing cue
    };
    const Control controls[] = {
        {"GO", "Cue list", ".transport-go .button", true},
        {"stop", "Cue list", ".transport .button:has(img[src*='square'])", false},
        {"stop all", "Cue list", ".transport-panic .button", false},
        {"row play", "Cue list", "#cue-low > button:has(img[src*='/play'])", true},
        {"row stop", "Cue list", "#cue-low > button:has(img[src*='/square'])", false},
        {"pad", "Pads", ".pad-grid .pad:not(.empty)", true},
        {"pad's stop button", "Pads", ".pad-grid .pad.playing button", false},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        press({c.screen});
        if (!c.starts) {
            ASSERT_EQ(desk_->action({{"type", "play_cue"}, {"id", "cue-low"}}), 204);
            ASSERT_TRUE(heard()) << "the cue did not play";
        } else {
            ASSERT_TRUE(silent()) << "something still plays";
        }
        const auto shown = browser_->wait_until("document.querySelector(" + quoted(c.target) + ") !== null", 10s);
        ASSERT_TRUE(shown) << "no " << c.target;
        open_popup();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(browser_->click(centre(c.target)));
        // The next press needs the state this one made: the first that fails ends the walk.
        if (c.starts) {
            ASSERT_TRUE(heard()) << "the press played nothing" << console_;
        } else {
            ASSERT_TRUE(silent()) << "the press stopped nothing" << console_;
        }
        ASSERT_TRUE(browser_->wait_until(popup_closed, 10s)) << "the press left the popup open";
        if (c.starts) {
            EXPECT_EQ(desk_->action({{"type", "stop_all"}}), 204);
            ASSERT_TRUE(silent());
        }
    }

    const auto theme = browser_->evaluate("document.body.className");
    ASSERT_TRUE(theme) << theme.error();
    open_popup();
    if (HasFatalFailure()) return;
    press({"Toggle dark mode"});
    EXPECT_TRUE(browser_->wait_until(popup_closed, 10s)) << "a press elsewhere left the popup open";
    EXPECT_FALSE(browser_->wait_until("document.body.className !== " + theme->dump(), 1s))
        << "the press that closed the popup switched the theme";
}

// The dark/light switch: each choice is kept by the page and back after a
// reload.
TEST_F(RemotePage, DarkAndLightPersistAcrossAReload) {
    open();
    require_app();
    if (HasFatalFailure()) return;
    const std::vector<std::string> theme_switch{"Toggle dark mode"};
    const std::string is_dark = "document.body.classList.contains('dark')";
    ASSERT_EQ(browser_->evaluate(is_dark), Json(false));
    shot("light");

    press(theme_switch);
    ASSERT_TRUE(browser_->wait_until(is_dark, 10s));
    ASSERT_TRUE(browser_->reload(30s));
    require_app();
    EXPECT_TRUE(browser_->wait_until(is_dark, 10s));
    EXPECT_EQ(browser_->evaluate("localStorage.getItem('remote_dark_mode')"), Json("1"));
    shot("dark");

    press(theme_switch);
    ASSERT_TRUE(browser_->wait_until("!" + is_dark, 10s));
    ASSERT_TRUE(browser_->reload(30s));
    require_app();
    EXPECT_TRUE(browser_->wait_until("document.body.classList.contains('light') || !" + is_dark, 10s));
    EXPECT_EQ(browser_->evaluate(is_dark), Json(false));

    // The companion app hands the theme over in the fragment: the boot script stores it and paints
    // dark, and the program, once it has drawn, stays dark.
    ASSERT_TRUE(browser_->evaluate("location.hash = 'dark=1'; true"));
    ASSERT_TRUE(browser_->reload(30s));
    require_app();
    const std::string drawn = "document.body.classList.contains('dark') || document.body.classList.contains('light')";
    ASSERT_TRUE(browser_->wait_until(drawn, 10s));
    EXPECT_EQ(browser_->evaluate(is_dark), Json(true)) << "the hand-over booted dark and then turned light";
    EXPECT_EQ(browser_->evaluate("location.hash"), Json("")) << "the fragment is taken out of the address";
}

}  // namespace

}  // namespace remote_page_test
