// Archives past 4 GiB without writing 4 GiB: the sources are sparse files and the archive goes
// to a sink that seeks over blocks of zeros, so only headers and the sources' few non-zero bytes
// reach the disk. unzip then reads and checks every byte.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/export/export_archive.hpp"
#include "export/export_fixture.hpp"

namespace {

using namespace export_test;
using namespace tolvane::engine::exporting;

// Appends move the file position, by a write or by a seek, while patches use pwrite, which leaves
// the position alone. Appending can therefore go on at the end after an earlier header has been
// patched. Since the file starts empty, ranges that were seeked over read back as zeros.
class SparseSink final : public ZipSink {
public:
    explicit SparseSink(int fd) : fd_(fd) {}
    std::error_code append(std::span<const std::byte> bytes) override {
        static const std::vector<std::byte> zero_block(1 << 20);
        bool zeros = true;
        // Compares in steps of up to 1 MiB and stops at the first block that is not all zeros. An
        // append of 2.5 MiB takes two full steps and one half step. An empty append counts as
        // zeros and seeks by 0.
        for (std::size_t at = 0; zeros && at < bytes.size(); at += zero_block.size()) {
            const std::size_t n = std::min(zero_block.size(), bytes.size() - at);
            zeros = std::memcmp(bytes.data() + at, zero_block.data(), n) == 0;
        }
        if (zeros) {
            if (::lseek(fd_, static_cast<off_t>(bytes.size()), SEEK_CUR) < 0) return {errno, std::generic_category()};
        } else if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            return {errno, std::generic_category()};
        }
        // Skipped and written bytes count alike, because this is the archive's logical length.
        size_ += bytes.size();
        return {};
    }
    std::error_code patch(std::uint64_t offset, std::span<const std::byte> bytes) override {
        if (::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(bytes.size()))
            return {errno, std::generic_category()};
        return {};
    }
    // A seek past the end leaves the file short until something is written there.
    bool close() { return ::ftruncate(fd_, static_cast<off_t>(size_)) == 0 && ::close(fd_) == 0; }

private:
    // Handed over by the caller and closed in close().
    int fd_;
    // Used by close() to set the final file length, which matters when the last append was a seek.
    std::uint64_t size_ = 0;
};

// Makes a file of the given size that is all hole except for two copies of a five-byte mark, one
// at offset 12345 and one in the last five bytes. The mark at the end shows whether the data was
// carried through to its final byte, and the seed makes the files differ.
fs::path sparse_file(const Scratch& s, const std::string& name, std::uint64_t size, unsigned seed) {
    const fs::path p = s / name;
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    const std::string mark = content(5, seed);
    EXPECT_EQ(::pwrite(fd, mark.data(), mark.size(), static_cast<off_t>(size - mark.size())), 5);
    EXPECT_EQ(::pwrite(fd, mark.data(), mark.size(), 12345), 5);
    ::close(fd);
    return p;
}

// Reads the start of a ZIP local header: a signature beginning with P, then at bytes 4 and 5 the
// version needed to extract, low byte first. The check for P catches an offset that does not land
// on a header.
std::uint16_t version_needed_at(const fs::path& archive, std::uint64_t offset) {
    const int fd = ::open(archive.c_str(), O_RDONLY);
    unsigned char b[6] = {};
    EXPECT_EQ(::pread(fd, b, 6, static_cast<off_t>(offset)), 6);
    ::close(fd);
    EXPECT_EQ(b[0], 'P');
    return static_cast<std::uint16_t>(b[4] | (b[5] << 8));
}

TEST(ExportZip64, EntriesAtTheLimitAndOffsetsPast4GiB) {
    Scratch s;
    // ZIP's 32-bit size fields reserve 4,294,967,295 as the marker for a ZIP64 value, so a file of
    // exactly that size already needs ZIP64, while one byte less still fits.
    const std::uint64_t below = 4'294'967'294u, at = 4'294'967'295u;
    project::Project p;
    // The first file pushes the second entry's header past 4 GiB, and the small last file starts
    // past 8 GiB, so their offsets need 64 bits too.
    p.cues.push_back(cue_of("1", {audio_track("a", sparse_file(s, "below.wav", below, 1).string()),
                                  audio_track("b", sparse_file(s, "at.wav", at, 2).string()),
                                  audio_track("c", s.file("tail.wav", content(1000, 3)).string())}));
    const auto package = prepare_project_package(p, "Big");

    const fs::path archive = s / "Big.zip";
    SparseSink sink(::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    StoredZipWriter zip(sink);
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> done{0}, total{0};
    auto result = write_archive_entries(zip, package, "Big", {cancel, done, total});
    ASSERT_EQ(result.kind, ArchiveResult::Kind::Completed) << result.message;
    // The sink must be closed before the archive is read, because closing sets its final length.
    ASSERT_TRUE(sink.close());

    // The project comes first and is stored uncompressed, so its entry takes 30 bytes of fixed
    // header, the 13 characters of its name, and the text.
    const std::uint64_t first_audio = 30 + std::string("Big.tvproject").size() + package.project_text.size();
    EXPECT_EQ(version_needed_at(archive, first_audio), 20) << "4,294,967,294 bytes need no ZIP64";
    // The same sum for the next entry. It works out only if the first audio header carries no
    // extra field, which also shows that no ZIP64 data was added there.
    const std::uint64_t second_audio = first_audio + 30 + package.files[0].entry_name.size() + below;
    EXPECT_EQ(version_needed_at(archive, second_audio), 45) << "4,294,967,295 bytes do";

    // unzip -t reads every entry and checks its CRC, and 2>&1 brings its error output into the
    // failure message.
    const std::string test = run_command("LC_ALL=C.UTF-8 unzip -t " + shell_quote(archive.string()) + " 2>&1");
    EXPECT_NE(test.find("No errors detected in compressed data"), std::string::npos) << test;
    const std::string listing = run_command("LC_ALL=C.UTF-8 unzip -l " + shell_quote(archive.string()) + " 2>&1");
    // The listing must show the real size of the second file, taken from the 64-bit field.
    EXPECT_NE(listing.find("4294967295"), std::string::npos) << listing;
}

}  // namespace
