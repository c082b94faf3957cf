// Places inside the cleaned folders that no walk deletes, enters or measures,
// whatever the exclusion list says: Outlook opens an attachment from a folder
// of its own inside the INet cache, and a user who edited and saved it there
// may hold the only copy of those edits.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/exclusions.h"

namespace tidora {

// Every folder that Outlook's settings name for opened attachments (each
// Office version's), and on Windows the INet cache's Content.Outlook, found
// both where the system keeps the user's local application data and where
// the environment says: what only the environment names adds protection and
// never takes any away. Read afresh on every call.
std::vector<std::string> kept_places();

// The matcher a walk applies: the user's `exclusions` and the kept places.
ExclusionMatcher walk_exclusions(const ExclusionList& exclusions);

// For tests: the folders that Outlook's settings name from now on; nullopt
// asks the system again.
void set_outlook_folders(std::optional<std::vector<std::string>> folders);

} // namespace tidora
