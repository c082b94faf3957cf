#include "engine/start_folder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <set>

#include "core/messages.h"
#include "core/state_folder.h"
#include "engine/exclusions.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/system_kind.h"

namespace tidora {

namespace {

using platform::KnownFolder;

constexpr char SEPARATOR = platform::PATH_SEPARATOR;

// The normal form that a path names once it is absolute: relative parts are
// resolved against the current folder, and on Windows 8.3 short components
// get their long names, as the system reports them for an open folder.
std::string absolute_normal_form(const std::string& path) {
    return normal_form(platform::long_path_name(platform::absolute_path(path)));
}

bool is_root(std::string_view normal) {
    if constexpr (!platform::IS_WINDOWS) {
        return normal == "/";
    }
    if (!normal.empty() && normal.back() == SEPARATOR) {
        return true; // c:\, \\server\share\ and the current drive's root
    }
    if (normal.size() == 2 && normal[1] == ':') {
        return true; // a drive's current folder: where it is, is not known here
    }
    // \\server\share: a share is the root of its own tree.
    return normal.starts_with("\\\\") &&
           std::count(normal.begin() + 2, normal.end(), SEPARATOR) <= 1;
}

void add_place(std::vector<ProtectedPlace>& places, std::string normal, const std::string& shown) {
    const auto same = [&](const ProtectedPlace& place) { return place.normal == normal; };
    if (std::none_of(places.begin(), places.end(), same)) {
        places.push_back({std::move(normal), shown});
    }
}

// A place by its name and, where a link or junction leads elsewhere, by its
// real location too: a folder reached through the other name is the same.
void add(std::vector<ProtectedPlace>& places, const std::optional<std::string>& folder) {
    if (!folder || folder->empty()) {
        return;
    }
    add_place(places, absolute_normal_form(*folder), *folder);
    if (const std::optional<std::string> real = platform::real_path(*folder)) {
        add_place(places, normal_form(*real), *folder);
    }
}

std::optional<std::string> below(const std::optional<std::string>& folder,
                                 std::initializer_list<const char*> components) {
    if (!folder || folder->empty()) {
        return std::nullopt;
    }
    std::string path = *folder;
    for (const char* component : components) {
        path += SEPARATOR;
        path += component;
    }
    return path;
}

// An environment value counts only as an absolute path: a relative one
// would protect some folder below wherever the program was started.
std::optional<std::string> absolute_from_environment(const char* name) {
    std::optional<std::string> value = platform::get_env(name);
    if (!value || value->empty() || !spelling_refusal_key(*value, false).empty()) {
        return std::nullopt;
    }
    return value;
}

// The folders of a home where programs keep their settings, keys and data
// (a browser's profiles in ~/.mozilla; its cache lies in ~/.cache).
constexpr const char* PRIVATE_HOME_FOLDERS[] = {".config", ".local", ".local/share",
                                                ".ssh",    ".gnupg", ".mozilla"};

// Folders where programs keep their settings, keys and data: emptying one
// loses what no clean-up should touch.
void add_program_data_folders(std::vector<ProtectedPlace>& places) {
    if constexpr (platform::IS_WINDOWS) {
        const std::optional<std::string> profile = platform::known_folder(KnownFolder::profile);
        add(places, below(profile, {"AppData"}));
        for (const KnownFolder folder : {KnownFolder::local_app_data, KnownFolder::roaming_app_data,
                                         KnownFolder::local_app_data_low, KnownFolder::onedrive}) {
            add(places, platform::known_folder(folder));
        }
        for (const char* variable : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"}) {
            add(places, absolute_from_environment(variable));
        }
        return;
    }
    for (const std::optional<std::string>& home :
         {platform::known_folder(KnownFolder::profile),
          std::optional<std::string>(platform::home_folder())}) {
        for (const char* folder : PRIVATE_HOME_FOLDERS) {
            add(places, below(home, {folder}));
        }
    }
    add(places, absolute_from_environment("XDG_CONFIG_HOME"));
    add(places, absolute_from_environment("XDG_DATA_HOME"));
    // A disk mounted by the desktop or by hand is the user's data, not a
    // cache, whatever folder names it; folders inside it stay allowed.
    for (const std::string& mount_point : platform::mount_points()) {
        const std::string point_normal = normal_form(mount_point);
        for (const std::string_view base : {"/media", "/run/media", "/mnt"}) {
            if (point_normal.size() > base.size() && covers(base, point_normal)) {
                add(places, mount_point);
            }
        }
    }
}

// Whether a home from the user database is one: "/" (a service's) would
// protect everything, and a shared temporary folder as a home would take
// every user's own cleaning there away.
bool is_home_to_protect(const std::string& folder) {
    const std::string normal = normal_form(folder);
    return !normal.empty() && normal[0] == SEPARATOR && normal != "/" && normal != "/tmp" &&
           normal != "/var/tmp";
}

std::optional<std::string> system_tree_of(const std::string& real_normal,
                                          const std::vector<platform::AccountHome>& accounts);

// Every account's home is protected as one's own is: another user's
// documents and keys are no less theirs when root or they themselves run
// with some other HOME. A service's home inside a system tree is left to the
// rule for those trees, which refuses everything inside them in every mode;
// a home that does not exist holds nothing to protect. Each place costs a
// look at every component of its path, and a system has dozens of services.
void add_account_homes(std::vector<ProtectedPlace>& places,
                       const std::vector<platform::AccountHome>& accounts) {
    for (const platform::AccountHome& home : accounts) {
        if (!is_home_to_protect(home.folder) ||
            (!home.person && system_tree_of(normal_form(home.folder), accounts)) ||
            !platform::is_existing_directory(home.folder)) {
            continue;
        }
        const std::optional<std::string> folder = home.folder;
        add(places, folder);
        for (const char* user_folder :
             {"Desktop", "Documents", "Downloads", "Pictures", "Music", "Videos"}) {
            add(places, below(folder, {user_folder}));
        }
        for (const char* private_folder : PRIVATE_HOME_FOLDERS) {
            add(places, below(folder, {private_folder}));
        }
    }
}

// The folder above the absolute normal form `normal`; nullopt at a root.
std::optional<std::string> parent_of(const std::string& normal) {
    if (is_root(normal)) {
        return std::nullopt;
    }
    const std::size_t last = normal.rfind(SEPARATOR);
    if (last == std::string::npos) {
        return std::nullopt;
    }
    std::string parent = normal.substr(0, last);
    // "/usr" has "/" above it, "c:\windows" has "c:\".
    if (parent.empty() || (parent.size() == 2 && parent[1] == ':') ||
        (!normal.starts_with("\\") && parent.find(SEPARATOR) == std::string::npos)) {
        parent += SEPARATOR;
    }
    return parent;
}

struct PlaceIdentity {
    platform::FileIdentity identity;
    std::string shown;
};

// The identities of the protected places and of every folder above one, each
// with the place it stands for. A folder with one of these identities is
// such a place or holds one, whatever path reached it: a bind mount, another
// spelling, a junction.
std::vector<PlaceIdentity> identities_of(const ProtectedPlaces& places) {
    std::vector<PlaceIdentity> identities;
    std::set<std::string> visited;
    for (const ProtectedPlace& place : places.places) {
        for (std::optional<std::string> folder = place.normal; folder;
             folder = parent_of(*folder)) {
            if (!visited.insert(*folder).second) {
                break; // this folder and those above it are in already
            }
            if (const auto identity = platform::file_identity(*folder)) {
                identities.push_back({*identity, place.shown});
            }
        }
    }
    return identities;
}

// The system's own trees on Linux and its peers; a folder inside one holds
// what installed programs and running services keep, not a user's leftovers.
// nullopt when `real_normal` lies in none of them, or in one of the places
// inside them that belong to users: the shared /var/tmp and /dev/shm, one's own runtime
// folder below /run/user, and a person's home kept below /var (/var/home).
std::optional<std::string> system_tree_of(const std::string& real_normal,
                                          const std::vector<platform::AccountHome>& accounts) {
    if constexpr (platform::IS_WINDOWS) {
        return std::nullopt;
    }
    if (real_normal.size() < 2 || real_normal[0] != '/') {
        return std::nullopt;
    }
    const std::string top = real_normal.substr(0, real_normal.find('/', 1));
    constexpr std::string_view TREES[] = {"/bin",  "/boot", "/dev",  "/etc", "/opt",
                                          "/proc", "/run",  "/sbin", "/srv", "/sys",
                                          "/usr",  "/var",  "/snap", "/nix"};
    const bool library = top.starts_with("/lib"); // /lib, /lib32, /lib64, /libx32, /libexec
    if (!library && std::find(std::begin(TREES), std::end(TREES), top) == std::end(TREES)) {
        return std::nullopt;
    }
    // /var/tmp and /dev/shm are every user's, like /tmp: there the walk
    // keeps to one's own entries.
    if (covers("/var/tmp", real_normal) || covers("/dev/shm", real_normal)) {
        return std::nullopt;
    }
    if (const std::optional<std::uint32_t> uid = platform::effective_user_id()) {
        const std::string runtime = "/run/user/" + std::to_string(*uid);
        if (real_normal.size() > runtime.size() && covers(runtime, real_normal)) {
            return std::nullopt;
        }
    }
    for (const platform::AccountHome& home : accounts) {
        if (!home.person || !is_home_to_protect(home.folder)) {
            continue;
        }
        const std::string home_normal =
            normal_form(platform::real_path(home.folder).value_or(home.folder));
        if (real_normal.size() > home_normal.size() && covers(home_normal, real_normal)) {
            return std::nullopt;
        }
    }
    return top;
}

std::string protected_text(const std::string& folder, const std::string& place) {
    return t("log_refused_protected", {{"path", folder}, {"place", place}});
}

std::string redirected_text(const std::string& folder, const std::optional<std::string>& target) {
    if (!target) {
        return t("log_refused_unverifiable", {{"path", folder}});
    }
    return t("log_refused_redirected", {{"path", folder}, {"target", *target}});
}

StartFolder refused(std::string line) {
    StartFolder start;
    start.refusal = std::move(line);
    return start;
}

bool is_path_separator(char c) {
    return c == '/' || c == '\\';
}

} // namespace

namespace {

ProtectedPlaces protected_places_of(const std::vector<platform::AccountHome>& accounts) {
    ProtectedPlaces result;
    std::vector<ProtectedPlace>& places = result.places;
    if constexpr (platform::IS_WINDOWS) {
        for (const KnownFolder folder :
             {KnownFolder::windows, KnownFolder::program_files, KnownFolder::program_files_x86,
              KnownFolder::program_data, KnownFolder::users}) {
            add(places, platform::known_folder(folder));
        }
    } else {
        for (const char* folder :
             {"/bin",   "/boot",   "/dev",   "/etc", "/home", "/lib",  "/lib32",
              "/lib64", "/libx32", "/media", "/mnt", "/opt",  "/proc", "/root",
              "/run",   "/sbin",   "/srv",   "/sys", "/usr",  "/var"}) {
            add(places, std::string(folder));
        }
    }
    // The profile both as the system and as the environment name it: a value
    // that is only in the environment can add protection, never remove it.
    add(places, platform::known_folder(KnownFolder::profile));
    add(places, platform::home_folder());
    for (const KnownFolder folder :
         {KnownFolder::desktop, KnownFolder::documents, KnownFolder::downloads,
          KnownFolder::pictures, KnownFolder::music, KnownFolder::videos}) {
        add(places, platform::known_folder(folder));
    }
    add_program_data_folders(places);
    add_account_homes(places, accounts);
    // Cleaning the state folder, or a folder above it, would delete the
    // user's settings and logs along with everything else there.
    add(places, platform::path_to_utf8(state_folder_location()));
    add(result.profile_folders, platform::known_folder(KnownFolder::users));
    return result;
}

} // namespace

ProtectedPlaces protected_places() {
    return protected_places_of(platform::account_homes());
}

std::string spelling_refusal_key(const std::string& folder, bool elevated) {
    if constexpr (!platform::IS_WINDOWS) {
        return !folder.empty() && folder[0] == '/' ? "" : "log_refused_spelling";
    }
    const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const bool drive = folder.size() >= 3 && is_letter(folder[0]) && folder[1] == ':' &&
                       is_path_separator(folder[2]);
    const bool double_separator =
        folder.size() >= 2 && is_path_separator(folder[0]) && is_path_separator(folder[1]);
    // \\?\ and \\.\ reach devices and skip the system's own path rules;
    // \??\ is the object manager's name for the same.
    const bool device_prefix =
        (double_separator && folder.size() >= 3 && (folder[2] == '?' || folder[2] == '.')) ||
        folder.starts_with("\\??\\");
    // Only a drive letter may be followed by a colon; any other one names a
    // stream of the folder (or of a file), not the folder itself.
    const std::size_t colon = folder.find(':', drive ? 2 : 0);
    if (device_prefix || colon != std::string::npos || (!drive && !double_separator)) {
        return "log_refused_spelling";
    }
    // Reserved names such as NUL or COM1 turn into devices when resolved.
    const std::string absolute = platform::absolute_path(folder);
    if (absolute.starts_with("\\\\.\\") || absolute.starts_with("\\\\?\\")) {
        return "log_refused_spelling";
    }
    if (double_separator && elevated) {
        return "log_refused_network";
    }
    return "";
}

std::optional<std::string> protected_place_in(std::string_view normal_folder,
                                              const ProtectedPlaces& places) {
    if (is_root(normal_folder)) {
        return std::string(normal_folder);
    }
    for (const ProtectedPlace& place : places.places) {
        if (covers(normal_folder, place.normal)) {
            return place.shown;
        }
    }
    // A folder directly inside the Users folder is a profile root.
    for (const ProtectedPlace& users : places.profile_folders) {
        if (normal_folder.size() <= users.normal.size() + 1 ||
            !covers(users.normal, normal_folder)) {
            continue;
        }
        const std::string_view rest = normal_folder.substr(users.normal.size() + 1);
        if (rest.find(SEPARATOR) == std::string_view::npos) {
            return std::string(normal_folder);
        }
    }
    return std::nullopt;
}

namespace {

std::atomic<TrustRules> trust_rules{TrustRules::detect};

bool superuser_rules() {
    if constexpr (platform::IS_WINDOWS) {
        return false; // an elevated process has its own rules there
    }
    const TrustRules rules = trust_rules.load();
    return rules == TrustRules::detect ? platform::is_superuser() : rules == TrustRules::superuser;
}

} // namespace

void set_trust_rules(TrustRules rules) {
    trust_rules.store(rules);
}

namespace {

// Opens `folder` as the rules in force allow. Root may delete every user's
// files, so under its rules no folder on the way, which its owner could swap
// for a link at any time, may lead it elsewhere: a folder reached only
// through a link is refused. Neither set when the folder cannot be opened.
StartFolder open_by_rules(const std::string& folder, bool superuser) {
    StartFolder start;
    if (!superuser) {
        start.directory = platform::Directory::open(folder);
        return start;
    }
    start.directory = platform::Directory::open_without_links(platform::absolute_path(folder));
    if (!start.directory) {
        if (const auto through_link = platform::Directory::open(folder)) {
            return refused(redirected_text(folder, through_link->final_path()));
        }
    }
    return start;
}

// The refusal of the opened `directory` when it is one of `places`, or holds
// one, by its identity; or when its identity cannot be read.
std::optional<std::string> identity_refusal(const std::string& folder,
                                            const platform::Directory& directory,
                                            const ProtectedPlaces& places) {
    const std::optional<platform::FileIdentity> identity = directory.identity();
    if (!identity) {
        return redirected_text(folder, std::nullopt);
    }
    for (const PlaceIdentity& place : identities_of(places)) {
        if (place.identity == *identity) {
            return protected_text(folder, place.shown);
        }
    }
    return std::nullopt;
}

} // namespace

StartFolder open_start_folder(const std::string& folder, bool elevated) {
    if (elevated) {
        platform::enforce_redirection_trust();
    }
    if (const std::string key = spelling_refusal_key(folder, elevated); !key.empty()) {
        return refused(t(key, {{"path", folder}}));
    }
    // The user database is read once: its lookups may ask a service.
    const std::vector<platform::AccountHome> accounts = platform::account_homes();
    const ProtectedPlaces places = protected_places_of(accounts);
    const std::string named = absolute_normal_form(folder);
    if (const auto place = protected_place_in(named, places)) {
        return refused(protected_text(folder, *place));
    }
    const bool superuser = superuser_rules();
    StartFolder start = open_by_rules(folder, superuser);
    if (!start.directory) {
        return start;
    }
    // Where the folder really is matters as much as its name: a link to the
    // home folder is refused like the home folder itself. A folder whose real
    // place cannot be told is refused too, in every mode: what cannot be
    // checked might be any of the places above.
    const std::optional<std::string> final_path = start.directory->final_path();
    if (!final_path) {
        return refused(redirected_text(folder, final_path));
    }
    start.real_normal = normal_form(*final_path);
    if (const auto place = protected_place_in(start.real_normal, places)) {
        return refused(protected_text(folder, *place));
    }
    // Whatever a cloud storage program keeps in sync is the user's, whatever
    // its name: deleting there deletes in the cloud, on every device.
    if (platform::inside_sync_root(*final_path)) {
        return refused(t("log_refused_sync_root", {{"path", folder}}));
    }
    // Paths can differ where the folder is the same: a bind mount of the
    // home, or of a folder above it, is the home by its identity.
    if (std::optional<std::string> line = identity_refusal(folder, *start.directory, places)) {
        return refused(std::move(*line));
    }
    if (const auto tree = system_tree_of(start.real_normal, accounts)) {
        return refused(t("log_refused_system", {{"path", folder}, {"place", *tree}}));
    }
    // Elevated, the folder must be the one named: any difference means a
    // link or junction on the way, planted perhaps by a standard user.
    if (elevated && start.real_normal != named) {
        return refused(redirected_text(folder, final_path));
    }
    // A folder every user keeps files in is theirs, not root's to empty.
    if (superuser && start.directory->shared_by_all_users()) {
        return refused(t("log_refused_shared", {{"path", folder}}));
    }
    return start;
}

WalkStart open_walk_start(const std::string& folder, const ExclusionMatcher& matcher,
                          bool elevated) {
    WalkStart start;
    if (folder.empty() || !platform::is_existing_directory(folder)) {
        start.missing = true;
        return start;
    }
    if (!start_scope(matcher, folder)) {
        return start;
    }
    StartFolder opened = open_start_folder(folder, elevated);
    if (!opened.refusal.empty()) {
        start.refusal = std::move(opened.refusal);
        return start;
    }
    if (!opened.directory) {
        return start;
    }
    // An exclusion may name where the folder really is rather than the name
    // it was reached by.
    std::optional<WalkScope> scope = start_scope(matcher, folder, opened.real_normal);
    if (!scope) {
        return start;
    }
    start.directory = std::move(opened.directory);
    start.scope = std::move(*scope);
    start.real_normal = std::move(opened.real_normal);
    return start;
}

} // namespace tidora
