// The kernel's list of mounts, as the walks' protected places read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace tidora {
namespace {

TEST(MountPoints, TheFifthFieldOfEachLineWithTheKernelsEscapesUndone) {
    const std::string mountinfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/max/USB\\040Stick rw,nosuid shared:20 - vfat /dev/sdb1 rw\n"
        "41 22 0:5 /sub /mnt/tab\\011and\\134slash rw - tmpfs none rw\n"
        "broken line\n"
        "\n"
        "42 22 0:6 / relative rw - tmpfs none rw";
    EXPECT_EQ(platform::mount_points_in(mountinfo),
              (std::vector<std::string>{"/", "/media/max/USB Stick", "/mnt/tab\tand\\slash"}));
}

// The free space of a folder's drive is what the standard library finds for
// it too, taken twice to allow for other writers in between; a folder that
// is not there has none.
TEST(FreeDiskBytes, IsTheDrivesSpaceForThisUserAndNothingForAMissingFolder) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    for (int attempt = 0;; ++attempt) {
        const std::uintmax_t before = std::filesystem::space(folder).available;
        const std::optional<std::uint64_t> free =
            platform::free_disk_bytes(platform::path_to_utf8(folder));
        const std::uintmax_t after = std::filesystem::space(folder).available;
        ASSERT_TRUE(free.has_value());
        if (*free == before || *free == after || attempt == 20) {
            EXPECT_TRUE(*free == before || *free == after) << *free << " " << before;
            break;
        }
    }
    EXPECT_EQ(
        platform::free_disk_bytes(platform::path_to_utf8(folder / "tidora-no-such-folder" / "x")),
        std::nullopt);
    EXPECT_EQ(platform::free_disk_bytes(""), std::nullopt);
}

#ifdef __linux__
TEST(MountPoints, ThisSystemListsItsRoot) {
    const std::vector<std::string> points = platform::mount_points();
    EXPECT_NE(std::find(points.begin(), points.end(), "/"), points.end());
}
#endif

} // namespace
} // namespace tidora
