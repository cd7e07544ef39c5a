// The DeZuVodo panel: files and folders from the page's user to the desk.
//
// The browser side (web-remote/page/files.js) does what C++ cannot see through page events: it
// keeps the picked or dropped File objects in `window.remoteFiles` and reads dropped folders'
// trees. It finds the panel by its data attributes:
//   data-remote-drop="page"  the drop zone; "page": drops anywhere on the page count as drops
//                            on it (while the panel is mounted)
//   data-remote-busy         present while a batch runs; files.js then takes no new files, so
//                            the running batch's indexes into `window.remoteFiles` stay true
//   data-remote-files        the hidden input whose "change" event brings the chosen files as
//                            JSON (chosen_files.hpp)
// The file inputs inside the zone are the pickers; their own change events are not listened to
// here, as they carry names only.
//
// A batch starts as soon as files arrive, with the mode chosen at that moment, and sends its
// requests one at a time through the RemoteApp's host. The panel shows "Sent n of m" while it runs
// and the batch's notices once it ended; a wrong password also opens the page's prompt.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chosen_files.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "web_remote/remote_app.hpp"
#include "web_remote_ui/screens.hpp"

namespace web_remote::ui {

namespace {

using reactive::el;
using remote_protocol::DezuVodoMode;

constexpr std::array<std::string_view, 3> mode_labels{"a cue per file", "one cue", "a multitrack cue"};

struct PanelProps {
    friend bool operator==(const PanelProps&, const PanelProps&) = default;
};

struct PanelState {
    reactive::Signal<DezuVodoMode> mode{DezuVodoMode::CuePerFile};
    reactive::Signal<std::optional<BatchProgress>> progress{std::nullopt};  // while a batch runs
    reactive::Signal<std::vector<std::string>> notices{std::vector<std::string>()};
};

std::string progress_text(const BatchProgress& p) {
    return "Sent " + std::to_string(p.sent) + " of " + std::to_string(p.total);
}

runtime::Task<void> send_batch(RemoteApp& app, DezuVodoBatch batch, PanelState state) {
    while (auto request = batch.next()) {
        const BatchAnswer answer = co_await app.host->send_batch_request(std::move(*request));
        batch.answer(answer);
        state.progress.write(batch.progress());
    }
    if (batch.stopped() == BatchStop::WrongPassword) app.password_prompt.set_if_different(true);
    state.notices.write(batch.notices());
    state.progress.write(std::nullopt);
}

reactive::Element mode_choice(const PanelState& state, const reactive::EventHandler& on_change) {
    const DezuVodoMode chosen = state.mode.read();
    auto select = el("select");
    select.cls("dezuvodo-mode").attr("aria-label", "Add files as").on("change", on_change);
    for (std::size_t i = 0; i < mode_labels.size(); ++i) {
        select.child(el("option")
                         .attr("value", std::string(remote_protocol::dezuvodo_mode_texts[i]))
                         .attr("selected", static_cast<std::size_t>(chosen) == i)
                         .text(std::string(mode_labels[i])));
    }
    return el("label").cls("dezuvodo-mode-choice").text("Add files as ").child(select);
}

reactive::VNode picker(std::string label, bool folders, bool busy) {
    auto input = el("input");
    input.attr("type", "file").attr("multiple", true).attr("hidden", true).attr("disabled", busy);
    if (folders) input.attr("webkitdirectory", true);
    return el("label")
        .cls(folders ? "button dezuvodo-pick-folder" : "button dezuvodo-pick-files")
        .child(el("span").cls("label").text(std::move(label)))
        .child(input);
}

reactive::Element panel(const PanelProps&) {
    RemoteApp* app = reactive::try_use_context<RemoteApp>();
    if (!app || !app->host) return {};
    const PanelState& state = reactive::use_hook([] { return PanelState{}; });

    auto on_mode = reactive::use_event_handler([state](reactive::Event& e) {
        const auto* form = e.data<reactive::FormData>();
        if (!form) return;
        for (std::size_t i = 0; i < remote_protocol::dezuvodo_mode_texts.size(); ++i)
            if (form->value == remote_protocol::dezuvodo_mode_texts[i])
                state.mode.set_if_different(static_cast<DezuVodoMode>(i));
    });
    auto on_chosen = reactive::use_event_handler([app, state](reactive::Event& e) {
        const auto* form = e.data<reactive::FormData>();
        // A second batch would read the running one's files under its indexes.
        if (!form || state.progress.peek()) return;
        auto chosen = parse_chosen_files(form->value);
        if (!chosen) {
            app->host->console_log("dezuvodo: the page sent an unreadable file list");
            return;
        }
        if (chosen->empty()) return;
        DezuVodoBatch batch(std::move(chosen->folders), std::move(chosen->loose), state.mode.peek(),
                            app->host->stored(password_storage_key).value_or(""));
        state.notices.write({});
        state.progress.write(batch.progress());
        reactive::spawn(send_batch(*app, std::move(batch), state));
    });

    const std::optional<BatchProgress> progress = state.progress.read();
    const bool busy = progress.has_value();
    const std::vector<std::string> notices = state.notices.read();

    auto root = el("div");
    root.cls("dezuvodo-panel").attr("data-remote-drop", "page").attr("data-remote-busy", busy);
    root.child(mode_choice(state, on_mode))
        .child(
            el("div").cls("dezuvodo-pickers").child(picker("Files", false, busy)).child(picker("Folder", true, busy)))
        .child(el("p").cls("dezuvodo-hint").text("or drop files and folders here"))
        .child(el("input")
                   .attr("type", "hidden")
                   .cls("dezuvodo-chosen")
                   .attr("data-remote-files", true)
                   .on("change", on_chosen));
    if (progress) {
        root.child(el("div")
                       .cls("dezuvodo-progress")
                       .child(el("progress")
                                  .attr("max", std::to_string(progress->total))
                                  .attr("value", std::to_string(progress->sent)))
                       .child(el("span").text(progress_text(*progress))));
    } else {
        root.child(reactive::placeholder());
    }
    if (!notices.empty()) {
        auto list = el("ul");
        list.cls("dezuvodo-notices").attr("role", "status");
        for (const std::string& line : notices) list.child(el("li").text(line));
        root.child(list);
    } else {
        root.child(reactive::placeholder());
    }
    return reactive::Element(root.build());
}

}  // namespace

reactive::Element dezuvodo_panel() { return reactive::component(panel, PanelProps{}); }

}  // namespace web_remote::ui
