// The analysis cache store on real files in temporary folders: hits and misses, entry names,
// damaged entries, writes, eviction and concurrent writers.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "engine/analytics/cache_entry.hpp"
#include "engine/analytics/cache_store.hpp"
#include "signals.hpp"
#include "core/testing/hostile_files.hpp"
#include "support/bad_audio_files.hpp"
#include "support/recording_sink.hpp"

using namespace tolvane::engine;
using namespace tolvane::engine::analytics;
using namespace tolvane::engine::analytics::cache;
using analytics_test::TempFolder;
namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so it is flushed and closed before the function returns and the next
// lookup sees all the bytes. An existing file is truncated in place and keeps its inode.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Leaves the access time alone and sets the modification time in whole seconds. The kernel moves
// ctime to the present as a side effect. A failed ASSERT leaves this helper but not the calling
// test.
void set_mtime(const fs::path& path, std::int64_t seconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The numbers depend on one another and the store checks them when it reads an entry, so change
// them together. 3,000 frames in blocks of 1,024 need three peaks (two full blocks and a partial
// one), and 3,000 frames at 48,000 per second last 62,500,000 ns.
AudioAnalysis some_analysis() {
    AudioAnalysis a;
    a.source_info.loudness = -18.0;
    a.source_info.truepeakdb = -0.5;
    a.source_info.extension = "wav";
    a.source_info.channels = 2;
    a.source_info.samplerate = 48000;
    a.source_info.codec = "FLAC";  // compressed: 3,000 frames fit the test file's few bytes
    a.source_info.bitdepth = 16;
    a.source_info.frames = 3000;
    a.source_info.soundstart = {0, 0};
    a.source_info.soundend = {0, 62500000};
    a.waveform = {{1.0f, 0.5f, 0.25f}, 1024, 0.8f, 48000};
    return a;
}

// The declaration order matters: audio_ and cache_ build their paths from root_, which therefore
// has to come first and is destroyed last. Every test gets its own folder, with an empty cache and
// one 26-byte audio file.
class Store : public testing::Test {
protected:
    TempFolder root_{"cache-store"};
    fs::path audio_ = root_.path() / "take.wav";
    CacheFolder cache_{root_.path() / "analysis"};

    void SetUp() override {
        fs::create_directories(cache_.path());
        write_file(audio_, "RIFF pretend audio content");
    }
    // Two levels of result: an empty optional means that the file gave nothing at all, while a
    // result without content is a miss that still carries the sums.
    std::optional<CacheLookupResult> lookup(const fs::path& path, std::uint64_t limit_mb = 10, bool force = false) {
        return analysis_cache_lookup({path.string(), limit_mb, force, false}, &cache_);
    }
    // Looks up, and on a miss stores the analysis as the analysis thread would.
    std::optional<CacheLookupResult> lookup_and_store(const fs::path& path) {
        // The result returned is the one from before the write, so the caller sees the miss even
        // though the content is stored by then.
        auto found = lookup(path);
        if (found && !found->content) write_content_entry(&cache_, found->fingerprint, found->sums, path.string(), some_analysis(), 10);
        return found;
    }
    std::set<std::string> names() {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(cache_.path())) out.insert(entry.path().filename().string());
        return out;
    }
    // Derived from the bytes audio_ holds at the time of the call. After an edit this names a
    // different entry than before.
    fs::path content_entry() {
        const auto sums = file_checksum_and_hash(audio_);
        return cache_.path() / content_entry_name(sums->hash, fs::file_size(audio_));
    }
};

}  // namespace

TEST(CacheNames, PathAndContentEntryNames) {
    const auto name = path_entry_file("/c", "C:\\a.wav").filename().string();
    // Two characters of prefix and 16 hexadecimal digits make 18, whatever the length of the path.
    EXPECT_EQ(name.size(), 18u);
    EXPECT_EQ(name.substr(0, 2), "p-");
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 2), std::string::npos);
    EXPECT_NE(path_entry_file("/c", "/a.wav"), path_entry_file("/c", "/A.wav")) << "the path as given, case kept";
    // The hash is padded to 16 digits but the size is not, so size 0 is a single digit.
    EXPECT_EQ(content_entry_name(0x00ab, 0), "c-00000000000000ab-0");
    EXPECT_EQ(content_entry_name(0xfedcba9876543210u, 0x1f00), "c-fedcba9876543210-1f00");
}

TEST_F(Store, MissComputesSumsAndWritesThePathEntryThenTheContentHits) {
    const auto first = lookup_and_store(audio_);
    ASSERT_TRUE(first && first->fingerprint);
    EXPECT_FALSE(first->content);
    EXPECT_EQ(first->sums, *file_checksum_and_hash(audio_));
    // Comparing the whole set also shows that no temporary file is left behind. The lookup writes
    // the path entry and write_content_entry the other.
    EXPECT_EQ(names(), (std::set<std::string>{path_entry_file(cache_.path(), audio_.string()).filename().string(),
                                              content_entry().filename().string()}));
    const auto second = lookup(audio_);
    ASSERT_TRUE(second && second->content);
    EXPECT_EQ(second->content->analysis, some_analysis());
    EXPECT_EQ(second->content->checksum, first->sums.checksum);
}

TEST_F(Store, ASecondLookupReadsNoAudio) {
    // Both entries have to exist before the watch starts, because this first lookup does read the
    // audio to sum it.
    lookup_and_store(audio_);
    // Watch the audio file itself (works for root too, where permissions would not stop a read):
    // a lookup that the entries answer may stat the file but never opens it.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, audio_.c_str(), IN_OPEN | IN_ACCESS), 0);
    const auto again = lookup(audio_);
    // The kernel writes inotify_event records into this buffer, so it needs their alignment.
    alignas(inotify_event) char events[4096];
    const auto got = ::read(watch, events, sizeof events);
    // Saved at once, since closing the watch may overwrite errno.
    const int read_error = errno;
    ::close(watch);
    ASSERT_TRUE(again && again->content);
    // On a non-blocking watch, -1 with EAGAIN means that no event is queued. Any open or read of
    // the audio would have returned a positive byte count.
    EXPECT_EQ(got, -1) << "the audio file was opened or read";
    EXPECT_EQ(read_error, EAGAIN);
}

TEST_F(Store, LimitZeroAndForce) {
    lookup_and_store(audio_);
    // The matching entries exist from the line before, so a limit of 0 has to ignore them while
    // still working out the fingerprint and the sums.
    const auto off = lookup(audio_, 0);
    ASSERT_TRUE(off && off->fingerprint);
    EXPECT_FALSE(off->content);
    EXPECT_EQ(off->sums, *file_checksum_and_hash(audio_));

    const auto path_entry = path_entry_file(cache_.path(), audio_.string());
    // Removed first, so that finding it afterwards proves the forced lookup wrote it.
    fs::remove(path_entry);
    const auto forced = lookup(audio_, 10, true);
    ASSERT_TRUE(forced);
    EXPECT_FALSE(forced->content);
    EXPECT_TRUE(fs::exists(path_entry)) << "a forced lookup still refreshes the path entry";

    // A separate, empty folder is needed here, as the fixture's own already holds entries and
    // could not show that nothing was written.
    TempFolder other("cache-store-off");
    CacheFolder empty(other.path());
    ASSERT_TRUE(analysis_cache_lookup({audio_.string(), 0, false, false}, &empty));
    EXPECT_TRUE(fs::is_empty(other.path())) << "limit 0 writes nothing";
}

TEST_F(Store, CopiedMovedTouchedAndEditedFiles) {
    lookup_and_store(audio_);
    const auto copy = root_.path() / "copy.wav";
    // The copy's path has no entry yet, so its sums are computed. The content entry is named by
    // hash and size, not by path, which is why the copy finds it.
    fs::copy_file(audio_, copy);
    const auto copied = lookup(copy);
    ASSERT_TRUE(copied && copied->content) << "same content: the content entry hits";
    EXPECT_TRUE(fs::exists(path_entry_file(cache_.path(), copy.string())));

    const auto moved = root_.path() / "moved.wav";
    fs::rename(copy, moved);
    EXPECT_TRUE(lookup(moved)->content);

    // The new time makes the stored fingerprint stale. The lookup must sum the file again, find
    // the same content and store the new fingerprint, which is read back from disk below.
    set_mtime(audio_, 1'700'000'000);
    const auto touched = lookup(audio_);
    ASSERT_TRUE(touched && touched->content);
    EXPECT_EQ(touched->fingerprint->mtime_ns, 1'700'000'000'000'000'000u);
    std::ifstream in(path_entry_file(cache_.path(), audio_.string()), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto decoded = decode_cache_entry(std::as_bytes(std::span(bytes)));
    ASSERT_TRUE(decoded);
    const auto header = parse_path_header(decoded->header_text);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->fingerprint, *touched->fingerprint) << "the path entry was rewritten";

    write_file(audio_, "RIFF pretend audio CONTENT");  // same size, other bytes
    // With the size unchanged and the modification time put back, neither reveals the edit. The
    // file was truncated in place and kept its inode, so ctime is what gives it away; it cannot be
    // set back like this.
    set_mtime(audio_, 1'700'000'000);
    const auto edited = lookup(audio_);
    ASSERT_TRUE(edited);
    EXPECT_FALSE(edited->content) << "inode/ctime changed: re-summed, and the new content is not cached";
}

TEST_F(Store, AForeignPathAtTheEntryNameIsAMiss) {
    lookup_and_store(audio_);
    const auto entry = path_entry_file(cache_.path(), audio_.string());
    const auto fingerprint = file_fingerprint(audio_);
    // A well-formed entry with the file's true fingerprint but another path and made-up sums. If
    // the stored path were not compared, the lookup would accept the sums 1 and 2.
    const auto text = format_path_header({"/elsewhere/take.wav", *fingerprint, {1, 2}});
    const auto bytes = encode_cache_entry(*text, {});
    std::ofstream(entry, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    const auto found = lookup(audio_);
    ASSERT_TRUE(found && found->content) << "sums computed again, the content entry still hits";
    EXPECT_EQ(found->sums, *file_checksum_and_hash(audio_));
}

TEST_F(Store, FilesFromBefore1970HaveNoFingerprint) {
    // 1,000 seconds before 1970. The lookup still succeeds and gives sums, but without a
    // fingerprint it has nothing to recognise the file by later.
    set_mtime(audio_, -1000);
    const auto found = lookup(audio_);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->fingerprint);
    EXPECT_FALSE(found->content);
    // Called directly with the empty fingerprint, to show that the write itself declines and does
    // not rely on the caller to check.
    write_content_entry(&cache_, found->fingerprint, found->sums, audio_.string(), some_analysis(), 10);
    EXPECT_TRUE(names().empty()) << "neither entry is written";
}

TEST_F(Store, NonUtf8PathsGetNoPathEntryButStillFindTheirContent) {
    const auto odd = root_.path() / "take-\xff.wav";
    fs::copy_file(audio_, odd);
    // Stores the content under the normal path first, so the hit for the odd path below can come
    // only from the shared content entry.
    lookup_and_store(audio_);
    const auto found = lookup_and_store(odd);
    ASSERT_TRUE(found && found->content);
    EXPECT_FALSE(fs::exists(path_entry_file(cache_.path(), odd.string())));
}

// A missing file yields an empty optional, which differs from a miss: there are no sums to store
// an analysis under.
TEST_F(Store, UnreadableFileGivesNothing) { EXPECT_FALSE(lookup(root_.path() / "missing.wav")); }

// Only a regular file is summed: a FIFO without a writer would hold the lookup's open for ever,
// /dev/zero its read loop, and a folder cannot be read.
TEST_F(Store, NothingButARegularFileIsSummed) {
    // Nobody opens this pipe for writing, so a plain blocking open for reading would wait without
    // end.
    const auto fifo = root_.path() / "fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(root_.path() / "folder.wav");
    for (const fs::path& path : {fifo, fs::path("/dev/zero"), root_.path() / "folder.wav"}) {
        // The lambda holds copies and makes its own CacheFolder, so the lookup shares nothing with
        // the fixture or this loop while the deadline runs.
        const auto found = test_support::within_deadline(
            [path, folder = cache_.path()] {
                CacheFolder cache(folder);
                return analysis_cache_lookup({path.string(), 10, false, false}, &cache);
            },
            fifo);
        // The outer optional tells whether the lookup finished in time, the inner one whether it
        // gave a result. The first must be set and the second empty.
        ASSERT_TRUE(found) << path << ": the lookup waited";
        EXPECT_FALSE(*found) << path;
    }
}

TEST_F(Store, DamagedEntriesReadAsAbsent) {
    lookup_and_store(audio_);
    const auto entry = content_entry();
    std::ifstream in(entry, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // The payload holds three floats whatever the argument, so a header that claims 2 or 4 peaks
    // contradicts the bytes after it.
    const auto payload_count = [&](std::uint64_t peaks) {
        auto header = ContentHeader{};
        auto sums = *file_checksum_and_hash(audio_);
        header.hash = sums.hash;
        header.size = fs::file_size(audio_);
        header.source_info = some_analysis().source_info;
        header.block_size = 1024;
        header.peaks = peaks;
        const float values[] = {1.0f, 0.5f, 0.25f};
        const auto bytes = *encode_cache_entry(*format_content_header(header), encode_peaks(values));
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 1;
    // Cut short, one bit flipped, another magic, another version, two wrong peak counts and an
    // empty file. The lookup itself must still succeed for each, giving the sums without content.
    // The version bytes need an explicit length because they contain zeros.
    for (const auto& bad : {good.substr(0, good.size() - 3), flipped, "XVAC" + good.substr(4),
                            good.substr(0, 4) + std::string("\x03\0\0\0", 4) + good.substr(8), payload_count(2),
                            payload_count(4), std::string()}) {
        write_file(entry, bad);
        const auto found = lookup(audio_);
        ASSERT_TRUE(found);
        EXPECT_FALSE(found->content);
    }
    // Starts from the empty file the loop left in place: this lookup misses and stores, and the
    // next one must hit.
    EXPECT_TRUE(lookup_and_store(audio_));
    EXPECT_TRUE(lookup(audio_)->content) << "a torn entry is replaced by the next write";
}

TEST_F(Store, EntriesWhoseValuesTheFileCannotHoldReadAsAbsent) {
    // Each entry passes its checksum; its values do not fit a 26-byte file or any analysis.
    const auto forged = [&](auto change) {
        ContentHeader header;
        const auto sums = *file_checksum_and_hash(audio_);
        header.hash = sums.hash;
        header.size = fs::file_size(audio_);
        header.checksum = sums.checksum;
        const auto analysis = some_analysis();
        header.source_info = analysis.source_info;
        header.max = analysis.waveform.level;
        header.block_size = analysis.waveform.frames_per_peak;
        header.sample_rate = analysis.waveform.sample_rate;
        header.peaks = analysis.waveform.peaks.size();
        change(header);
        const std::vector<float> values(header.peaks, 0.5f);
        const auto bytes = *encode_cache_entry(*format_content_header(header), encode_peaks(values));
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    // Sets the frames together with the matching peak count, rounded up, so that the length is the
    // one thing wrong. For the day-long case, 4,147,201,024 frames give 4,050,001 peaks.
    const auto with_frames = [](std::uint64_t frames) {
        return [frames](ContentHeader& h) {
            h.source_info.frames = frames;
            h.peaks = frames / 1024 + (frames % 1024 != 0);
        };
    };
    // Several rows break the link between two fields. With 30,000 frames a block size of 1,024
    // needs 30 peaks, not 3. As PCM, 3,000 frames of two 16-bit channels need 12,000 bytes, far
    // more than the file's 26.
    const struct {
        const char* what;
        std::string entry;
    } cases[] = {
        {"2^64-1 frames", forged([](ContentHeader& h) { h.source_info.frames = ~std::uint64_t{0}; })},
        {"more than a day of audio", forged(with_frames(std::uint64_t{48000} * 86400 + 1024))},
        {"no frames", forged([](ContentHeader& h) { h.source_info.frames = 0; h.peaks = 0; })},
        {"peaks for fewer frames", forged([](ContentHeader& h) { h.source_info.frames = 30000; })},
        {"rate 0", forged([](ContentHeader& h) { h.source_info.samplerate = 0; h.sample_rate = 0; })},
        {"rate 10^9", forged([](ContentHeader& h) { h.source_info.samplerate = 1'000'000'000; h.sample_rate = 1'000'000'000; })},
        {"waveform at another rate", forged([](ContentHeader& h) { h.sample_rate = 44100; })},
        {"0 channels", forged([](ContentHeader& h) { h.source_info.channels = 0; })},
        {"65535 channels", forged([](ContentHeader& h) { h.source_info.channels = 65535; })},
        {"block size 0", forged([](ContentHeader& h) { h.block_size = 0; })},
        {"PCM frames beyond the bytes", forged([](ContentHeader& h) { h.source_info.codec = "PCM"; })},
    };
    lookup_and_store(audio_);
    const auto entry = content_entry();
    // An unchanged forgery must hit first. Otherwise the misses below could come from a mistake in
    // the forger instead of the value each case changes.
    write_file(entry, forged([](ContentHeader&) {}));
    ASSERT_TRUE(lookup(audio_)->content) << "the forger's own unchanged entry is taken";
    for (const auto& c : cases) {
        write_file(entry, c.entry);
        const auto found = lookup(audio_);
        ASSERT_TRUE(found) << c.what;
        EXPECT_FALSE(found->content) << c.what;
    }
}

TEST_F(Store, ContentEntryIsNotWrittenWhenTheFileChangedDuringTheAnalysis) {
    // The fingerprint is taken here, before the file grows. The write below is handed a
    // fingerprint that no longer describes the file, as when someone saves over the audio during
    // an analysis.
    const auto found = lookup(audio_);
    write_file(audio_, "RIFF pretend audio content, longer now");
    write_content_entry(&cache_, found->fingerprint, found->sums, audio_.string(), some_analysis(), 10);
    EXPECT_FALSE(fs::exists(content_entry()));
}

TEST_F(Store, HitsRefreshTheEntriesModificationTime) {
    lookup_and_store(audio_);
    const auto entry = content_entry();
    // Both entries are dated back to 1970 so that a refresh cannot be missed. Eviction goes by
    // modification time, so refreshing on a hit is what keeps entries in use from being deleted
    // first.
    set_mtime(entry, 1000);
    set_mtime(path_entry_file(cache_.path(), audio_.string()), 1000);
    ASSERT_TRUE(lookup(audio_)->content);
    EXPECT_GT(fs::last_write_time(entry), fs::file_time_type::clock::now() - std::chrono::minutes(1));
    EXPECT_GT(fs::last_write_time(path_entry_file(cache_.path(), audio_.string())),
              fs::file_time_type::clock::now() - std::chrono::minutes(1));
}

TEST_F(Store, FirstWriteCountsTheWholeFolderAndFailedWritesAreLogged) {
    // Not written by the cache, yet it must count: the first total is 1,000 + 200 = 1,200. The
    // second write adds its own 200.
    write_file(cache_.path() / "old", std::string(1000, 'x'));
    const std::string entry(200, 'y');
    analysis_cache_write(cache_, cache_.path() / "c-1", std::as_bytes(std::span(entry)), 1 << 20);
    EXPECT_EQ(running_total(cache_), 1200u);
    analysis_cache_write(cache_, cache_.path() / "c-2", std::as_bytes(std::span(entry)), 1 << 20);
    EXPECT_EQ(running_total(cache_), 1400u);

    test_support::RecordedLog log;
    // The parent folder does not exist, so this write has to fail. It must leave a warning with
    // the path, and the running total stays at 1,400.
    analysis_cache_write(cache_, cache_.path() / "no-such-folder" / "c-3", std::as_bytes(std::span(entry)), 1 << 20);
    EXPECT_TRUE(log->contains(core::log::Level::Warn, "Tolvane::engine::analytics::cache: analysis cache: could not write " +
                                                          (cache_.path() / "no-such-folder" / "c-3").string() + ": "));
    EXPECT_EQ(running_total(cache_), 1400u);
    for (const auto& name : names()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(Store, EvictionDeletesOldestFilesDownToThreeQuartersOfTheLimit) {
    // One reading of the clock for all files, so that their ages keep the intended order however
    // long the setup takes.
    const std::int64_t now = ::time(nullptr);
    const auto make = [&](const std::string& name, std::size_t size, std::int64_t age) {
        write_file(cache_.path() / name, std::string(size, 'z'));
        set_mtime(cache_.path() / name, now - age);
    };
    make("a", 300, 500);
    make(".tmp", 300, 400);            // not a temporary file by its name
    make("b", 300, 300);
    make("old.1-1.tmp", 300, 200);     // older than a minute: deleted
    make("young.123-4.tmp", 300, 30);  // a write in progress: spared, still counted
    make("c", 300, 20);
    const std::string entry(300, 'n');
    // Limit 800: 2100 bytes exceed it; the target is (800 / 4) × 3 = 600.
    analysis_cache_write(cache_, cache_.path() / "new", std::as_bytes(std::span(entry)), 800);
    // Oldest first, "a", ".tmp", "b" and "old.1-1.tmp" go, which leaves 900 bytes. The young
    // temporary file is skipped, then "c" goes and 600 is reached, so "new" stays.
    EXPECT_EQ(names(), (std::set<std::string>{"young.123-4.tmp", "new"}));
    EXPECT_EQ(running_total(cache_), 600u);

    // When deleting all older files is not enough, the new entry goes too.
    const std::string big(3000, 'b');
    // The folder now holds 3,600 bytes. Deleting "new" leaves 3,300, still above the target of
    // 600, so "big" follows and just the spared 300 bytes remain.
    analysis_cache_write(cache_, cache_.path() / "big", std::as_bytes(std::span(big)), 800);
    EXPECT_EQ(names(), (std::set<std::string>{"young.123-4.tmp"}));
}

TEST_F(Store, ScanCountsRegularFilesOnly) {
    write_file(cache_.path() / "file", "12345");
    fs::create_directory(cache_.path() / "folder");
    // The link points to a regular file, so following it would count the same five bytes twice.
    fs::create_symlink(cache_.path() / "file", cache_.path() / "link");
    const auto scanned = scan_cache_folder(cache_.path());
    ASSERT_EQ(scanned.size(), 1u);
    EXPECT_EQ(scanned[0].path.filename(), "file");
    EXPECT_EQ(scanned[0].size, 5u);
    set_mtime(cache_.path() / "file", 0);
    // The scan does not report times from 1970: a modification time of 0 comes out as this large
    // offset.
    EXPECT_EQ(scan_cache_folder(cache_.path())[0].modified, 116444736000000000);
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(scan_cache_folder(root_.path() / "none").empty());
}

TEST_F(Store, ConcurrentWritesAndEvictionsKeepEveryEntryWhole) {
    std::vector<std::thread> writers;
    // Four threads write to the same ten names, so replacing, evicting and reading collide. Each
    // entry is 87 bytes of text plus 16 of envelope, 103 in all; ten of them make 1,030, just over
    // the limit of 1,024, so evictions are part of the run.
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                const std::string name = "p-" + std::to_string(i % 10);
                const std::string text = "(path:\"" + std::to_string(t) + "\",fingerprint:(size:1,mtime_ns:2,ctime:(0,0),inode:0),sums:(checksum:3,hash:4))";
                const auto bytes = *encode_cache_entry(text, {});
                analysis_cache_write(cache_, cache_.path() / name, bytes, 1024);  // about 8 entries fit
                // Another thread may have evicted the entry by now, so a file that cannot be
                // opened is fine. One that opens must decode, though it may hold another thread's
                // text.
                if (const auto read = [&]() -> std::optional<std::string> {
                        std::ifstream in(cache_.path() / name, std::ios::binary);
                        if (!in) return std::nullopt;
                        return std::string((std::istreambuf_iterator<char>(in)), {});
                    }()) {
                    EXPECT_TRUE(decode_cache_entry(std::as_bytes(std::span(*read)))) << "never a partial entry";
                }
            }
        });
    }
    // The scan has to wait until every writer is done; a write still in progress could put the
    // folder over the limit for a moment.
    for (auto& writer : writers) writer.join();
    std::uint64_t on_disk = 0;
    // Summed from the files on disk, so the limit is checked independently of the store's running
    // total.
    for (const auto& entry : scan_cache_folder(cache_.path())) on_disk += entry.size;
    EXPECT_LE(on_disk, 1024u);
}

// What stands at an entry's name in place of an entry (a user's pipe, a link, a folder, a file of
// gigabytes) is passed over at once and named; the cue's analysis goes on, and the entry written
// after it takes that name back, so the next lookup hits. Only a folder cannot be replaced.
TEST_F(Store, WhatIsNoEntryIsPassedOverNamedAndReplacedByTheNextWrite) {
    const struct {
        core::testing::Hostile kind;
        const char* reason;
    } cases[] = {
        {core::testing::Hostile::Fifo, "it is a named pipe"},
        {core::testing::Hostile::LinkToDevZero, "it is a link"},
        {core::testing::Hostile::Folder, "Is a directory"},
        {core::testing::Hostile::Oversize, "it is larger than"},
    };
    const fs::path path_entry = path_entry_file(cache_.path(), audio_.string());
    for (const bool at_content : {false, true}) {
        for (const auto& c : cases) {
            const std::string what = std::string(core::testing::name_of(c.kind)) + (at_content ? " as the content entry" : " as the path entry");
            // Each case starts from an empty folder, otherwise the previous round's good entries
            // could answer the lookup.
            fs::remove_all(cache_.path());
            fs::create_directories(cache_.path());
            // With a good path entry in place, the lookup gets past it and meets the obstacle at
            // the content entry.
            if (at_content) lookup(audio_);  // the path entry is good
            const fs::path entry = at_content ? content_entry() : path_entry;
            core::testing::make_hostile(entry, c.kind, std::uint64_t{2} << 30);
            test_support::RecordedLog log;
            const auto found = core::testing::within_deadline(
                [&] { return lookup_and_store(audio_); }, entry);
            ASSERT_TRUE(found) << what << ": the lookup waited";
            // Reaching the deadline and giving no result are separate failures, so both levels of
            // the optional are checked before use.
            ASSERT_TRUE(*found) << what;
            EXPECT_FALSE((*found)->content) << what;
            EXPECT_EQ((*found)->sums, *file_checksum_and_hash(audio_)) << what;
            // The warning must name the entry's full path and the reason, so that a user can find
            // what is in the way.
            EXPECT_TRUE(log->contains(core::log::Level::Warn, "passed over " + entry.string() + ": " + c.reason)) << what;
            if (c.kind != core::testing::Hostile::Folder) {
                // symlink_status looks at the name itself. Following a link would judge its target
                // and could not show that the link was replaced.
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry))) << what << " is replaced";
                const auto again = lookup(audio_);
                EXPECT_TRUE(again && again->content) << what << ": the next lookup hits";
            }
        }
    }
}
