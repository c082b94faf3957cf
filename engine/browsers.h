// The browsers' disk caches: Chrome, Edge, Brave, Vivaldi and Chromium (each
// channel with a data folder of its own) and Firefox, for every profile that
// the browser's own files list (Chromium's "Local State", Firefox's
// profiles.ini), never for folders found by a wildcard. Only the folders that
// hold caches are named; cookies, history, passwords, site storage and
// extensions live beside them and are never one of them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/categories.h"

namespace tidora {

// Where one user's browsers keep their data, as build_categories resolves it
// (the same folders that the catalogue's other templates name), without
// reading a file. A place that is empty is unknown, and nothing below it is
// named.
struct BrowserPlaces {
    // Windows: the user's local and roaming application data folders.
    std::string local_app_data;
    std::string roaming_app_data;
    // The user's home folder; on Windows the profile folder.
    std::string home;
    // Elsewhere than Windows: $XDG_CONFIG_HOME and $XDG_CACHE_HOME, or
    // ~/.config and ~/.cache where they are not set.
    std::string config_home;
    std::string cache_home;
    // A string value that an administrator set by policy for a browser:
    // `policy_key` is the key below SOFTWARE\Policies (such as
    // "Google\\Chrome"), `name` the value (UserDataDir, DiskCacheDir). The
    // machine's policy comes before the user's. Tests give their own; empty
    // asks the system (platform/browsers.h).
    std::function<std::optional<std::string>(std::string_view policy_key, std::string_view name)>
        policy;
    // Whether the browser runs over its data: Chromium's user data folder,
    // Firefox's profile folder. Tests give their own; empty asks the system
    // (platform/browsers.h).
    std::function<bool(const std::string& user_data_folder)> chromium_running;
    std::function<bool(const std::string& profile_folder)> firefox_running;
};

// One profile as a browser's own list names it.
struct BrowserProfile {
    // What the user knows the profile by, for the folder's owner: Chromium's
    // profile folder ("Default", "Profile 1"), Firefox's Name (its folder's
    // name where it has none). Valid UTF-8 whatever the file held.
    std::string name;
    // Chromium: the profile folder's name, a single component. Firefox: the
    // profile's Path; a relative one with its components joined by this
    // system's separator, an absolute one as written.
    std::string path;
    bool relative = true;
};

// The profiles a browser's list names, in its order. A profile that could
// lead outside the browser's data (an empty or absolute Chromium name, a
// ".." anywhere) is left out without a word; `usable` is false when the file
// as a whole is not what the browser writes, and then no profile is named.
struct ProfileList {
    std::vector<BrowserProfile> profiles;
    bool usable = true;
};

// Chromium's "Local State" (JSON): the keys of profile.info_cache.
ProfileList read_chromium_profiles(std::string_view local_state);

// Firefox's profiles.ini: its [ProfileN] sections with Name, IsRelative and
// Path. A UTF-8 byte order mark, CRLF line ends, spaces around "=" and
// comments are taken as Firefox takes them.
ProfileList read_firefox_profiles(std::string_view profiles_ini);

// Every cache folder of every browser found below `places`, in a fixed order
// (browser, channel, profile), each with its owner ("Google Chrome, profile
// Default") and program ("Google Chrome") and an in-use check that asks
// whether that browser runs. Folders named but missing are listed all the
// same (a run skips a missing folder without a word); a file that lists
// profiles but cannot be used gives one warning line and no profiles.
FoundFolders find_browser_caches(const BrowserPlaces& places);

} // namespace tidora
