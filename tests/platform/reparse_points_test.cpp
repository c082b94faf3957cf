// The rule that tells links, cloud files and plain files apart by their
// Windows attributes and reparse tag; pure, so it is checked on every system.
#include "platform/reparse_points.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tidora::platform {
namespace {

constexpr std::uint32_t REPARSE = ATTRIBUTE_REPARSE_POINT;
constexpr std::uint32_t FOLDER = ATTRIBUTE_DIRECTORY;
constexpr std::uint32_t DEDUP = 0x80000013;         // IO_REPARSE_TAG_DEDUP
constexpr std::uint32_t WOF = 0x80000017;           // IO_REPARSE_TAG_WOF (compressed system files)
constexpr std::uint32_t APP_EXEC_LINK = 0x8000001B; // IO_REPARSE_TAG_APPEXECLINK
constexpr std::uint32_t THIRD_PARTY = 0x00001234;   // a filter of another vendor

TEST(ReparsePointsTest, OnlyRealLinksAreLinksAndCloudFilesAreNeverTouched) {
    struct Case {
        const char* what;
        std::uint32_t tag;
        std::uint32_t attributes;
        bool is_directory;
        ReparseClass expected;
    };
    const Case cases[] = {
        {"plain file", 0, 0x20, false, ReparseClass::ordinary},
        {"plain folder", 0, FOLDER, true, ReparseClass::ordinary},
        {"junction", REPARSE_TAG_MOUNT_POINT, REPARSE | FOLDER, true, ReparseClass::link},
        {"folder symlink", REPARSE_TAG_SYMLINK, REPARSE | FOLDER, true, ReparseClass::link},
        {"file symlink", REPARSE_TAG_SYMLINK, REPARSE, false, ReparseClass::link},
        {"WSL link", REPARSE_TAG_LX_SYMLINK, REPARSE, false, ReparseClass::link},
        {"cloud file", REPARSE_TAG_CLOUD, REPARSE, false, ReparseClass::placeholder},
        {"cloud folder", REPARSE_TAG_CLOUD, REPARSE | FOLDER, true, ReparseClass::placeholder},
        {"OneDrive file (CLOUD_3)", 0x9000301A, REPARSE, false, ReparseClass::placeholder},
        {"cloud folder (CLOUD_F)", 0x9000F01A, REPARSE | FOLDER, true, ReparseClass::placeholder},
        {"ProjFS file", REPARSE_TAG_PROJFS, REPARSE, false, ReparseClass::placeholder},
        {"Windows 8.1 OneDrive", REPARSE_TAG_FILE_PLACEHOLDER, REPARSE, false,
         ReparseClass::placeholder},
        {"offline HSM file", REPARSE_TAG_HSM, REPARSE, false, ReparseClass::placeholder},
        {"Azure File Sync", REPARSE_TAG_STORAGE_SYNC, REPARSE, false, ReparseClass::placeholder},
        // The attributes say the content is elsewhere, whatever the tag.
        {"recall on open, no tag", 0, ATTRIBUTE_RECALL_ON_OPEN, false, ReparseClass::placeholder},
        {"recall on data access, dedup", DEDUP, REPARSE | ATTRIBUTE_RECALL_ON_DATA_ACCESS, false,
         ReparseClass::placeholder},
        {"offline folder", 0, FOLDER | ATTRIBUTE_OFFLINE, true, ReparseClass::placeholder},
        {"link marked recall on open", REPARSE_TAG_SYMLINK, REPARSE | ATTRIBUTE_RECALL_ON_OPEN,
         false, ReparseClass::placeholder},
        // A file of another tag is a file of this disk.
        {"deduplicated file", DEDUP, REPARSE, false, ReparseClass::ordinary},
        {"compressed system file", WOF, REPARSE, false, ReparseClass::ordinary},
        {"app execution alias", APP_EXEC_LINK, REPARSE, false, ReparseClass::ordinary},
        {"other vendor's file", THIRD_PARTY, REPARSE, false, ReparseClass::ordinary},
        // A folder of another tag is never entered nor removed.
        {"other vendor's folder", THIRD_PARTY, REPARSE | FOLDER, true, ReparseClass::special},
        {"deduplicated folder tag", DEDUP, REPARSE | FOLDER, true, ReparseClass::special},
        {"AF_UNIX socket", REPARSE_TAG_AF_UNIX, REPARSE, false, ReparseClass::special},
        // A tag without the attribute is no reparse point at all.
        {"cloud tag without attribute", REPARSE_TAG_CLOUD, 0x20, false, ReparseClass::ordinary},
        {"tag without attribute", REPARSE_TAG_SYMLINK, FOLDER, true, ReparseClass::ordinary},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_reparse(c.tag, c.attributes, c.is_directory), c.expected) << c.what;
    }
}

TEST(ReparsePointsTest, AllSixteenCloudTagsAreCloudTagsAndTheirNeighboursAreNot) {
    for (std::uint32_t variant = 0; variant < 16; ++variant) {
        EXPECT_TRUE(is_cloud_files_tag(REPARSE_TAG_CLOUD | (variant << 12))) << variant;
    }
    EXPECT_FALSE(is_cloud_files_tag(0x9000001B));
    EXPECT_FALSE(is_cloud_files_tag(0x8000001A));
    EXPECT_FALSE(is_cloud_files_tag(0x9001001A));
}

} // namespace
} // namespace tidora::platform
