// The kernel's list of mounts, as the walks' protected places read it.
#include <gtest/gtest.h>

#include <algorithm>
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

#ifdef __linux__
TEST(MountPoints, ThisSystemListsItsRoot) {
    const std::vector<std::string> points = platform::mount_points();
    EXPECT_NE(std::find(points.begin(), points.end(), "/"), points.end());
}
#endif

} // namespace
} // namespace tidora
