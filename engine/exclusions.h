// The exclusion rule shared by measuring and deleting.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_kind.h"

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

// Whether `path` names the same place wherever the program is started: under
// the POSIX rule it begins at "/", under the Windows rule at a drive's root
// (C:\ or C:/) or at a share (\\server\share). "C:x", "\x" and the device
// forms \\?\ and \\.\ are not complete.
bool is_complete_path(std::string_view path, PathStyle style = NATIVE_PATH_STYLE);

// The exclusion `entry` as the walks compare it, expanded as a category's
// folder is ("~" and environment references); nothing when it can never
// match: the walks compare complete paths only, so a relative entry would
// protect nothing, and a reference to a variable that is not set names no
// folder at all. An empty entry gives nothing too.
std::optional<std::string> usable_exclusion(const std::string& entry);

// The non-empty entries of `exclusions` that can never match, each once, in
// their order.
std::vector<std::string> unusable_exclusions(const ExclusionList& exclusions);

// The one "warn" line in the current language that names those entries,
// said at the start of each scan and clean so that the user learns why they
// keep nothing; empty when every entry can match.
std::string unusable_exclusions_line(const ExclusionList& exclusions);

// The list normalised once, for walks that test many paths against it.
// Unlike is_excluded, it expands each entry and passes over those that can
// never match (usable_exclusion); it gives existing entries their long names
// (Windows), as the walks do with the folder they start from; and an entry
// that reaches its place through a link or junction protects where it really
// leads as well, as a folder chooser may well return the link's name.
class ExclusionMatcher {
public:
    explicit ExclusionMatcher(const ExclusionList& exclusions);
    // Keeps `folder` too, a place that the system names rather than the user:
    // taken as written, not expanded, and only when it is a complete path;
    // like an entry, by its long name and where it really leads.
    void protect(const std::string& folder);
    bool empty() const { return entries_.empty(); }
    bool matches(const std::string& path) const;
    // The same test for a path that is already in normal form.
    bool matches_normal(std::string_view normal_path) const;
    const std::vector<std::string>& entries() const { return entries_; }

private:
    void add(std::string normal);

    std::vector<std::string> entries_; // normal forms, each once
};

} // namespace tidora
