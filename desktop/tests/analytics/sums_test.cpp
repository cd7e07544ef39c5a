// Content sums against the reference tools, fingerprints, and the keyed hash of entry names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <zlib.h>

#include <fstream>
#include <random>
#include <vector>

#include "engine/analytics/siphash.hpp"
#include "engine/tracks/file_sums.hpp"
#include "signals.hpp"

using namespace tolvane::engine;
using analytics_test::TempFolder;
namespace fs = std::filesystem;

namespace {

// The generator's sequence is fixed by the seed, so a failing size can be repeated with the same
// bytes.
std::string bytes_of(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(random());
    return out;
}

// Gives 0 when the mark is absent, for instance because the tool did not run, so the comparison
// fails instead of the parser throwing. Searching from the end skips any such mark within the
// path.
std::uint64_t xxhsum_h3(const fs::path& path) {
    // xxhash 0.8.1 prints "XXH3 (file) = <16 hex digits>" for -H3.
    const auto out = analytics_test::command_output("xxhsum -H3 '" + path.string() + "'");
    const auto at = out.rfind(" = ");
    return at == std::string::npos ? 0 : std::stoull(out.substr(at + 3, 16), nullptr, 16);
}

}  // namespace

TEST(Sums, AgreeWithZlibAndXxhsum) {
    TempFolder folder("sums");
    // Empty, one byte, exactly 1 MiB, three bytes more and 3 MiB: a reader working in power-of-two
    // blocks meets both a full last block and a short tail.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1} << 20, (std::size_t{1} << 20) + 3, std::size_t{3} << 20}) {
        const auto path = folder.path() / ("f" + std::to_string(size));
        const auto content = bytes_of(size, static_cast<unsigned>(size));
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read back.
        std::ofstream(path, std::ios::binary) << content;
        const auto sums = file_checksum_and_hash(path);
        ASSERT_TRUE(sums) << size;
        EXPECT_EQ(sums->checksum, ::crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()))) << size;
        EXPECT_EQ(sums->hash, xxhsum_h3(path)) << size;
    }
    const auto empty = file_checksum_and_hash(folder.path() / "f0");
    EXPECT_EQ(empty->checksum, 0u);
    // A fixed value, so this check holds independently of the command-line tool.
    EXPECT_EQ(empty->hash, 0x2d06800538d394c2u) << "the published XXH3-64 of empty input";
}

TEST(Sums, UnreadableFilesFailWithTheSystemsError) {
    TempFolder folder("sums-fail");
    EXPECT_EQ(file_checksum_and_hash(folder.path() / "missing").error(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(file_checksum_and_hash(folder.path()).error(), std::errc::is_a_directory);
}

TEST(Sums, FingerprintFollowsSizeTimeAndIdentity) {
    TempFolder folder("fingerprint");
    const auto path = folder.path() / "a.wav";
    std::ofstream(path) << "1234";
    // The first entry leaves the access time alone; the second sets the modification time, with
    // nanoseconds to show that they are kept.
    const timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const auto first = file_fingerprint(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, 4u);
    EXPECT_EQ(first->mtime_ns, 1'600'000'000'123'456'789u);
    EXPECT_NE(first->inode, 0u);

    // Replaced in place by a file of the same size and time: another identity.
    const auto other = folder.path() / "b.wav";
    // Both files exist at once, so their inodes must differ. Deleting the first and creating it
    // again could reuse its inode and hide the change of identity.
    std::ofstream(other) << "5678";
    ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
    fs::rename(other, path);
    const auto replaced = file_fingerprint(path);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->mtime_ns, first->mtime_ns);
    EXPECT_NE(*replaced, *first);

    // A link has an inode of its own, so equality shows that the target is examined. This must
    // come before the time is changed below, since the earlier fingerprint holds the old time.
    fs::create_symlink(path, folder.path() / "link.wav");
    EXPECT_EQ(file_fingerprint(folder.path() / "link.wav"), replaced) << "links are followed";
    const timespec before_1970[2] = {{0, UTIME_OMIT}, {-1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), before_1970, 0), 0);
    // A modification time before 1970 gives no fingerprint at all, just as a missing file does.
    EXPECT_FALSE(file_fingerprint(path));
    EXPECT_FALSE(file_fingerprint(folder.path() / "missing"));
}

TEST(SipHash, PublishedTwoFourVectorsAndTheEntryNameVariant) {
    // The reference vectors: key 00 01 … 0f, messages 00 01 … (n − 1).
    analytics::SipKey key{};
    for (std::uint8_t i = 0; i < 16; ++i) key[i] = i;
    std::vector<std::byte> message;
    for (std::uint8_t i = 0; i < 16; ++i) message.push_back(std::byte{i});
    // SipHash takes 8-byte words and puts the remaining bytes in a last word with the length.
    // Lengths 0 and 7 have only that last word, 8 has one full word and an empty tail, 15 a full
    // word and the longest tail.
    const std::pair<std::size_t, std::uint64_t> vectors[] = {
        {0, 0x726fdb47dd0e0e31u}, {1, 0x74f839c593dc67fdu}, {7, 0xab0200f58b01d137u},
        {8, 0x93f5f5799a932462u}, {15, 0xa129ca6149be45e5u},
    };
    for (const auto& [length, expected] : vectors) {
        EXPECT_EQ(analytics::siphash(std::span(message).first(length), key, 2, 4), expected) << length;
    }
    // The last two arguments are the rounds per word and the final rounds; a hash that ignored
    // them would give equal values here.
    EXPECT_NE(analytics::siphash(std::span(message).first(8), key, 1, 3), analytics::siphash(std::span(message).first(8), key, 2, 4));
}
