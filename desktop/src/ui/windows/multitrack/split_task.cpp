/*
 * Carries a set of recordings from the check to the finished tracks: the name order feeds
 * check_split_files, its result and the user's choice decide the channel count, and
 * run_multitrack_split does the work. During the split three shared objects link the parts: the
 * cancel flag joins the alert to the job, the progress counts go from the job to a polling loop,
 * and a `running` flag ends that loop. The planned rows are read only after the job is done, then
 * go to add_planned_tracks.
 */
#include "ui/windows/multitrack/split_task.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

#include "engine/blocking_jobs.hpp"
#include "engine/split/split_recording.hpp"
#include "engine/split/wav_layout.hpp"
#include "engine/state/cue_list.hpp"
#include "runtime/time.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::windows::multitrack {

namespace fs = std::filesystem;
namespace split = engine::split;

namespace {

bool named_as_wav(const fs::path& path) {
    const std::string name = path.filename().native();
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".wav" is refused, "take.WAV" accepted.
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == "wav";
}

// Rewrites the alert's progress every 100 ms until the split task lowers `running`.
runtime::Task<void> split_progress_loop(std::shared_ptr<split::SplitProgress> progress, state::AlertLens alert,
                                        std::shared_ptr<bool> running) {
    // Tested right before each write with no await between, so once the flag is down a late
    // wake-up can't overwrite a newer alert message. The flag is a plain bool, so the loop and the
    // guard must run on the same thread.
    while (*running) {
        set_alert_progress(alert, progress->done.load(), progress->total.load());
        co_await runtime::sleep(std::chrono::milliseconds(100));
    }
}

// The job owns what it reads: it may outlive the window (it then sees the cancel flag raised).
split::SplitResult split_job(const std::vector<fs::path>& files, const std::shared_ptr<std::atomic<bool>>& cancel,
                             const std::shared_ptr<split::SplitProgress>& progress) {
    return split::run_split_job(files, *cancel, *progress);
}

// Stops the progress loop on every way out of the split (the window's scope ending aborts both).
struct LoopGuard {
    // Shared because the loop can still be asleep when the guard is gone, and reads the flag once
    // more on waking.
    std::shared_ptr<bool> running = std::make_shared<bool>(true);
    LoopGuard() = default;
    LoopGuard(const LoopGuard&) = delete;
    ~LoopGuard() { *running = false; }
};

}  // namespace

std::vector<fs::path> sorted_by_file_name(std::vector<fs::path> files) {
    // Plain byte order, not number order: "take10.wav" comes before "take2.wav".
    std::stable_sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().native() < b.filename().native();
    });
    return files;
}

SplitCheck check_split_files(const std::vector<fs::path>& sorted) {
    // Also true for an empty list, so no files means no offer.
    if (std::none_of(sorted.begin(), sorted.end(), named_as_wav)) return {SplitCheck::Kind::NoOffer, 0, {}};
    // Decides how a failed check is reported: with a file of more than two channels the user gets
    // the reason, otherwise splitting just isn't offered. Files whose header can't be read don't
    // count.
    bool multichannel = false;
    for (const auto& file : sorted) {
        auto layout = split::read_wav_layout(file);
        if (layout && layout->channels > 2) {
            multichannel = true;
            break;
        }
    }
    auto checked = split::check_split_inputs(sorted);
    if (!checked) {
        if (multichannel) return {SplitCheck::Kind::CantSplit, 0, checked.error()};
        return {SplitCheck::Kind::NoOffer, 0, {}};
    }
    const std::uint16_t channels = checked->front().channels;
    // One stereo file can be split into 2, and two 8-channel files into 8, but two stereo files
    // get no offer.
    if (checked->size() == 1 || channels > 2) return {SplitCheck::Kind::Splittable, channels, {}};
    return {SplitCheck::Kind::NoOffer, 0, {}};
}

std::optional<std::uint16_t> split_channels_of(const SplitCheck& check, SplitChoice choice) {
    if (check.kind != SplitCheck::Kind::Splittable) return std::nullopt;
    // Automatic leaves a stereo file whole and splits an 8-channel one; On splits both.
    const bool on = choice == SplitChoice::On || (choice == SplitChoice::Automatic && check.channels > 2);
    return on ? std::optional(check.channels) : std::nullopt;
}

void set_alert_progress(const state::AlertLens& alert, std::uint64_t done, std::uint64_t total) {
    // Avoids dividing by zero while the total is still unknown; 0 of 0 shows as 0%.
    const std::uint64_t max = total == 0 ? 1 : total;
    // done × 100 / max without overflowing for any size a recording can have.
    const std::uint64_t percent = done / max * 100 + done % max * 100 / max;
    std::string html = fmt::format("<progress max=\"{}\" value=\"{}\"></progress> {}%", max, done, percent);
    alert.update([&](state::AlertStore& a) { a.message_html = std::move(html); });
}

runtime::Task<void> run_multitrack_split(std::shared_ptr<const MultitrackRequest> request, std::vector<fs::path> sorted,
                                         state::AlertLens alert, reactive::Signal<std::vector<PlannedTrack>> planned,
                                         reactive::Scope* scope) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto progress = std::make_shared<split::SplitProgress>();
    state::show_progress_alert(alert, "Splitting\u2026", "", cancel);
    split::SplitResult result;
    {
        // The block ends before any result is shown, so the loop is already told to stop when the
        // alert gets its final text.
        LoopGuard loop;
        scope->spawn(split_progress_loop(progress, alert, loop.running));
        // bind_front stores copies of the list and of both shared pointers inside the job.
        auto job = co_await engine::run_blocking(std::bind_front(&split_job, sorted, cancel, progress));
        if (job) {
            result = std::move(*job);
        } else {
            // An empty `job` means no result came back; it is turned into a failure so that the
            // switch below handles it.
            result.kind = split::SplitResult::Kind::Failed;
            result.message = "The split job ended unexpectedly";
        }
    }
    switch (result.kind) {
        case split::SplitResult::Kind::Failed:
            (void)state::show_ok_alert(alert, "Split failed", result.message);
            co_return;
        case split::SplitResult::Kind::Cancelled:
            state::close_alert(alert);
            co_return;
        case split::SplitResult::Kind::Done: break;
    }
    // Read after the await, so edits made during the split count, such as changed outputs.
    std::vector<PlannedTrack> rows = planned.peek();
    // Files and rows are paired by index, which needs equal counts. With 8 files and 7 rows
    // nothing is added, and the message names the folder because the written files stay there.
    if (rows.size() != result.files.size()) {
        const fs::path folder = result.files.empty() ? fs::path() : result.files.front().parent_path();
        (void)state::show_ok_alert(
            alert, "Split finished, cue not added",
            fmt::format("The files changed while this window was open: {} channels were written, {} rows are listed. "
                        "The split files are in {}.",
                        result.files.size(), rows.size(), folder.string()));
        co_return;
    }
    state::close_alert(alert);
    for (std::size_t k = 0; k < rows.size(); ++k) rows[k].source = result.files[k];
    co_await add_planned_tracks(request, std::move(rows));
}

}  // namespace tolvane::ui::windows::multitrack
