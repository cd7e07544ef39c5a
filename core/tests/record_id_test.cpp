/*
 * Checks that generated ids are lower-case version 4 UUID text and do not repeat, within a thread
 * or across four, and that the conversion from bytes and the text check are exact on fixed input.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "core/record_id.hpp"

namespace {
TEST(RecordId, IsLowerCaseVersion4Text) {
    for (int i = 0; i < 100; ++i) {
        const auto id = core::new_record_id();
        ASSERT_TRUE(core::is_uuid_text(id)) << id;
        // Index 14 opens the third group and holds the version; index 19 opens the fourth, where
        // the variant bits 10xx allow only 8, 9, a or b.
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        for (char c : id) EXPECT_FALSE(c >= 'A' && c <= 'Z') << id;
    }
}

TEST(RecordId, UniqueAcrossThreads) {
    std::vector<std::vector<std::string>> made(4);
    std::vector<std::thread> threads;
    for (auto& list : made) {
        // Each thread fills its own list and the outer vector keeps its size, so no lock is
        // needed; the lists are read after the joins.
        threads.emplace_back([&list] {
            for (int i = 0; i < 2'000; ++i) list.push_back(core::new_record_id());
        });
    }
    for (auto& t : threads) t.join();
    std::set<std::string> all;
    for (const auto& list : made) all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), 8'000u);
}

TEST(RecordId, BytesBecomeVersionFourTextWithOnlyTheVersionAndVariantBitsSet) {
    struct Case {
        std::uint8_t fill;
        const char* text;
    };
    // Byte 6 keeps its low four bits beside the version and byte 8 its low six beside the variant:
    // 0x5a becomes 0x4a and 0x9a.
    for (const Case& c : {Case{0x00, "00000000-0000-4000-8000-000000000000"}, Case{0xff, "ffffffff-ffff-4fff-bfff-ffffffffffff"},
                          Case{0x5a, "5a5a5a5a-5a5a-4a5a-9a5a-5a5a5a5a5a5a"}}) {
        std::array<std::uint8_t, 16> bytes{};
        bytes.fill(c.fill);
        EXPECT_EQ(core::uuid_text(bytes), c.text) << int(c.fill);
    }
}

TEST(RecordId, RandomUuidsAreVersionFourTextAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string id = core::random_uuid();
        ASSERT_TRUE(core::is_uuid_text(id)) << id;
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        for (char c : id) EXPECT_FALSE(c >= 'A' && c <= 'Z') << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(RecordId, RecognisesUuidText) {
    EXPECT_TRUE(core::is_uuid_text("3F2B8C1E-9A4D-4F6B-8C2D-1E5F7A9B0C3D"));
    EXPECT_FALSE(core::is_uuid_text(""));
    EXPECT_FALSE(core::is_uuid_text("3f2b8c1e9a4d4f6b8c2d1e5f7a9b0c3d"));
    EXPECT_FALSE(core::is_uuid_text("3f2b8c1e-9a4d-4f6b-8c2d-1e5f7a9b0c3g"));
    // The length and the digits fit, but an underscore stands where a dash must.
    EXPECT_FALSE(core::is_uuid_text("3f2b8c1e-9a4d-4f6b-8c2d_1e5f7a9b0c3d"));
}
}  // namespace
