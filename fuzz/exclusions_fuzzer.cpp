// The exclusion rule under both path rules.
//
// Any text: the normal form is a fixed point, joining a name to a folder's
// normal form equals normalising the joined text, an entry protects itself,
// is_excluded and covers on normal forms agree, and ExclusionMatcher agrees
// with them on an entry it can use (expanded, and adding only its real
// location) while an entry it cannot use protects nothing.
//
// Two spellings of one path, built from the same components with other
// separators, runs of them, "." and "x/.." steps, a trailing separator and,
// under the Windows rule, other letter case: the rule must treat them alike.
// Under the POSIX rule another letter case must make them differ.
//
// Besides, the spelling check of category folders and the reader of the
// kernel's list of mounts take any text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "engine/exclusions.h"
#include "engine/start_folder.h"
#include "platform/paths.h"
#include "platform/system_kind.h"

namespace {

using tidora::PathStyle;

// The text with every byte outside printable ASCII as \xNN.
std::string visible(const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        shown += escaped;
    }
    return shown;
}

[[noreturn]] void fail(const char* what, const std::string& a, const std::string& b = {}) {
    std::fprintf(stderr, "exclusion rule: %s\n  [%s]\n  [%s]\n", what, visible(a).c_str(),
                 visible(b).c_str());
    std::abort();
}

bool is_separator(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::windows && c == '\\');
}

char flip_case(char c) {
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c - 'A' + 'a');
    return c;
}

// The walks' matcher against the textual rule: an entry that can never match
// protects nothing; a usable one protects what its expanded text names, and
// beyond that only what its real location names.
void check_matcher(const std::string& path, const std::string& entry) {
    const bool matched = tidora::ExclusionMatcher({entry}).matches(path);
    const std::optional<std::string> usable = tidora::usable_exclusion(entry);
    if (!usable) {
        if (matched)
            fail("an exclusion that can never match protects a path", path, entry);
        return;
    }
    if (!tidora::is_complete_path(*usable))
        fail("a usable exclusion is not a complete path", entry, *usable);
    const bool named = tidora::is_excluded(path, {*usable});
    if (named && !matched)
        fail("ExclusionMatcher misses what its entry names", path, entry);
    if (matched && !named) {
        const std::optional<std::string> real = tidora::platform::real_path(*usable);
        if (!real || !tidora::is_excluded(path, {*real}))
            fail("ExclusionMatcher protects what its entry does not name", path, entry);
    }
}

void check_any_text(FuzzedDataProvider& provider, PathStyle style) {
    const std::string path = provider.ConsumeRandomLengthString(64);
    const std::string entry = provider.ConsumeRandomLengthString(64);
    const std::string name = provider.ConsumeRandomLengthString(16);
    const char separator = style == PathStyle::windows ? '\\' : '/';

    const std::string normal = tidora::normal_form(path, style);
    // Under the Windows rule "x/../C:y" collapses into "c:y", which then reads
    // as a drive. A ':' in a name is refused by Windows, so such a path names
    // nothing that can exist; the fixed point holds for every other path.
    const auto starts_with_drive = [](const std::string& text) {
        return text.size() >= 2 && text[1] == ':' &&
               ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
    };
    const bool stray_colon =
        style == PathStyle::windows && starts_with_drive(normal) && !starts_with_drive(path);
    if (!stray_colon && tidora::normal_form(normal, style) != normal)
        fail("the normal form changes when normalised again", path, normal);

    if (!path.empty() && !entry.empty()) {
        const bool excluded = tidora::is_excluded(path, {entry}, style);
        const bool covered = tidora::covers(tidora::normal_form(entry, style), normal, style);
        if (excluded != covered)
            fail("is_excluded and covers disagree", path, entry);
        if (style == tidora::NATIVE_PATH_STYLE)
            check_matcher(path, entry);
    }
    if (!path.empty() && !tidora::is_excluded(path, {path}, style))
        fail("an entry does not protect itself", path);

    // A name as a folder listing gives it: one component, and under the
    // Windows rule without ':', which no file name there may hold.
    bool single_component = !name.empty() && name != "." && name != "..";
    for (char c : name)
        single_component = single_component && !is_separator(c, style) &&
                           !(style == PathStyle::windows && c == ':');
    if (!single_component || stray_colon)
        return;
    const bool drive_only = style == PathStyle::windows && normal.size() == 2 && normal[1] == ':';
    std::string joined;
    if (normal == ".")
        joined = name;
    else if (normal.back() == separator || drive_only)
        joined = normal + name;
    else
        joined = normal + separator + name;
    if (tidora::join_normal(normal, name, style) != tidora::normal_form(joined, style))
        fail("join_normal differs from the normal form of the joined text", joined);
}

struct Spellings {
    std::string plain;  // the components joined by single separators
    std::string varied; // the same path spelt otherwise
    bool case_changed = false;
    bool has_components = false;
};

Spellings two_spellings(FuzzedDataProvider& provider, PathStyle style) {
    const bool windows = style == PathStyle::windows;
    static const char* const POSIX_PREFIXES[] = {"", "/"};
    static const char* const WINDOWS_PREFIXES[] = {"", "/", "C:/", "C:", "//Server/Share/"};
    const std::string prefix = windows
                                   ? WINDOWS_PREFIXES[provider.ConsumeIntegralInRange<int>(0, 4)]
                                   : POSIX_PREFIXES[provider.ConsumeIntegralInRange<int>(0, 1)];

    Spellings result;
    result.plain = prefix;
    for (char c : prefix) {
        if (c == '/' && windows && provider.ConsumeBool())
            c = '\\';
        if (windows && provider.ConsumeBool())
            c = flip_case(c);
        result.varied += c;
    }

    const int count = provider.ConsumeIntegralInRange<int>(0, 6);
    for (int i = 0; i < count; ++i) {
        // No ':' under the Windows rule: a first component "C:" would make
        // a relative path a drive, which no other spelling may change.
        std::string component;
        for (char c : provider.ConsumeRandomLengthString(10)) {
            if (!is_separator(c, style) && c != '\0' && !(windows && c == ':'))
                component += c;
        }
        if (component.empty() || component == "." || component == "..")
            continue;
        if (result.has_components) {
            result.plain += '/';
            const int run = provider.ConsumeIntegralInRange<int>(1, 3);
            for (int j = 0; j < run; ++j)
                result.varied += windows && provider.ConsumeBool() ? '\\' : '/';
        }
        // Steps that lead nowhere: "./" and "zz/../".
        const int step = provider.ConsumeIntegralInRange<int>(0, 2);
        if (step == 1)
            result.varied += "./";
        if (step == 2)
            result.varied += "zz/../";
        for (char c : component) {
            const char varied = provider.ConsumeBool() ? flip_case(c) : c;
            result.case_changed = result.case_changed || varied != c;
            result.varied += varied;
        }
        result.plain += component;
        result.has_components = true;
    }
    if (result.has_components && provider.ConsumeBool())
        result.varied += windows ? '\\' : '/';
    return result;
}

void check_spellings(FuzzedDataProvider& provider, PathStyle style) {
    const Spellings path = two_spellings(provider, style);
    if (path.plain.empty())
        return;
    const std::string plain = tidora::normal_form(path.plain, style);
    const std::string varied = tidora::normal_form(path.varied, style);
    const bool alike = style == PathStyle::windows || !path.case_changed;
    if ((plain == varied) != alike)
        fail(alike ? "two spellings of one path differ" : "letter case is ignored", path.plain,
             path.varied);
    if (tidora::is_excluded(path.varied, {path.plain}, style) != alike ||
        tidora::is_excluded(path.plain, {path.varied}, style) != alike)
        fail("matching is not symmetric", path.plain, path.varied);

    const std::string child = path.varied + "/Child.txt";
    if (tidora::is_excluded(child, {path.plain}, style) != alike)
        fail("what lies beneath an entry is not protected", path.plain, child);
    if (path.has_components) {
        const std::string sibling = path.plain + "x";
        if (tidora::is_excluded(sibling, {path.plain}, style))
            fail("a name that only begins like an entry is protected", path.plain, sibling);
    }
}

} // namespace

// The spelling check a category folder passes before anything is opened:
// any text gets an answer, and on this system's rule only a path from the
// root passes. The kernel's list of mounts is read without fault whatever it
// holds, and each mount point it gives is a path from the root.
void check_folder_spelling(FuzzedDataProvider& provider) {
    const bool elevated = provider.ConsumeBool();
    const std::string text = provider.ConsumeRandomLengthString(256);
    const std::string key = tidora::spelling_refusal_key(text, elevated);
    if (!tidora::platform::IS_WINDOWS && key.empty() != (!text.empty() && text[0] == '/'))
        fail("a folder passes the spelling check exactly when it is absolute", text, key);
    for (const std::string& point : tidora::platform::mount_points_in(text)) {
        if (point.empty() || point[0] != '/')
            fail("a mount point is a path from the root", text, point);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const PathStyle style = provider.ConsumeBool() ? PathStyle::windows : PathStyle::posix;
    switch (provider.ConsumeIntegralInRange(0, 2)) {
    case 0:
        check_spellings(provider, style);
        break;
    case 1:
        check_any_text(provider, style);
        break;
    default:
        check_folder_spelling(provider);
        break;
    }
    return 0;
}
