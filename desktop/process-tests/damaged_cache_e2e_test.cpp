// The running desk on a private display (xvfb-run -a) and the private PulseAudio daemon of the
// test run, whose analysis cache holds, in place of the entries it wrote for a cue's file, what a
// user may leave there: a named pipe, a sparse file of gigabytes, a link to /dev/zero. Each start
// passes them over and names them in the log, analyses the file again and writes regular entries
// back; the desk lives on throughout.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

// Header only, and nothing else of core: the desk tests link none of the desk.
#include "../../core/include/core/testing/hostile_files.hpp"
#include "desk_files.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"
#include "tone_desk.hpp"

namespace process_test_support::damaged_cache_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core::testing::Hostile;

class DamagedCacheDesk : public ToneDeskTest {
protected:
    DamagedCacheDesk() : ToneDeskTest("damaged-cache-e2e", "cache") {}

    fs::path cache() const { return root_ / "data/welund/player/cache/analysis"; }
    std::string log() const { return desk_log(root_ / "config/welund/player/config"); }

    // The cache's regular entry whose name starts with `prefix` ("p-", "c-"), once there is one.
    fs::path entry(const std::string& prefix) const {
        std::error_code ec;
        for (fs::directory_iterator it(cache(), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code kind;
            if (name.starts_with(prefix) && name.find(".tmp") == std::string::npos &&
                fs::is_regular_file(fs::symlink_status(it->path(), kind)) && fs::file_size(it->path(), kind) < (1u << 20))
                return it->path();
        }
        return {};
    }
    // Kills the desk, and takes away its autosave so that the next start opens the show instead of
    // offering to recover it.
    void stop() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
        for (const char* name : {"autosave.tvproject", "autosave.path", "autosave.kept.tvproject", "autosave.kept.path"})
            fs::remove(root_ / "config/welund/player/config" / name);
    }
};

TEST_F(DamagedCacheDesk, EntriesThatAreNoFilesArePassedOverNamedAndWrittenAgain) {
    ASSERT_NO_FATAL_FAILURE(prepare_tone_desk(5, 1));
    std::ofstream(show_path()) << project_xml(main_output_xml(), cue_xml("cue-tone", "Tone", 1, tone_track_xml()), "out-1");
    ASSERT_NO_FATAL_FAILURE(start_desk({"Tone"}));
    fs::path path_entry, content_entry;
    ASSERT_TRUE(wait_until([&] { return !(path_entry = entry("p-")).empty() && !(content_entry = entry("c-")).empty(); }, 120s))
        << "the analysis never wrote its entries\n" << log();
    stop();

    const struct {
        Hostile path, content;
        const char* path_reason;
        const char* content_reason;
    } starts[] = {
        // (A huge content entry is not tried here: the path entry's write counts the folder first
        // and evicts it, as it does any entry beyond the cache's size, before it could be read.)
        {Hostile::Oversize, Hostile::Fifo, "it is larger than", "it is a named pipe"},
        {Hostile::Fifo, Hostile::LinkToDevZero, "it is a named pipe", "it is a link"},
    };
    for (const auto& s : starts) {
        const std::string what = std::string(core::testing::name_of(s.path)) + " and " + core::testing::name_of(s.content);
        core::testing::make_hostile(path_entry, s.path, std::uint64_t{2} << 30);
        core::testing::make_hostile(content_entry, s.content, std::uint64_t{2} << 30);
        fs::remove_all(root_ / "config/welund/player/config/logs");
        ASSERT_NO_FATAL_FAILURE(start_desk({"Tone"})) << what;
        const std::string passed_path = "analysis cache: passed over " + path_entry.string() + ": " + s.path_reason;
        const std::string passed_content = "analysis cache: passed over " + content_entry.string() + ": " + s.content_reason;
        EXPECT_TRUE(wait_until(
            [&] {
                const std::string text = log();
                return text.find(passed_path) != std::string::npos && text.find(passed_content) != std::string::npos &&
                       entry("p-") == path_entry && entry("c-") == content_entry;
            },
            120s))
            << what << ": not passed over, named and written again\n" << log();
        EXPECT_EQ(::waitpid(pid_, nullptr, WNOHANG), 0) << what << ": the desk ended";
        stop();
    }
}

}  // namespace
}  // namespace process_test_support::damaged_cache_e2e_test
