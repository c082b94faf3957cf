#include "engine/browsers.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/messages.h"
#include "core/visible_text.h"
#include "engine/exclusions.h"
#include "platform/browsers.h"
#include "platform/directory.h"
#include "platform/environment.h"
#include "platform/system_kind.h"

namespace tidora {

namespace {

// A list of profiles larger than this is no list a browser wrote; reading
// it whole would only cost memory.
constexpr std::size_t MAX_PROFILE_LIST_BYTES = 32 * 1024 * 1024;

// The components of `path` between separators, leaving out empty ones and
// "."; a ".." is kept, so that callers can refuse it.
std::vector<std::string> components_of(std::string_view path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !platform::is_path_separator(path[end]))
            ++end;
        const std::string_view component = path.substr(start, end - start);
        if (!component.empty() && component != ".")
            components.emplace_back(component);
        start = end + 1;
    }
    return components;
}

bool has_parent_step(const std::vector<std::string>& components) {
    for (const std::string& component : components) {
        if (component == "..")
            return true;
    }
    return false;
}

// A name that stays one folder below the one it is joined to: no separator
// of either system, no drive (a ":" on Windows makes "C:x" a path of its
// own), no "." or "..", no control character.
bool is_single_folder_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

template <typename Components>
std::string join_all(std::string base, const Components& components) {
    for (std::string_view component : components) {
        base += platform::PATH_SEPARATOR;
        base += component;
    }
    return base;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool is_profile_section(std::string_view name) {
    constexpr std::string_view PREFIX = "Profile";
    if (name.size() <= PREFIX.size() || name.substr(0, PREFIX.size()) != PREFIX)
        return false;
    for (char c : name.substr(PREFIX.size())) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// One [ProfileN] section of profiles.ini as it was read.
struct IniProfile {
    std::optional<std::string> name;
    std::optional<std::string> is_relative;
    std::optional<std::string> path;
};

// The section's profile, or nothing where it could lead elsewhere than the
// folder it is meant for. Firefox takes a profile as relative only where
// IsRelative is 1.
std::optional<BrowserProfile> firefox_profile(const IniProfile& section) {
    if (!section.path || section.path->empty())
        return std::nullopt;
    const std::string& path = *section.path;
    const std::vector<std::string> components = components_of(path);
    if (components.empty() || has_parent_step(components))
        return std::nullopt;
    BrowserProfile profile;
    profile.relative = section.is_relative == "1";
    if (profile.relative) {
        if (platform::is_path_separator(path.front()))
            return std::nullopt;
        for (const std::string& component : components) {
            if (!is_single_folder_name(component))
                return std::nullopt;
        }
        profile.path = components.front();
        for (std::size_t i = 1; i < components.size(); ++i)
            profile.path += platform::PATH_SEPARATOR + components[i];
    } else {
        if (!is_complete_path(path))
            return std::nullopt;
        profile.path = path;
        if (platform::IS_WINDOWS) {
            for (char& c : profile.path) {
                if (c == '/')
                    c = '\\';
            }
        }
    }
    profile.name =
        valid_utf8(section.name && !section.name->empty() ? *section.name : components.back());
    return profile;
}

} // namespace

ProfileList read_chromium_profiles(std::string_view local_state) {
    ProfileList list;
    list.usable = false;
    const nlohmann::json root = nlohmann::json::parse(local_state.begin(), local_state.end(),
                                                      nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded() || !root.is_object())
        return list;
    const auto profile = root.find("profile");
    if (profile == root.end() || !profile->is_object())
        return list;
    const auto info_cache = profile->find("info_cache");
    if (info_cache == profile->end() || !info_cache->is_object())
        return list;
    list.usable = true;
    for (const auto& entry : info_cache->items()) {
        const std::string& folder = entry.key();
        if (is_single_folder_name(folder))
            list.profiles.push_back({valid_utf8(folder), folder, true});
    }
    return list;
}

ProfileList read_firefox_profiles(std::string_view profiles_ini) {
    constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
    if (profiles_ini.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK)
        profiles_ini.remove_prefix(BYTE_ORDER_MARK.size());
    ProfileList list;
    bool in_section = false;
    bool known_shape = false; // a [General] or [ProfileN] section, as Firefox writes
    std::optional<IniProfile> section;
    const auto end_section = [&] {
        if (section) {
            if (std::optional<BrowserProfile> profile = firefox_profile(*section))
                list.profiles.push_back(std::move(*profile));
        }
        section.reset();
    };
    std::size_t start = 0;
    while (start < profiles_ini.size()) {
        std::size_t end = profiles_ini.find('\n', start);
        if (end == std::string_view::npos)
            end = profiles_ini.size();
        const std::string_view line = trimmed(profiles_ini.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                list = {};
                list.usable = false;
                return list;
            }
            end_section();
            const std::string_view name = line.substr(1, line.size() - 2);
            in_section = true;
            if (is_profile_section(name)) {
                section.emplace();
                known_shape = true;
            }
            known_shape = known_shape || name == "General";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!in_section || equals == std::string_view::npos || equals == 0) {
            list = {};
            list.usable = false;
            return list;
        }
        if (!section)
            continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string value(trimmed(line.substr(equals + 1)));
        if (key == "Name")
            section->name = value;
        else if (key == "IsRelative")
            section->is_relative = value;
        else if (key == "Path")
            section->path = value;
    }
    end_section();
    if (!known_shape) {
        list = {};
        list.usable = false;
    }
    return list;
}

namespace {

// One Chromium-family browser in one channel with a data folder of its own.
struct ChromiumBrowser {
    std::string_view program;
    // Below the local application data folder on Windows (then "User Data"),
    // below $XDG_CONFIG_HOME elsewhere.
    std::vector<std::string_view> folder;
    // The key below SOFTWARE\Policies that the browser's policies live in;
    // empty for browsers whose data no policy moves here.
    std::string_view policy_key;
    // The channel whose data UserDataDir moves: the stable one.
    bool stable = false;
};

constexpr std::string_view CHROME_POLICY = "Google\\Chrome";
constexpr std::string_view EDGE_POLICY = "Microsoft\\Edge";

const std::vector<ChromiumBrowser>& chromium_browsers() {
    static const std::vector<ChromiumBrowser> browsers = platform::IS_WINDOWS
        ? std::vector<ChromiumBrowser>{
              {"Google Chrome", {"Google", "Chrome"}, CHROME_POLICY, true},
              {"Google Chrome Beta", {"Google", "Chrome Beta"}, CHROME_POLICY, false},
              {"Google Chrome Dev", {"Google", "Chrome Dev"}, CHROME_POLICY, false},
              {"Google Chrome Canary", {"Google", "Chrome SxS"}, CHROME_POLICY, false},
              {"Microsoft Edge", {"Microsoft", "Edge"}, EDGE_POLICY, true},
              {"Microsoft Edge Beta", {"Microsoft", "Edge Beta"}, EDGE_POLICY, false},
              {"Microsoft Edge Dev", {"Microsoft", "Edge Dev"}, EDGE_POLICY, false},
              {"Microsoft Edge Canary", {"Microsoft", "Edge SxS"}, EDGE_POLICY, false},
              {"Brave", {"BraveSoftware", "Brave-Browser"}, {}, false},
              {"Brave Beta", {"BraveSoftware", "Brave-Browser-Beta"}, {}, false},
              {"Brave Nightly", {"BraveSoftware", "Brave-Browser-Nightly"}, {}, false},
              {"Vivaldi", {"Vivaldi"}, {}, false},
              {"Chromium", {"Chromium"}, {}, false},
          }
        : std::vector<ChromiumBrowser>{
              {"Google Chrome", {"google-chrome"}, CHROME_POLICY, true},
              {"Google Chrome Beta", {"google-chrome-beta"}, CHROME_POLICY, false},
              {"Google Chrome Dev", {"google-chrome-unstable"}, CHROME_POLICY, false},
              {"Google Chrome Canary", {"google-chrome-canary"}, CHROME_POLICY, false},
              {"Microsoft Edge", {"microsoft-edge"}, EDGE_POLICY, true},
              {"Microsoft Edge Beta", {"microsoft-edge-beta"}, EDGE_POLICY, false},
              {"Microsoft Edge Dev", {"microsoft-edge-dev"}, EDGE_POLICY, false},
              {"Brave", {"BraveSoftware", "Brave-Browser"}, {}, false},
              {"Brave Beta", {"BraveSoftware", "Brave-Browser-Beta"}, {}, false},
              {"Brave Nightly", {"BraveSoftware", "Brave-Browser-Nightly"}, {}, false},
              {"Vivaldi", {"vivaldi"}, {}, false},
              {"Vivaldi Snapshot", {"vivaldi-snapshot"}, {}, false},
              {"Chromium", {"chromium"}, {}, false},
          };
    return browsers;
}

// The family's name in the policy line: its stable channel's.
std::string_view family_name(std::string_view policy_key) {
    return policy_key == CHROME_POLICY ? "Google Chrome" : "Microsoft Edge";
}

// A folder answered by the system, used in a policy's value only as the
// complete path it should be.
std::optional<std::string> known_place(platform::KnownFolder folder) {
    std::optional<std::string> place = platform::known_folder(folder);
    if (!place || !is_complete_path(*place))
        return std::nullopt;
    return place;
}

std::optional<std::string> place_or_unknown(const std::string& place) {
    if (place.empty())
        return std::nullopt;
    return place;
}

// A name the environment gives, used only where it stays a name.
std::optional<std::string> plain_name_from(const char* variable) {
    std::optional<std::string> name = platform::get_env(variable);
    if (!name || !is_single_folder_name(*name))
        return std::nullopt;
    return name;
}

// The value of one of the variables that Chrome and Edge expand in a policy
// that names a folder; nothing where it is unknown or cannot be answered.
std::optional<std::string> policy_variable(std::string_view name, const BrowserPlaces& places) {
    using platform::KnownFolder;
    if (name == "user_home" || name == "profile")
        return place_or_unknown(places.home);
    if (name == "local_app_data")
        return place_or_unknown(places.local_app_data);
    if (name == "roaming_app_data")
        return place_or_unknown(places.roaming_app_data);
    if (name == "documents")
        return known_place(KnownFolder::documents);
    if (name == "global_app_data")
        return known_place(KnownFolder::program_data);
    if (name == "program_files")
        return known_place(KnownFolder::program_files);
    if (name == "windows")
        return known_place(KnownFolder::windows);
    if (name == "users")
        return known_place(KnownFolder::users);
    if (name == "user_name")
        return plain_name_from(platform::IS_WINDOWS ? "USERNAME" : "USER");
    if (name == "machine_name")
        return plain_name_from(platform::IS_WINDOWS ? "COMPUTERNAME" : "HOSTNAME");
    return std::nullopt;
}

// `value` with its ${name} variables expanded; nothing when one is unknown
// or the result is no complete path, or steps up with "..".
std::optional<std::string> expand_policy_path(std::string_view value, const BrowserPlaces& places) {
    std::string path;
    std::size_t pos = 0;
    while (pos < value.size()) {
        if (value.compare(pos, 2, "${") != 0) {
            path += value[pos++];
            continue;
        }
        const std::size_t close = value.find('}', pos + 2);
        if (close == std::string_view::npos)
            return std::nullopt;
        const std::optional<std::string> answer =
            policy_variable(value.substr(pos + 2, close - pos - 2), places);
        if (!answer)
            return std::nullopt;
        path += *answer;
        pos = close + 1;
    }
    if (!is_complete_path(path) || has_parent_step(components_of(path)))
        return std::nullopt;
    // Windows takes either slash; the folders named from here use its own.
    if (platform::IS_WINDOWS)
        std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The folders a policy moves a browser's data to, asked once per family and
// run, so that a value that cannot be used is named once.
class BrowserPolicies {
public:
    BrowserPolicies(const BrowserPlaces& places, FoundFolders& found)
        : places_(places), found_(found) {}

    // The folder the policy `name` of `policy_key` names: nullopt where none
    // is set, an empty text where its value cannot be used.
    std::optional<std::string> folder(std::string_view policy_key, std::string_view name) {
        const std::pair<std::string, std::string> key{policy_key, name};
        if (const auto known = answers_.find(key); known != answers_.end())
            return known->second;
        std::optional<std::string> value = places_.policy
                                               ? places_.policy(policy_key, name)
                                               : platform::browser_policy(policy_key, name);
        std::optional<std::string> answer;
        if (value) {
            answer = expand_policy_path(*value, places_).value_or("");
            if (answer->empty()) {
                found_.warnings.push_back(t("log_browser_policy_unknown",
                                            {{"browser", std::string(family_name(policy_key))},
                                             {"policy", std::string(name)},
                                             {"value", visible_name(*value)}}));
            }
        }
        answers_.emplace(key, answer);
        return answer;
    }

private:
    const BrowserPlaces& places_;
    FoundFolders& found_;
    std::map<std::pair<std::string, std::string>, std::optional<std::string>> answers_;
};

// The components of `path` below `folder` where it lies strictly inside it;
// nothing where it does not, or where `folder` is no complete path.
std::optional<std::vector<std::string>> below(const std::string& folder, const std::string& path) {
    const std::vector<std::string> folder_components = components_of(folder);
    if (folder.empty() || !is_complete_path(folder) || has_parent_step(folder_components))
        return std::nullopt;
    const std::string normal_folder = normal_form(folder);
    const std::string normal_path = normal_form(path);
    if (normal_folder == normal_path || !covers(normal_folder, normal_path))
        return std::nullopt;
    const std::vector<std::string> path_components = components_of(path);
    const std::size_t depth = folder_components.size();
    if (depth >= path_components.size())
        return std::nullopt;
    return std::vector<std::string>(path_components.begin() + static_cast<std::ptrdiff_t>(depth),
                                    path_components.end());
}

// The whole file `name` in `folder`: nothing where it is missing or cannot
// be read, which is no fault of the list; a file too large to be a list
// at all reads as empty, which no reader takes.
std::optional<std::string> read_list(const platform::Directory& folder, const char* name) {
    std::optional<std::string> text = folder.read_whole_file(name, true);
    if (text && text->size() > MAX_PROFILE_LIST_BYTES)
        text->clear();
    return text;
}

class CacheFinder {
public:
    explicit CacheFinder(const BrowserPlaces& places) : places_(places), policies_(places, found_) {
        chromium_running_ =
            places.chromium_running
                ? places.chromium_running
                : std::function<bool(const std::string&)>(platform::chromium_running);
        firefox_running_ = places.firefox_running
                               ? places.firefox_running
                               : std::function<bool(const std::string&)>(platform::firefox_running);
    }

    void add_chromium(const ChromiumBrowser& browser) {
        std::optional<std::string> moved;
        if (browser.stable && !browser.policy_key.empty()) {
            moved = policies_.folder(browser.policy_key, "UserDataDir");
            if (moved && moved->empty())
                return;
        }
        std::string data;
        if (moved)
            data = *moved;
        else if (platform::IS_WINDOWS && !places_.local_app_data.empty())
            data = join_path(join_all(places_.local_app_data, browser.folder), {"User Data"});
        else if (!platform::IS_WINDOWS && !places_.config_home.empty())
            data = join_all(places_.config_home, browser.folder);
        // The one look at a browser that is not there.
        const std::optional<platform::Directory> folder =
            data.empty() ? std::nullopt : platform::Directory::open(data);
        if (!folder)
            return;
        std::optional<std::string> disk_cache;
        if (!browser.policy_key.empty()) {
            disk_cache = policies_.folder(browser.policy_key, "DiskCacheDir");
            if (disk_cache && disk_cache->empty())
                return;
        }
        const std::string cache_base = disk_cache ? *disk_cache : chromium_cache_base(data);
        const std::string program(browser.program);
        const auto in_use = [running = chromium_running_, data] { return running(data); };
        for (const BrowserProfile& profile : chromium_profiles(*folder, data, program)) {
            if (!folder->entry_exists(profile.path))
                continue;
            const std::string owner = program + " (" + profile.name + ")";
            const std::string cache = join_path(cache_base, {profile.path});
            for (const char* name : {"Cache", "Code Cache"})
                add(join_path(cache, {name}), owner, program, in_use);
            add(join_path(data, {profile.path, "GPUCache"}), owner, program, in_use);
        }
        for (const char* name : {"ShaderCache", "GrShaderCache"})
            add(join_path(data, {name}), program, program, in_use);
    }

    void add_firefox() {
        std::vector<FirefoxRoot> roots;
        if (platform::IS_WINDOWS) {
            if (!places_.roaming_app_data.empty() && !places_.local_app_data.empty())
                roots.push_back({join_path(places_.roaming_app_data, {"Mozilla", "Firefox"}),
                                 join_path(places_.local_app_data, {"Mozilla", "Firefox"})});
        } else if (!places_.cache_home.empty()) {
            const std::string cache = join_path(places_.cache_home, {"mozilla", "firefox"});
            if (!places_.home.empty())
                roots.push_back({join_path(places_.home, {".mozilla", "firefox"}), cache});
            if (!places_.config_home.empty())
                roots.push_back({join_path(places_.config_home, {"mozilla", "firefox"}), cache});
        }
        std::set<std::string> seen;
        for (const FirefoxRoot& root : roots) {
            const std::optional<platform::Directory> folder = platform::Directory::open(root.data);
            if (!folder)
                continue;
            const std::optional<std::string> text = read_list(*folder, "profiles.ini");
            if (!text)
                continue;
            const ProfileList list = read_firefox_profiles(*text);
            if (!list.usable) {
                unusable("Firefox", join_path(root.data, {"profiles.ini"}));
                continue;
            }
            for (const BrowserProfile& profile : list.profiles)
                add_firefox_profile(profile, root, roots, seen);
        }
    }

    FoundFolders take() { return std::move(found_); }

private:
    struct FirefoxRoot {
        std::string data;  // where profiles.ini and relative profiles live
        std::string cache; // where their cache2 folders live
    };

    // Where Chromium keeps a profile's Cache and Code Cache: on Linux below
    // $XDG_CACHE_HOME at the data folder's place below $XDG_CONFIG_HOME, and
    // inside the data folder where it lies elsewhere; on Windows inside it.
    std::string chromium_cache_base(const std::string& data) const {
        if (platform::IS_WINDOWS || places_.cache_home.empty())
            return data;
        if (const auto relative = below(places_.config_home, data))
            return join_all(places_.cache_home, *relative);
        return data;
    }

    std::vector<BrowserProfile> chromium_profiles(const platform::Directory& folder,
                                                  const std::string& data,
                                                  const std::string& program) {
        const std::optional<std::string> text = read_list(folder, "Local State");
        if (!text)
            return {};
        ProfileList list = read_chromium_profiles(*text);
        if (!list.usable) {
            unusable(program, join_path(data, {"Local State"}));
            return {};
        }
        return std::move(list.profiles);
    }

    void add_firefox_profile(const BrowserProfile& profile, const FirefoxRoot& root,
                             const std::vector<FirefoxRoot>& roots, std::set<std::string>& seen) {
        std::string folder;
        std::string cache2;
        if (profile.relative) {
            folder = join_path(root.data, {profile.path});
            cache2 = join_path(root.cache, {profile.path, "cache2"});
        } else {
            for (const FirefoxRoot& other : roots) {
                if (const auto relative = below(other.data, profile.path)) {
                    folder = profile.path;
                    cache2 = join_path(join_all(other.cache, *relative), {"cache2"});
                    break;
                }
            }
            // Elsewhere only inside the user's own folder: a list that names
            // a system folder as a profile gets nothing of it cleaned.
            if (folder.empty() && below(places_.home, profile.path)) {
                folder = profile.path;
                cache2 = join_path(profile.path, {"cache2"});
            }
        }
        // Both lists may name one profile (one folder linked to the other):
        // its cache is named once.
        if (folder.empty() || !seen.insert(normal_form(cache2)).second ||
            !platform::is_existing_directory(folder))
            return;
        const auto in_use = [running = firefox_running_, folder] { return running(folder); };
        add(cache2, "Firefox (" + profile.name + ")", "Firefox", in_use);
    }

    void add(std::string path, std::string owner, const std::string& program,
             std::function<bool()> in_use) {
        found_.folders.push_back({std::move(path), std::move(owner), std::move(in_use), program});
    }

    void unusable(const std::string& browser, const std::string& path) {
        found_.warnings.push_back(t("log_browser_profiles_unusable",
                                    {{"browser", browser}, {"path", visible_name(path)}}));
    }

    const BrowserPlaces& places_;
    FoundFolders found_;
    BrowserPolicies policies_;
    std::function<bool(const std::string&)> chromium_running_;
    std::function<bool(const std::string&)> firefox_running_;
};

} // namespace

FoundFolders find_browser_caches(const BrowserPlaces& places) {
    CacheFinder finder(places);
    for (const ChromiumBrowser& browser : chromium_browsers())
        finder.add_chromium(browser);
    finder.add_firefox();
    return finder.take();
}

} // namespace tidora
