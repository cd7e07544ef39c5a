#pragma once
// What a benchmark that plays the real desk to a sound server of its own holds for its whole run:
// the sound stage (sound_stage.hpp), then the X display (held_display.hpp), and the first thing
// that went wrong making them. A benchmark's own stage derives from it, adds what its cases need
// (a show, its folders) and records its own failure in `error_`; it is made once, a static of the
// benchmark's, before any thread starts. Header only.
#include <filesystem>
#include <string>
#include <utility>

#include "held_display.hpp"
#include "sound_stage.hpp"

namespace bench_support {

class DeskStage {
public:
    DeskStage(const DeskStage&) = delete;
    DeskStage& operator=(const DeskStage&) = delete;

    // Empty when the stage is ready for the cases.
    const std::string& error() const { return error_; }

protected:
    DeskStage(std::filesystem::path root, std::string sink)
        : sound_(std::move(root), std::move(sink)), error_(sound_.error()) {}
    ~DeskStage() = default;

    SoundStage sound_;
    HeldDisplay display_;
    std::string error_;
};

}  // namespace bench_support
