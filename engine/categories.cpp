#include "engine/categories.h"

#include <functional>
#include <initializer_list>
#include <string_view>

#include "engine/browsers.h"
#include "platform/environment.h"
#include "platform/system_kind.h"

namespace tidora {

namespace {

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "~" alone or followed by a separator; "~name" means another user's home,
// which is not ours to guess, so it stays as written.
std::string expand_home(const std::string& path) {
    if (path.empty() || path[0] != '~' ||
        (path.size() > 1 && !platform::is_path_separator(path[1]))) {
        return path;
    }
    const std::string home = platform::home_folder();
    if (home.empty()) {
        return path;
    }
    return home + path.substr(1);
}

// Length of the reference starting at `pos` and the variable name in it;
// 0 when no reference starts there.
std::size_t reference_at(std::string_view text, std::size_t pos, std::string_view& name) {
    const char first = text[pos];
    if (first == '%' && platform::IS_WINDOWS) {
        const std::size_t close = text.find('%', pos + 1);
        if (close == std::string_view::npos || close == pos + 1) {
            return 0;
        }
        name = text.substr(pos + 1, close - pos - 1);
        return close - pos + 1;
    }
    if (first != '$' || pos + 1 >= text.size()) {
        return 0;
    }
    if (text[pos + 1] == '{') {
        const std::size_t close = text.find('}', pos + 2);
        if (close == std::string_view::npos || close == pos + 2) {
            return 0;
        }
        name = text.substr(pos + 2, close - pos - 2);
        return close - pos + 1;
    }
    std::size_t end = pos + 1;
    while (end < text.size() && is_name_char(text[end])) {
        ++end;
    }
    if (end == pos + 1) {
        return 0;
    }
    name = text.substr(pos + 1, end - pos - 1);
    return end - pos;
}

Category folder_category(std::string key, std::string label_key, bool admin,
                         std::vector<std::string> paths) {
    Category category;
    category.key = std::move(key);
    category.label_key = std::move(label_key);
    for (std::string& path : paths)
        category.folders.push_back({std::move(path), {}, {}, {}});
    category.admin = admin;
    category.action = CategoryAction::clean_folders;
    return category;
}

using Lookup = std::function<std::optional<std::string>(const std::string& name)>;

// Replaces each reference whose name `lookup` knows, in one pass from left to
// right: a value put in is never looked at again. `unset_native`, when given,
// is set when a reference in the system's own spelling stays as written.
std::string expand_references(const std::string& text, const Lookup& lookup,
                              bool* unset_native = nullptr) {
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::string_view name;
        const std::size_t length = reference_at(text, pos, name);
        if (length == 0) {
            result += text[pos++];
            continue;
        }
        if (const std::optional<std::string> value = lookup(std::string(name))) {
            result += *value;
        } else {
            result.append(text, pos, length);
            if (unset_native != nullptr && text[pos] == (platform::IS_WINDOWS ? '%' : '$')) {
                *unset_native = true;
            }
        }
        pos += length;
    }
    return result;
}

// Where the catalogue's folders come from. Elevated, the environment is not
// used at all: values in the user's registry environment reach an elevated
// process of the same user, so TEMP=C:\Program Files would get Program Files
// cleaned. The system's own answers are used instead.
struct FolderSources {
    std::string windows;
    std::string user_temp;
    Lookup lookup; // for the %LOCALAPPDATA% and %APPDATA% templates
    BrowserPlaces browsers;

    explicit FolderSources(bool elevated) {
        if (!elevated) {
            windows = platform::get_env("WINDIR").value_or("C:\\Windows");
            user_temp = expand(platform::get_env("TEMP").value_or("%TEMP%"));
            lookup = [](const std::string& name) { return platform::get_env(name); };
            browsers = browser_places_from_environment();
            return;
        }
        using platform::KnownFolder;
        windows = platform::known_folder(KnownFolder::windows).value_or("C:\\Windows");
        const std::optional<std::string> local =
            inside_profile(platform::known_folder(KnownFolder::local_app_data));
        const std::optional<std::string> roaming =
            inside_profile(platform::known_folder(KnownFolder::roaming_app_data));
        // GetTempPath would read TEMP again; this is the temporary folder
        // that Windows gives every user.
        user_temp = local ? join_path(*local, {"Temp"}) : std::string("%LOCALAPPDATA%\\Temp");
        lookup = [local, roaming](const std::string& name) -> std::optional<std::string> {
            if (same_name(name, "LOCALAPPDATA")) {
                return local;
            }
            if (same_name(name, "APPDATA")) {
                return roaming;
            }
            return std::nullopt;
        };
        browsers.local_app_data = local.value_or("");
        browsers.roaming_app_data = roaming.value_or("");
        browsers.home = platform::process_user_profile().value_or("");
        if (!platform::IS_WINDOWS && !browsers.home.empty()) {
            browsers.config_home = join_path(browsers.home, {".config"});
            browsers.cache_home = join_path(browsers.home, {".cache"});
        }
    }

    // The environment's places, as a standard process takes them; an XDG
    // variable that is set but not absolute is ignored, as the XDG rules say.
    static BrowserPlaces browser_places_from_environment() {
        BrowserPlaces places;
        places.home = platform::home_folder();
        if (platform::IS_WINDOWS) {
            places.local_app_data = platform::get_env("LOCALAPPDATA").value_or("");
            places.roaming_app_data = platform::get_env("APPDATA").value_or("");
            return places;
        }
        const auto xdg = [&places](const char* name, std::string_view fallback) {
            const std::optional<std::string> value = platform::get_env(name);
            if (value && !value->empty() && value->front() == '/')
                return *value;
            return places.home.empty() ? std::string() : join_path(places.home, {fallback});
        };
        places.config_home = xdg("XDG_CONFIG_HOME", ".config");
        places.cache_home = xdg("XDG_CACHE_HOME", ".cache");
        return places;
    }

    // The shell answers for the user's folders from the user's own registry
    // values (User Shell Folders), which a standard user may point anywhere,
    // no link needed. Elevated, such a folder is used only inside the profile
    // the system records for the process's account; otherwise its templates
    // stay as written, name no folder, and nothing is cleaned there.
    static std::optional<std::string> inside_profile(std::optional<std::string> folder) {
        if (!folder || !platform::inside_process_user_profile(*folder)) {
            return std::nullopt;
        }
        return folder;
    }

    // Names of variables compare as the system compares them.
    static bool same_name(std::string_view name, std::string_view expected) {
        if (name.size() != expected.size()) {
            return false;
        }
        for (std::size_t i = 0; i < name.size(); ++i) {
            char c = name[i];
            if (platform::IS_WINDOWS && c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
            if (c != expected[i]) {
                return false;
            }
        }
        return true;
    }

    std::vector<std::string> expand_all(std::initializer_list<std::string_view> templates) const {
        std::vector<std::string> paths;
        paths.reserve(templates.size());
        for (std::string_view path_template : templates) {
            paths.push_back(expand_references(std::string(path_template), lookup));
        }
        return paths;
    }
};

// Graphics drivers rebuild these caches game by game, with stutter until
// they have: cleaned only on purpose, and never what makes the system look
// in need of a clean.
Category shader_cache_category(const FolderSources& sources) {
    Category shader_cache = folder_category("shader_cache", "cat_shader_cache", false,
                                            sources.expand_all({
                                                "%LOCALAPPDATA%\\D3DSCache",
                                                "%LOCALAPPDATA%\\NVIDIA\\DXCache",
                                                "%LOCALAPPDATA%\\NVIDIA\\GLCache",
                                                "%LOCALAPPDATA%\\AMD\\DxCache",
                                                "%LOCALAPPDATA%\\AMD\\DxcCache",
                                            }));
    shader_cache.note = CategoryNote{"note_shader_rebuild", "log_shader_note", Level::yellow};
    shader_cache.selected_by_default = false;
    shader_cache.counts_in_total = false;
    return shader_cache;
}

} // namespace

std::string join_path(std::string base, std::initializer_list<std::string_view> components) {
    for (std::string_view component : components) {
        base += platform::PATH_SEPARATOR;
        base += component;
    }
    return base;
}

std::string expand(const std::string& path_template) {
    return expand_checked(path_template).path;
}

Expansion expand_checked(const std::string& path_template) {
    Expansion expansion;
    expansion.path = expand_references(
        expand_home(path_template), [](const std::string& name) { return platform::get_env(name); },
        &expansion.unset_reference);
    return expansion;
}

bool needs_administrator(const Category& category, bool administrator) {
    return category.admin && !administrator;
}

std::vector<std::string> keys_of(const std::vector<Category>& categories) {
    std::vector<std::string> keys;
    keys.reserve(categories.size());
    for (const Category& category : categories)
        keys.push_back(category.key);
    return keys;
}

std::vector<std::pair<std::string, bool>>
default_selection(const std::vector<Category>& categories) {
    std::vector<std::pair<std::string, bool>> selection;
    selection.reserve(categories.size());
    for (const Category& category : categories)
        selection.emplace_back(category.key, category.selected_by_default);
    return selection;
}

std::vector<Category> build_categories(Elevation elevation) {
    const FolderSources sources(runs_elevated(elevation));
    const std::string& windows = sources.windows;
    const std::string& user_temp = sources.user_temp;
    const auto expand_all = [&sources](std::initializer_list<std::string_view> templates) {
        return sources.expand_all(templates);
    };

    std::vector<Category> categories;
    categories.reserve(11);
    categories.push_back(folder_category("user_temp", "cat_user_temp", false, {user_temp}));
    categories.push_back(
        folder_category("win_temp", "cat_win_temp", true, {join_path(windows, {"Temp"})}));
    categories.push_back(
        folder_category("prefetch", "cat_prefetch", true, {join_path(windows, {"Prefetch"})}));

    Category recycle_bin;
    recycle_bin.key = "recycle_bin";
    recycle_bin.label_key = "cat_recycle_bin";
    recycle_bin.action = CategoryAction::empty_recycle_bin;
    categories.push_back(std::move(recycle_bin));

    categories.push_back(
        folder_category("thumbnails", "cat_thumbnails", false,
                        expand_all({"%LOCALAPPDATA%\\Microsoft\\Windows\\Explorer"})));
    std::vector<std::string> error_reports =
        expand_all({"%LOCALAPPDATA%\\Microsoft\\Windows\\WER"});
    error_reports.push_back(join_path(windows, {"System32", "config", "systemprofile", "AppData",
                                                "Local", "Microsoft", "Windows", "WER"}));
    categories.push_back(folder_category("wer", "cat_wer", false, std::move(error_reports)));
    categories.push_back(folder_category("crashdumps", "cat_crashdumps", false,
                                         expand_all({"%LOCALAPPDATA%\\CrashDumps"})));
    const std::string inet_cache =
        "%LOCALAPPDATA%\\" + std::string(INET_CACHE_BELOW_LOCAL_APP_DATA);
    Category browser_caches =
        folder_category("iecache", "cat_iecache", false, expand_all({inet_cache}));
    browser_caches.find_folders = [places = sources.browsers] {
        return find_browser_caches(places);
    };
    categories.push_back(std::move(browser_caches));
    // Delivery Optimization keeps the update pieces it shares with other
    // machines below the network service's profile.
    categories.push_back(folder_category(
        "win_update", "cat_win_update", true,
        {join_path(windows, {"SoftwareDistribution", "Download"}),
         join_path(windows, {"ServiceProfiles", "NetworkService", "AppData", "Local", "Microsoft",
                             "Windows", "DeliveryOptimization", "Cache"})}));
    categories.push_back(folder_category("app_caches", "cat_app_caches", false,
                                         expand_all({
                                             "%APPDATA%\\discord\\Cache",
                                             "%APPDATA%\\discord\\Code Cache",
                                             "%APPDATA%\\discord\\GPUCache",
                                             "%APPDATA%\\discordptb\\Cache",
                                             "%APPDATA%\\discordcanary\\Cache",
                                             "%APPDATA%\\Spotify\\Storage",
                                             "%APPDATA%\\Spotify\\Data",
                                             "%LOCALAPPDATA%\\Spotify\\Storage",
                                             "%APPDATA%\\Adobe\\Common\\Media Cache Files",
                                             "%APPDATA%\\Adobe\\Common\\Media Cache",
                                             "%LOCALAPPDATA%\\Adobe\\Common\\Media Cache Files",
                                             "%APPDATA%\\Slack\\Cache",
                                             "%APPDATA%\\Slack\\Code Cache",
                                             "%APPDATA%\\Microsoft\\Teams\\Cache",
                                             "%LOCALAPPDATA%\\Microsoft\\TeamsCache",
                                         })));
    categories.push_back(shader_cache_category(sources));
    return categories;
}

} // namespace tidora
