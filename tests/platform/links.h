// Links for tests on every system: made and removed as themselves. wine makes
// no links of its own, so there they are host links, which wine shows to the
// program as a reparse point (a link to a folder) or as the target itself (a
// link to a file); and mingw's std::filesystem would delete such a link's
// target instead of the link.
#pragma once

#include <filesystem>
#include <system_error>

#include "tests/platform/windows_test_support.h"

namespace tidora::test {

// A symbolic link at `link` to the file or folder `target`.
inline bool make_link(const std::filesystem::path& target, const std::filesystem::path& link,
                      bool to_folder) {
#ifdef _WIN32
    return windows::make_link(target.native(), link.native(), to_folder);
#else
    std::error_code error;
    if (to_folder)
        std::filesystem::create_directory_symlink(target, link, error);
    else
        std::filesystem::create_symlink(target, link, error);
    return !error;
#endif
}

// Removes `path` and what is below it without going through any link.
inline void remove_without_following(const std::filesystem::path& path) {
#ifdef _WIN32
    windows::remove_tree(path.native());
#else
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
#endif
}

} // namespace tidora::test
