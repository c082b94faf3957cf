#include "engine/start_folder.h"

#include <algorithm>
#include <initializer_list>

#include "core/messages.h"
#include "engine/exclusions.h"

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

void add(std::vector<ProtectedPlace>& places, const std::optional<std::string>& folder) {
    if (!folder || folder->empty()) {
        return;
    }
    std::string normal = absolute_normal_form(*folder);
    const auto same = [&](const ProtectedPlace& place) { return place.normal == normal; };
    if (std::none_of(places.begin(), places.end(), same)) {
        places.push_back({std::move(normal), *folder});
    }
}

std::string protected_text(const std::string& folder, const std::string& place) {
    if (CURRENT_LANG() == "en") {
        return "  Refused: " + folder + " is or contains the protected folder " + place +
               "; nothing is deleted there.";
    }
    return "  Abgelehnt: " + folder + " ist oder enthält den geschützten Ordner " + place +
           "; dort wird nichts gelöscht.";
}

std::string redirected_text(const std::string& folder, const std::optional<std::string>& target) {
    const bool english = CURRENT_LANG() == "en";
    if (!target) {
        return english ? "  Refused: where " + folder +
                             " really leads cannot be checked; nothing is deleted there."
                       : "  Abgelehnt: wohin " + folder +
                             " wirklich führt, lässt sich nicht prüfen; dort wird nichts "
                             "gelöscht.";
    }
    return english ? "  Refused: " + folder + " leads to " + *target +
                         " through a link or junction; nothing is deleted there."
                   : "  Abgelehnt: " + folder +
                         " führt über eine Verknüpfung oder einen Junction-Punkt nach " + *target +
                         "; dort wird nichts gelöscht.";
}

StartFolder refused(std::string line) {
    StartFolder start;
    start.refusal = std::move(line);
    return start;
}

} // namespace

ProtectedPlaces protected_places() {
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
    add(result.profile_folders, platform::known_folder(KnownFolder::users));
    return result;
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

StartFolder open_start_folder(const std::string& folder, bool elevated) {
    if (elevated) {
        platform::enforce_redirection_trust();
    }
    const ProtectedPlaces places = protected_places();
    const std::string named = absolute_normal_form(folder);
    if (const auto place = protected_place_in(named, places)) {
        return refused(protected_text(folder, *place));
    }
    StartFolder start;
    start.directory = platform::Directory::open(folder);
    if (!start.directory) {
        return start;
    }
    // Where the folder really is matters as much as its name: a link to the
    // home folder is refused like the home folder itself.
    const std::optional<std::string> final_path = start.directory->final_path();
    const std::string final_normal = final_path ? normal_form(*final_path) : std::string();
    if (final_path) {
        if (const auto place = protected_place_in(final_normal, places)) {
            return refused(protected_text(folder, *place));
        }
    }
    // Elevated, the folder must be the one named: any difference means a
    // link or junction on the way, planted perhaps by a standard user.
    if (elevated && (!final_path || final_normal != named)) {
        return refused(redirected_text(folder, final_path));
    }
    return start;
}

} // namespace tidora
