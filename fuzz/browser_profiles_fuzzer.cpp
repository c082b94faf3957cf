// The readers of the browsers' lists of profiles, Chromium's Local State and
// Firefox's profiles.ini, on any text: no fault, a list that cannot be used
// names no profile, and every profile named stays where it is joined (a
// relative one has no "..", no drive and no root; Chromium's is one
// component) and has a name of valid UTF-8.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/visible_text.h"
#include "engine/browsers.h"
#include "engine/exclusions.h"
#include "platform/system_kind.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "browser profiles: %s [%s]\n", what, tidora::visible_name(text).c_str());
    std::abort();
}

// Whether a component of `path`, between the system's separators, is "..".
// Elsewhere than on Windows a backslash is a letter of a name: "a\..\b" is
// one folder's name there, which steps nowhere.
bool steps_out(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !tidora::platform::is_path_separator(path[end]))
            ++end;
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

void check(const tidora::ProfileList& list, bool single_component) {
    if (!list.usable && !list.profiles.empty())
        fail("an unusable list names profiles", list.profiles.front().path);
    for (const tidora::BrowserProfile& profile : list.profiles) {
        if (!tidora::is_valid_utf8(profile.name))
            fail("a profile's name is no valid UTF-8", profile.name);
        if (profile.path.empty() || steps_out(profile.path))
            fail("a profile steps out of its folder", profile.path);
        if (profile.relative) {
            if (profile.path.find(':') != std::string::npos || profile.path.front() == '/' ||
                profile.path.front() == '\\')
                fail("a relative profile is not relative", profile.path);
            if (single_component && profile.path.find_first_of("/\\") != std::string::npos)
                fail("a Chromium profile is more than one folder", profile.path);
        } else if (!tidora::is_complete_path(profile.path)) {
            fail("an absolute profile is no complete path", profile.path);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tidora::ProfileList chromium = tidora::read_chromium_profiles(text);
    check(chromium, true);
    for (const tidora::BrowserProfile& profile : chromium.profiles) {
        if (!profile.relative)
            fail("a Chromium profile is absolute", profile.path);
    }
    check(tidora::read_firefox_profiles(text), false);
    return 0;
}
