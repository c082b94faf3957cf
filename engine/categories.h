// The catalogue of the eleven cleaning categories.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/level.h"
#include "engine/elevation.h"

namespace tidora {

// What a category does with what it names. The settings file and the
// command line know a category by its key only, never by its action.
enum class CategoryAction {
    clean_folders,     // deletes the contents of its folders
    empty_recycle_bin, // asks the shell to empty the recycle bin of every drive
};

// One folder whose contents a category cleans.
struct CategoryFolder {
    std::string path;
    // What the folder belongs to, for `tidora-cli list`: a browser and its
    // profile, say. Empty for a folder of the system or of no one program.
    std::string owner;
    // Asked just before the folder is cleaned: true when a program has it in
    // use, so that the clean leaves it for another time. Empty when nothing
    // holds the folder in a way that cleaning it would hurt.
    std::function<bool()> in_use;
    // The program whose running keeps the folder (a browser's name), so that
    // a run says once per program, not once per folder, that it left it.
    // Empty where `in_use` is empty or names no one program.
    std::string program;
};

// Folders that only a run can know, and what stood in the way of finding
// them: lines already in the language, one for each file that could not be
// used (a browser's list of profiles that is not what it should be).
struct FoundFolders {
    std::vector<CategoryFolder> folders;
    std::vector<std::string> warnings;
};

// A line shown under a category's row, and one logged when it is cleaned.
struct CategoryNote {
    std::string text_key; // catalogue key of the row's line
    std::string log_key;  // catalogue key of the "warn" line before the clean
    // How strongly the row's line speaks; the window gives each level its
    // colour from the theme.
    Level level = Level::yellow;
};

struct Category {
    std::string key;
    std::string label_key;
    std::vector<CategoryFolder> folders; // empty for the recycle bin
    // Folders found when a run reaches the category, after `folders`: the
    // browsers' caches, for the profiles their own files list. Asked on the
    // run's worker, never while the catalogue is built, since it reads files
    // (and on Windows the registry). Empty for most categories.
    std::function<FoundFolders()> find_folders;
    bool admin = false;
    CategoryAction action = CategoryAction::clean_folders;
    std::optional<CategoryNote> note;
    // A category that costs the user something once cleaned (the shader
    // cache is rebuilt slowly, game by game) is chosen only on purpose: a
    // first start leaves it out.
    bool selected_by_default = true;
    // Whether its size joins the overall verdict and total: a cache the user
    // has no reason to clean should not turn the system yellow by its size.
    bool counts_in_total = true;
};

// Whether `category` is out of reach of this process: it needs an
// administrator, and `administrator` says the process is not one.
bool needs_administrator(const Category& category, bool administrator);

// The keys of `categories`, in their order.
std::vector<std::string> keys_of(const std::vector<Category>& categories);

// Each category's key and whether a first start selects it, in catalogue
// order: what read_settings takes for the keys a file does not name.
std::vector<std::pair<std::string, bool>>
default_selection(const std::vector<Category>& categories);

// The INet cache below the local application data folder, in Windows's
// spelling: the iecache category cleans it, and the place where Outlook
// opens attachments inside it is never cleaned (kept_places).
inline constexpr std::string_view INET_CACHE_BELOW_LOCAL_APP_DATA = "Microsoft\\Windows\\INetCache";

// `base` and `components` joined with the system's path separator.
std::string join_path(std::string base, std::initializer_list<std::string_view> components);

// The home prefix "~" and environment references ($NAME, ${NAME}; %NAME% on
// Windows, case-insensitively) replaced; unset references stay as written and
// replaced values are not scanned again. Never touches the file system.
std::string expand(const std::string& path_template);

// `path_template` expanded as `expand` does, and whether a reference in this
// system's own spelling stayed as written because its variable is not set:
// %NAME% on Windows, $NAME or ${NAME} elsewhere. Windows folder names often
// hold a "$" ($Recycle.Bin), so there a "$" left alone is taken as a name.
struct Expansion {
    std::string path;
    bool unset_reference = false;
};
Expansion expand_checked(const std::string& path_template);

// The eleven categories in catalogue order. A standard process finds the folders through the
// current environment. An elevated one never reads the environment for them:
// the Windows folder comes from the system, the user's application-data
// folders from the shell's known folders, and the temporary folder is the
// local one's "Temp"; a folder the system cannot name stays a template.
std::vector<Category> build_categories(Elevation elevation = Elevation::detect);

} // namespace tidora
