#pragma once
// Splitting in the Add Multitrack Cue window: whether the chosen files can be joined and split
// into mono tracks (read from their WAV headers only, on the blocking pool), whether the add will
// split, and the split itself behind the window's progress alert, which then adds the tracks on
// the written mono files. The files are always taken in file-name order (bytes, stable), so the
// check, the split and the "Join Order" row agree.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/alert_store.hpp"
#include "reactive/scope.hpp"
#include "reactive/signal.hpp"
#include "runtime/task.hpp"
#include "ui/windows/multitrack/multitrack_add.hpp"

namespace tolvane::ui::windows::multitrack {

struct SplitCheck {
    enum class Kind : std::uint8_t { Checking, NoOffer, Splittable, CantSplit };
    Kind kind = Kind::Checking;
    std::uint16_t channels = 0;  // Splittable
    std::string reason;          // CantSplit
    friend bool operator==(const SplitCheck&, const SplitCheck&) = default;
};

enum class SplitChoice : std::uint8_t { Automatic, On, Off };

// A copy sorted by file name as bytes (a path without one first), equal names in their order.
std::vector<std::filesystem::path> sorted_by_file_name(std::vector<std::filesystem::path> files);

// The check of files already in name order. Blocking: reads WAV headers.
SplitCheck check_split_files(const std::vector<std::filesystem::path>& sorted);

// The channel count the add will split into; none when it will not split.
std::optional<std::uint16_t> split_channels_of(const SplitCheck& check, SplitChoice choice);

// The progress alert's message: a bar and the percent, made from the two counts only.
void set_alert_progress(const engine::state::AlertLens& alert, std::uint64_t done, std::uint64_t total);

// Splits `sorted` behind the window's progress alert, then adds the planned rows on the written
// files; reports a failure, or rows that no longer fit the channels written, in the alert.
runtime::Task<void> run_multitrack_split(std::shared_ptr<const MultitrackRequest> request,
                                         std::vector<std::filesystem::path> sorted, engine::state::AlertLens alert,
                                         reactive::Signal<std::vector<PlannedTrack>> planned, reactive::Scope* scope);

}  // namespace tolvane::ui::windows::multitrack
