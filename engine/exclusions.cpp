/*
 * Decides whether a path is protected by comparing normal forms as plain text, so that doubled
 * separators, dot components and, under the Windows rules, letter case make no difference.
 * is_excluded normalises the path and the entries on each call, while ExclusionMatcher prepares
 * its entries once, as they are added, and then only compares. Both ways end in covers, which
 * needs both sides in normal form under the same style. Entries that can never match are left out
 * of the matcher and can be named to the user separately.
 */
#include "engine/exclusions.h"

#include <algorithm>

#include "core/messages.h"
#include "engine/categories.h"
#include "platform/paths.h"

namespace tidora {

namespace {

bool is_windows(PathStyle style) {
    return style == PathStyle::windows;
}

char separator_of(PathStyle style) {
    return is_windows(style) ? '\\' : '/';
}

bool is_separator(char c, PathStyle style) {
    return c == '/' || (is_windows(style) && c == '\\');
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Appends `text` lower-cased as Windows compares names. ASCII, what nearly
// every name holds, is folded here without a call to the system.
void append_folded(std::string& out, std::string_view text) {
    // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative, pass
    // as below 0x80 and miss the system's folding.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        out += platform::lower_case_invariant(text);
        return;
    }
    for (char c : text) {
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
}

void append_component(std::string& out, std::string_view name, PathStyle style) {
    if (is_windows(style)) {
        append_folded(out, name);
    } else {
        out += name;
    }
}

// Length of the drive ("C:") or share ("\\server\share") prefix, 0 if none.
std::size_t prefix_length(std::string_view path, PathStyle style) {
    if (!is_windows(style)) {
        return 0;
    }
    // Exactly two leading separators start a share; with a third there is no prefix and the path
    // is simply rooted. For \\srv\pub\x the prefix is \\srv\pub, 9 characters.
    if (path.size() >= 3 && is_separator(path[0], style) && is_separator(path[1], style) &&
        !is_separator(path[2], style)) {
        std::size_t end = 2;
        while (end < path.size() && !is_separator(path[end], style)) {
            ++end; // server
        }
        if (end == path.size()) {
            return end;
        }
        ++end;
        while (end < path.size() && !is_separator(path[end], style)) {
            ++end; // share
        }
        return end;
    }
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
        return 2;
    }
    return 0;
}

} // namespace

std::string normal_form(const std::string& path, PathStyle style) {
    const std::string_view text(path);
    const char separator = separator_of(style);
    const std::size_t prefix = prefix_length(text, style);
    // C:\x is rooted, C:x is not: it depends on the drive's current folder, so its leading ".."
    // components must survive below.
    const bool rooted = prefix < text.size() && is_separator(text[prefix], style);

    std::vector<std::string_view> components;
    std::size_t pos = prefix;
    while (pos < text.size()) {
        while (pos < text.size() && is_separator(text[pos], style)) {
            ++pos;
        }
        std::size_t end = pos;
        while (end < text.size() && !is_separator(text[end], style)) {
            ++end;
        }
        const std::string_view component = text.substr(pos, end - pos);
        pos = end;
        if (component.empty() || component == ".") {
            continue;
        }
        if (component != "..") {
            components.push_back(component);
            continue;
        }
        // "/a/b/../c" becomes "/a/c", and "../x/../.." becomes "../..", since a ".." that was kept
        // cannot be cancelled by another. Directly below a root it is dropped: "/../a" is "/a".
        // This works on the text alone and looks up no links.
        if (!components.empty() && components.back() != "..") {
            components.pop_back();
        } else if (!rooted) {
            components.push_back(component); // a relative path may climb above its start
        }
    }

    std::string result;
    result.reserve(text.size());
    for (char c : text.substr(0, prefix)) {
        result += is_separator(c, style) ? separator : c;
    }
    if (rooted) {
        result += separator;
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) {
            result += separator;
        }
        result += components[i];
    }
    // Only a relative path without a prefix can end up empty, as "a/.." and "" do.
    if (result.empty()) {
        return ".";
    }
    // Folding the assembled path covers the prefix too, so "C:/Temp" and "c:\TEMP" both give
    // "c:\temp".
    if (is_windows(style)) {
        std::string folded;
        folded.reserve(result.size());
        append_folded(folded, result);
        return folded;
    }
    return result;
}

std::string join_normal(std::string_view normal_folder, std::string_view name, PathStyle style) {
    const char separator = separator_of(style);
    std::string result;
    // "." adds nothing to the result, because normal_form never yields a leading "./": "." and "x"
    // must join to "x".
    if (normal_folder != ".") {
        result.reserve(normal_folder.size() + 1 + name.size());
        result = normal_folder;
        // A separator after a bare "c:" would move the path to the drive's root; "c:" and "x" join
        // to "c:x", as normal_form writes it.
        const bool drive_only = is_windows(style) && result.size() == 2 && result[1] == ':';
        if (!result.empty() && result.back() != separator && !drive_only) {
            result += separator;
        }
    }
    append_component(result, name, style);
    return result;
}

bool covers(std::string_view entry, std::string_view path, PathStyle style) {
    const char separator = separator_of(style);
    if (entry.empty() || path.size() < entry.size() || path.substr(0, entry.size()) != entry) {
        return false;
    }
    // The boundary test keeps "/tmp/a" from covering "/tmp/ab", whose character at index 6 is "b";
    // "/tmp/a/b" has a separator there. A root such as "/" already ends in its separator. Equal
    // lengths are tested first, so the index stays inside the path.
    return path.size() == entry.size() || entry.back() == separator ||
           path[entry.size()] == separator;
}

bool is_excluded(const std::string& path, const ExclusionList& exclusions, PathStyle style) {
    if (exclusions.empty() || path.empty()) {
        return false;
    }
    const std::string normal_path = normal_form(path, style);
    for (const std::string& entry : exclusions) {
        if (!entry.empty() && covers(normal_form(entry, style), normal_path, style)) {
            return true;
        }
    }
    return false;
}

bool is_complete_path(std::string_view path, PathStyle style) {
    if (!is_windows(style)) {
        return !path.empty() && path[0] == '/';
    }
    if (path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' &&
        is_separator(path[2], style)) {
        return true;
    }
    // \\server\share: both named; "?" and "." are the device namespaces.
    const std::size_t prefix = prefix_length(path, style);
    // A drive prefix is 2 long and a missing one 0, so only shares get past this test.
    if (prefix < 3 || !is_separator(path[0], style)) {
        return false;
    }
    const std::string_view rest = path.substr(2, prefix - 2);
    // For "\\srv\pub" rest is "srv\pub" and split is 3. "\\srv" leaves no separator in rest and
    // "\\srv\" ends with it; both lack a share name and are refused.
    const std::size_t split = rest.find_first_of(R"(/\)");
    if (split == std::string_view::npos || split + 1 == rest.size()) {
        return false;
    }
    const std::string_view server = rest.substr(0, split);
    return server != "?" && server != ".";
}

std::optional<std::string> usable_exclusion(const std::string& entry) {
    if (entry.empty()) {
        return std::nullopt;
    }
    Expansion expansion = expand_checked(entry);
    // Completeness is judged after expansion, so an entry that begins with a variable can still
    // qualify.
    if (expansion.unset_reference || !is_complete_path(expansion.path)) {
        return std::nullopt;
    }
    return std::move(expansion.path);
}

std::vector<std::string> unusable_exclusions(const ExclusionList& exclusions) {
    std::vector<std::string> unusable;
    for (const std::string& entry : exclusions) {
        // Repeats are dropped by exact spelling, so two spellings of one unusable folder are both
        // named.
        if (!entry.empty() && !usable_exclusion(entry) &&
            std::find(unusable.begin(), unusable.end(), entry) == unusable.end()) {
            unusable.push_back(entry);
        }
    }
    return unusable;
}

std::string unusable_exclusions_line(const ExclusionList& exclusions) {
    const std::vector<std::string> unusable = unusable_exclusions(exclusions);
    if (unusable.empty()) {
        return {};
    }
    std::string names;
    for (const std::string& entry : unusable) {
        names += names.empty() ? "\"" : ", \"";
        names += entry;
        names += '"';
    }
    return t("log_exclusions_unusable", {{"paths", names}});
}

ExclusionMatcher::ExclusionMatcher(const ExclusionList& exclusions) {
    entries_.reserve(exclusions.size());
    for (const std::string& entry : exclusions) {
        // One that can never match is left out here and named by the run
        // that starts the walk, once rather than once per folder.
        const std::optional<std::string> usable = usable_exclusion(entry);
        if (!usable) {
            continue;
        }
        // The long name must be found before normalising, which changes only text: a short name
        // would otherwise differ from the long one the walks use.
        add(normal_form(platform::long_path_name(*usable)));
        // The walks compare where a folder really is besides its name, so an
        // exclusion spelt through a link to the temporary folder (or any link
        // on its way) keeps what it names. Once per walk, never per file.
        if (const std::optional<std::string> real = platform::real_path(*usable)) {
            add(normal_form(*real));
        }
    }
}

void ExclusionMatcher::protect(const std::string& folder) {
    if (!is_complete_path(folder)) {
        return;
    }
    add(normal_form(platform::long_path_name(folder)));
    // The real path is added beside the written one, not instead of it, since a walk may meet the
    // folder under either name. If it cannot be resolved, the written form still protects.
    if (const std::optional<std::string> real = platform::real_path(folder)) {
        add(normal_form(*real));
    }
}

void ExclusionMatcher::add(std::string normal) {
    // Without links on its way, a path often has the same normal form as its real path; dropping
    // the repeat spares later matches a comparison.
    if (std::find(entries_.begin(), entries_.end(), normal) == entries_.end()) {
        entries_.push_back(std::move(normal));
    }
}

bool ExclusionMatcher::matches(const std::string& path) const {
    if (entries_.empty() || path.empty()) {
        return false;
    }
    return matches_normal(normal_form(path));
}

bool ExclusionMatcher::matches_normal(std::string_view normal_path) const {
    for (const std::string& entry : entries_) {
        if (covers(entry, normal_path)) {
            return true;
        }
    }
    return false;
}

} // namespace tidora
