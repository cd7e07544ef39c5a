#pragma once
// The Add Multitrack Cue window's body on a TestRenderer over a real application store, with the
// window's alert and dropdown signal of the device pages' harness, a shell double that records the
// window's own close requests, and small WAV files written into a scratch folder.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "../support/device_page.hpp"
#include "../support/fake_shell.hpp"
#include "../support/render_until.hpp"
#include "../support/temp_folder.hpp"
#include "ui/windows/multitrack/multitrack_window.hpp"

namespace multitrack_test {

namespace fs = std::filesystem;
using namespace device_page_test;
namespace mt = tolvane::ui::windows::multitrack;

inline std::string le(std::uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

// A 16-bit PCM WAV (or, with `broken`, a file that is not one) whose sample k of frame f is
// f * 16 + k, so a channel file shows which channel it holds.
inline void write_wav(const fs::path& path, std::uint16_t channels, std::uint32_t rate, std::size_t frames,
                      bool broken = false) {
    std::ofstream out(path, std::ios::binary);
    if (broken) {
        out << "RIFF....WAVEjunk";
        return;
    }
    const std::uint64_t data = std::uint64_t{channels} * 2 * frames;
    out << "RIFF" << le(36 + data, 4) << "WAVE" << "fmt " << le(16, 4) << le(1, 2) << le(channels, 2) << le(rate, 4)
        << le(std::uint64_t{rate} * channels * 2, 4) << le(channels * 2, 2) << le(16, 2) << "data" << le(data, 4);
    std::string block;
    for (std::size_t f = 0; f < frames; ++f)
        for (std::uint16_t c = 0; c < channels; ++c) block += le((f * 16 + c) & 0xFFFF, 2);
    out << block;
}

struct Scratch : test_support::TempFolder {
    // Every file below the folder, relative, sorted.
    // Read while a job may still be removing its parts: a name that goes between the folder's read
    // and its own is left out, never a throw (relative() would look each name up on disk).
    std::vector<std::string> listing() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            out.push_back(it->path().lexically_relative(path).string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

inline tolvane::engine::Cue cue(std::string id, std::string name = "") {
    tolvane::engine::Cue c;
    c.id = std::move(id);
    c.name = std::move(name);
    return c;
}

struct MultitrackWindow : DevicePage {
    test_support::FakeLoop loop;
    std::shared_ptr<webview_shell::DesktopService> window = test_support::fake_desktop(loop);

    void set_outputs(std::vector<std::pair<std::string, std::string>> outputs, std::string default_id = "") {
        store().project().update([&](tolvane::engine::project::Project& p) {
            p.outputs.clear();
            for (auto& [id, name] : outputs) {
                tolvane::engine::Output o;
                o.id = id;
                o.name = name;
                p.outputs.push_back(o);
            }
            p.settings.defaultoutput = default_id;
        });
    }
    void mount(std::vector<fs::path> files, std::optional<std::string> target = std::nullopt, bool dezuvodo = false) {
        mount_page(reactive::component(mt::multitrack_body, mt::MultitrackWindowProps{&store(), std::move(files),
                                                                                      std::move(target), dezuvodo}),
                   [this](reactive::VirtualDom& d) { d.provide_root_context<webview_shell::DesktopHandle>(window); });
    }
    // Waits for the file check (the add button is enabled once it has a result, with rows).
    void wait_for_check() {
        test_support::render_until(*r, [&] { return !r->html_of(".alert-button-submit").empty() && !checking(); });
    }
    bool checking() { return add_disabled() && !rows_text().empty(); }
    const Node& add_button() { return *inside(*r, *r->dom().query(".alert-button-submit"), "button").at(0); }
    bool add_disabled() { return add_button().attribute("disabled") != nullptr; }
    void click_add() {
        r->dispatch(add_button().id, "click");
        render();
    }
    std::string footer() { return text_of(*r->dom().query(".footer-summary")); }
    // "stem=shown output" per row.
    std::string rows_text() {
        std::vector<std::string> out;
        const Node* list = r->dom().query(".cue-list");
        if (!list) return {};
        for (const Node* row : inside(*r, *list, ".cue-row")) {
            const Node* output = inside(*r, *row, ".pick-output").at(0);
            out.push_back(text_of(*inside(*r, *row, ".fill").at(0)) + "=" + text_of(*output));
        }
        return fmt::format("{}", fmt::join(out, ", "));
    }
    const Node& row_cell(std::size_t index, std::string_view selector) {
        return *inside(*r, *inside(*r, *r->dom().query(".cue-list"), ".cue-row").at(index), selector).at(0);
    }
    void choose_row(std::size_t index, std::string value, std::string label) {
        open(row_cell(index, ".pick-output")).on_select(sc::DropdownOption{std::move(value), std::move(label)});
        render();
    }
    void choose_in(std::string_view caption, std::string value) {
        const auto list = open(caption);
        for (const auto& o : list.options)
            if (o.value == value) {
                list.on_select(o);
                render();
                return;
            }
        throw std::out_of_range("no option " + value);
    }
    void click_in(std::string_view caption) {
        r->dispatch(control(caption, "button").id, "click");
        render();
    }
};

}  // namespace multitrack_test
