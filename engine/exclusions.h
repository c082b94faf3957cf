// The exclusion rule shared by measuring and deleting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tidora {

using ExclusionList = std::vector<std::string>;

// The path rules a normal form follows. The program uses the running system's;
// the other can be chosen so that tests try both rules on every system.
//   posix:   "/" separates, case is kept.
//   windows: "/" and "\" separate, drive and share prefixes, case folded.
enum class PathStyle { posix, windows };
inline constexpr PathStyle NATIVE_PATH_STYLE =
    platform::IS_WINDOWS ? PathStyle::windows : PathStyle::posix;

// The path's comparison form: lexically normalised, then lower-cased under
// the Windows rules.
std::string normal_form(const std::string& path, PathStyle style = NATIVE_PATH_STYLE);

// The normal form of `normal_folder` joined with the single component `name`,
// without normalising the whole path again: `normal_folder` must already be
// in normal form and `name` must hold no separator.
std::string join_normal(std::string_view normal_folder, std::string_view name,
                        PathStyle style = NATIVE_PATH_STYLE);

// Whether the normal form `entry` protects the normal form `path`: equal, or
// `path` lies beneath it at a component boundary.
bool covers(std::string_view entry, std::string_view path, PathStyle style = NATIVE_PATH_STYLE);

// True when `path` equals an entry of `exclusions` or lies beneath one.
bool is_excluded(const std::string& path, const ExclusionList& exclusions,
                 PathStyle style = NATIVE_PATH_STYLE);

// The list normalised once, for walks that test many paths against it.
// Unlike is_excluded, it first gives existing entries their long names
// (Windows), as the walks do with the folder they start from.
class ExclusionMatcher {
public:
    explicit ExclusionMatcher(const ExclusionList& exclusions);
    bool empty() const { return entries_.empty(); }
    bool matches(const std::string& path) const;
    // The same test for a path that is already in normal form.
    bool matches_normal(std::string_view normal_path) const;
    const std::vector<std::string>& entries() const { return entries_; }

private:
    std::vector<std::string> entries_; // normal forms, empty entries dropped
};

} // namespace tidora
