// Where a walk may start. Measuring and cleaning both open their folder here,
// so the size shown for a folder and what cleaning it would delete agree.
//
// A category folder comes from names that the user controls (the environment,
// or a folder that does not exist yet and that any program of the user can
// create as a junction). So a folder that is, or contains, one of the places
// that hold the system or the user's own files is refused in every mode; and
// an elevated process also refuses a folder that the system resolves to any
// other place than the one named, since a link lies somewhere on the way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exclusions.h"
#include "engine/tree_walk.h"
#include "platform/directory.h"

namespace tidora {

struct ProtectedPlace {
    std::string normal; // normal form, for comparing
    std::string shown;  // as the system named it, for the log
};

// Drive roots and "/" are protected by their form alone; these are the rest.
// A place whose real location differs from its name (a junction, a link) is
// listed under both, so a folder reached either way is judged the same.
struct ProtectedPlaces {
    std::vector<ProtectedPlace> places;
    // Folders whose every direct child is a user's profile (the Users folder).
    std::vector<ProtectedPlace> profile_folders;
};

// The protected places of this system and this user, read afresh: on Windows
// the Windows folder, both Program Files, ProgramData, the Users folder, the
// profile and its Desktop, Documents, Downloads, Pictures, Music and Videos;
// elsewhere the home folder, its user folders, and the system's own top-level
// folders (/usr, /etc and their peers). Besides, in both, the folders where
// programs keep their own data (AppData with Local, Roaming and LocalLow, and
// OneDrive; ~/.config, ~/.local, ~/.local/share, ~/.ssh, ~/.gnupg, ~/.mozilla
// and the XDG folders as set, and the disks mounted below /media, /run/media
// and /mnt), and this program's own state folder, with every folder above it.
// Elsewhere than Windows, every account's home in the user database is
// protected with its usual user folders and the same private folders.
ProtectedPlaces protected_places();

// Why `folder` is refused for its spelling alone, as the key of the log line;
// empty when it is a plain absolute path. Relative paths would clean wherever
// the program was started, and on Windows a stream (C:\Users\me::$INDEX_
// ALLOCATION), a device or a \\?\ or \\.\ prefix names something else than
// its letters suggest. Elevated, a network folder is refused too: the share's
// server decides what it holds.
std::string spelling_refusal_key(const std::string& folder, bool elevated);

// What the folder with the absolute normal form `normal_folder` is or contains
// of `places`, as text for the log; nullopt when it may be walked.
std::optional<std::string> protected_place_in(std::string_view normal_folder,
                                              const ProtectedPlaces& places);

struct StartFolder {
    std::optional<platform::Directory> directory; // set when the walk may begin
    std::string refusal;                          // the "warn" line when refused
    // The normal form of where the opened folder really is. Below it the walk
    // never follows a link, so a subfolder's real path is this plus its names.
    std::string real_normal;
};

// Opens the existing folder `folder` to walk it from that handle only, or
// refuses it with a line in the current language that names it and says why:
// for its spelling; for being or holding a protected place by its name, by
// where it really is or by its identity (a bind mount of the home is the
// home); for a real location that cannot be read; on Windows for lying in a
// cloud storage program's sync root (platform::inside_sync_root); on Linux
// and its peers for lying inside a system tree (/usr, /etc, /var and the
// like, but for /var/tmp, one's own folder below /run/user and a person's
// home there); elevated for a
// real location other than the one named; and under root's rules for a link
// anywhere on the way and for a folder shared by all users (/tmp). Neither is
// set when the folder cannot be opened.
StartFolder open_start_folder(const std::string& folder, bool elevated);

// A folder a walk may start at, opened, with the exclusions that reach into
// it; or why there is none.
struct WalkStart {
    std::optional<platform::Directory> directory; // set when the walk may begin
    WalkScope scope;
    std::string real_normal; // as StartFolder has it
    std::string refusal;     // as StartFolder has it
    bool missing = false;    // no folder by that name (or no name at all)
};

// Opens `folder` for measuring or cleaning: nothing when it is missing,
// excluded by `matcher` (by its name or by where it really is) or refused
// by open_start_folder, or when it cannot be opened. Only a missing or a
// refused folder says so; the caller decides whether the user hears of it.
// The matcher must outlive the scope.
WalkStart open_walk_start(const std::string& folder, const ExclusionMatcher& matcher,
                          bool elevated);

// Whose rules open_start_folder applies beside the ones above: root's on
// Linux and its peers (effective user id 0), which may delete any user's
// files and so trusts no link and no folder that other users share, or those
// of every other user. Windows has its own notion of an elevated run instead.
enum class TrustRules { detect, standard_user, superuser };

// For tests: the rules from now on; `detect` asks the system again.
void set_trust_rules(TrustRules rules);

} // namespace tidora
