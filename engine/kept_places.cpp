/*
 * Collects the folders that stay protected whatever the user's exclusions say, and builds the
 * matcher that holds both. kept_places starts from Outlook's own folders, or the ones a test set,
 * and adds the INet cache locations on Windows; walk_exclusions then hands each place to the
 * matcher.
 */
#include "engine/kept_places.h"

#include <mutex>

#include "engine/categories.h"
#include "platform/environment.h"
#include "platform/system_activity.h"
#include "platform/system_kind.h"

namespace tidora {
namespace {

// Never destroyed: detached workers may still walk while the process ends.
std::mutex& outlook_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::optional<std::vector<std::string>>& test_outlook_folders() {
    static auto* folders = new std::optional<std::vector<std::string>>;
    return *folders;
}

std::vector<std::string> outlook_folders() {
    {
        std::lock_guard lock(outlook_mutex());
        // A set but empty list counts as an answer too: it means no Outlook folders, and the
        // system is not asked.
        if (test_outlook_folders()) {
            return *test_outlook_folders();
        }
    }
    return platform::outlook_secure_temp_folders();
}

// Content.Outlook inside the INet cache below the local application data
// folder `local`.
std::optional<std::string> outlook_cache_below(const std::optional<std::string>& local) {
    // An empty folder would otherwise give a path that begins at a bare backslash and names no
    // drive.
    if (!local || local->empty()) {
        return std::nullopt;
    }
    // Only Windows has the INet cache, so its separator is Windows's.
    return *local + "\\" + std::string(INET_CACHE_BELOW_LOCAL_APP_DATA) + "\\Content.Outlook";
}

} // namespace

std::vector<std::string> kept_places() {
    std::vector<std::string> places = outlook_folders();
    if constexpr (platform::IS_WINDOWS) {
        // Both sources often name the same folder; the repeat is harmless, as the matcher keeps
        // each normal form once.
        for (const std::optional<std::string>& local :
             {platform::known_folder(platform::KnownFolder::local_app_data),
              platform::get_env("LOCALAPPDATA")}) {
            if (const std::optional<std::string> cache = outlook_cache_below(local)) {
                places.push_back(*cache);
            }
        }
    }
    return places;
}

ExclusionMatcher walk_exclusions(const ExclusionList& exclusions) {
    ExclusionMatcher matcher(exclusions);
    for (const std::string& place : kept_places()) {
        matcher.protect(place);
    }
    return matcher;
}

void set_outlook_folders(std::optional<std::vector<std::string>> folders) {
    std::lock_guard lock(outlook_mutex());
    test_outlook_folders() = std::move(folders);
}

} // namespace tidora
