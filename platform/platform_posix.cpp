// The neutral answers and plain POSIX calls used off Windows.
#include "platform/directory.h"
#include "platform/elevation.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/stack_trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>

namespace tidora::platform {

// The result is a copy, because a later setenv or putenv may invalidate the pointer from getenv. A
// variable set to nothing comes back as an empty string, not nullopt, so home_folder and
// default_locale_name test for both.
std::optional<std::string> get_env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

namespace {

// The home folder that the user database gives the account, whatever HOME says.
std::string account_home() {
    // sysconf gives -1 when the system states no limit, and then 16384 bytes is the first guess.
    long size_hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size_hint > 0 ? static_cast<std::size_t>(size_hint) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the entry did not fit, so the buffer doubles and the call is repeated until the
    // buffer reaches 1 MiB. A missing account ends the loop too, but leaves `found` null.
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr)
        return {};
    // pw_dir points into `buffer`, so it must be copied into the returned string before the buffer
    // goes away.
    return found->pw_dir;
}

// The value of XDG_<key>_DIR in user-dirs.dirs ("$HOME/Name" or an absolute
// path, in double quotes), else `fallback` below the home folder.
std::optional<std::string> user_folder(std::string_view key, std::string_view fallback) {
    const std::string home = home_folder();
    if (home.empty())
        return std::nullopt;
    std::string config = get_env("XDG_CONFIG_HOME").value_or("");
    // A relative XDG_CONFIG_HOME is ignored like an unset one.
    if (config.empty() || config[0] != '/')
        config = home + "/.config";
    std::ifstream file(config + "/user-dirs.dirs");
    const std::string prefix = "XDG_" + std::string(key) + "_DIR=\"";
    std::string line;
    // If the file can't be opened, the first getline fails and the fallback is returned.
    while (std::getline(file, line)) {
        // The prefix ends with the opening quote, so the length test keeps that quote from being
        // taken for the closing one as well.
        if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"')
            continue;
        // With home /home/u, the line XDG_MUSIC_DIR="$HOME/Tunes" has 27 characters and the prefix
        // 15, so 11 remain: $HOME/Tunes. Dropping the 5 characters of $HOME below leaves /Tunes,
        // which gives /home/u/Tunes.
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0)
            return home + value.substr(5);
        // An empty or relative value is passed over, and the search goes on with the next line.
        if (!value.empty() && value[0] == '/')
            return value;
    }
    return home + "/" + std::string(fallback);
}

} // namespace

// An empty HOME counts as unset. The result can still be empty when the user database has no
// entry, so callers must check for that, as user_folder does.
std::string home_folder() {
    if (auto home = get_env("HOME"); home && !home->empty())
        return *home;
    return account_home();
}

// The path is joined to the current folder but not normalised: ../x in /a/b becomes /a/b/../x. An
// empty path, or a failure to read the current folder, returns the input unchanged.
std::string absolute_path(const std::string& path) {
    if (path.empty() || path[0] == '/')
        return path;
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error)
        return path;
    return (current / path).string();
}

std::optional<std::string> known_folder(KnownFolder folder) {
    switch (folder) {
    // The profile comes from the user database and ignores HOME, while the folders handled by
    // user_folder follow HOME first.
    case KnownFolder::profile: {
        std::string home = account_home();
        if (home.empty())
            return std::nullopt;
        return home;
    }
    case KnownFolder::users:
        return std::string("/home");
    case KnownFolder::desktop:
        return user_folder("DESKTOP", "Desktop");
    case KnownFolder::documents:
        return user_folder("DOCUMENTS", "Documents");
    case KnownFolder::downloads:
        // The key is singular although the fallback folder is plural.
        return user_folder("DOWNLOAD", "Downloads");
    case KnownFolder::pictures:
        return user_folder("PICTURES", "Pictures");
    case KnownFolder::music:
        return user_folder("MUSIC", "Music");
    case KnownFolder::videos:
        return user_folder("VIDEOS", "Videos");
    default:
        return std::nullopt; // the Windows folders exist only there
    }
}

std::optional<std::string> process_user_profile() {
    std::string home = account_home();
    if (home.empty())
        return std::nullopt;
    return home;
}

std::optional<std::string> real_path(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    // Given a null buffer, realpath allocates the result itself, so it has to be freed here. It
    // fails when the path does not exist.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::vector<std::string> mount_points() {
#ifdef __linux__
    std::ifstream file("/proc/self/mountinfo", std::ios::binary);
    // Files in /proc report a size of zero, so the text is read to its end instead of by size. The
    // extra parentheses keep this from being parsed as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    return mount_points_in(text);
#else
    return {};
#endif
}

std::string executable_path() {
    std::error_code error;
    auto target = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return target.string();
}

// Falls back to the current folder when the executable's link can't be read, and to "." when that
// fails too, so the result is not empty in those cases.
std::filesystem::path executable_folder() {
    std::string path = executable_path();
    if (!path.empty())
        return std::filesystem::path(path).parent_path();
    std::error_code error;
    auto current = std::filesystem::current_path(error);
    return error ? std::filesystem::path(".") : current;
}

std::vector<std::string> command_line_arguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < content.size()) {
        // Each argument ends with a NUL. The bytes a, NUL, NUL, b, NUL give "a", "" and "b": empty
        // arguments are kept, and the last NUL adds no extra one.
        std::size_t end = content.find('\0', start);
        if (end == std::string::npos)
            end = content.size();
        arguments.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

std::filesystem::path path_from_utf8(const std::string& text) {
    return std::filesystem::path(text);
}

std::string path_to_utf8(const std::filesystem::path& path) {
    return path.string();
}

// The effective id counts, so a program started through sudo or a setuid-root file answers true.
bool is_superuser() {
    return geteuid() == 0;
}

std::optional<std::uint32_t> effective_user_id() {
    return static_cast<std::uint32_t>(geteuid());
}

namespace {

// The range of user ids that useradd gives to people's accounts.
std::pair<std::uint32_t, std::uint32_t> person_user_ids() {
    // These limits stay in force when the file can't be read or lacks a key.
    std::pair<std::uint32_t, std::uint32_t> range{1000, 60000};
    std::ifstream file("/etc/login.defs");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string key;
        long long value = -1;
        // Comments and entries without a number fail the extraction. The upper bound makes the
        // casts below lossless.
        if (!(fields >> key >> value) || value < 0 || value > 0xFFFFFFFFLL)
            continue;
        if (key == "UID_MIN")
            range.first = static_cast<std::uint32_t>(value);
        else if (key == "UID_MAX")
            range.second = static_cast<std::uint32_t>(value);
    }
    return range;
}

} // namespace

std::vector<AccountHome> account_homes() {
    const auto [first_person, last_person] = person_user_ids();
    // getpwent keeps one position for the whole process.
    static std::mutex enumeration;
    // The lock covers the whole walk from setpwent to endpwent, since a second caller would
    // otherwise rewind or advance the first one's position.
    const std::lock_guard<std::mutex> lock(enumeration);
    std::vector<AccountHome> homes;
    std::set<std::string> seen;
    setpwent();
    while (const passwd* entry = getpwent()) {
        if (entry->pw_dir == nullptr || entry->pw_dir[0] == '\0')
            continue;
        const bool person = entry->pw_uid >= first_person && entry->pw_uid <= last_person;
        // Accounts may share a folder, which is listed once. If any of them is in the person
        // range, the entry is marked as a person's, whichever account came first.
        if (seen.insert(entry->pw_dir).second) {
            homes.push_back({entry->pw_dir, person});
        } else if (person) {
            for (AccountHome& home : homes) {
                if (home.folder == entry->pw_dir)
                    home.person = true;
            }
        }
    }
    endpwent();
    return homes;
}

// stat follows symbolic links, so a link and its target get the same identity. Device and inode
// are needed together, because inode numbers repeat across file systems.
std::optional<FileIdentity> file_identity(const std::string& path) {
    struct stat status {};
    if (path.empty() || stat(path.c_str(), &status) != 0)
        return std::nullopt;
    FileIdentity identity;
    identity.volume = static_cast<std::uint64_t>(status.st_dev);
    identity.file_low = static_cast<std::uint64_t>(status.st_ino);
    return identity;
}

std::string user_interface_locale_name() {
    return {};
}

std::string default_locale_name() {
    // The first variable that is set and not empty decides, as the C library
    // does for messages; "C" and "POSIX" name no language.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = get_env(variable);
        if (!value || value->empty())
            continue;
        // Cuts off the encoding and modifier: de_DE.UTF-8@euro becomes de_DE, and C.UTF-8 becomes
        // C, which yields an empty name.
        std::string name = value->substr(0, value->find_first_of(".@"));
        if (name == "C" || name == "POSIX")
            return {};
        return name;
    }
    return {};
}

// Changes ASCII letters alone, whatever the current locale. Bytes of multi-byte UTF-8 characters
// lie outside A to Z and pass through untouched.
std::string lower_case_invariant(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

std::string windows_stack_trace(unsigned) {
    return {};
}

// RTLD_NEXT searches the objects loaded after the one containing this call, so the result depends
// on which binary this function is linked into. Null means no later definition was found.
void* next_definition(const char* name) {
    return dlsym(RTLD_NEXT, name);
}

// False even for root; is_superuser is the check that looks at the user id.
bool is_user_an_admin() {
    return false;
}

void enforce_redirection_trust() {}

void expose_placeholders() {}

bool inside_sync_root(const std::string& /*folder*/) {
    return false;
}

RecycleBinResult empty_recycle_bin(unsigned /*flags*/) {
    RecycleBinResult result;
    result.failure = "the recycle bin exists only on Windows";
    return result;
}

std::optional<std::uint64_t> free_disk_bytes(const std::string& folder) {
    struct statvfs figures {};
    if (folder.empty() || statvfs(folder.c_str(), &figures) != 0)
        return std::nullopt;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Both are
    // widened first so that the product can't overflow 32 bits.
    return static_cast<std::uint64_t>(figures.f_bavail) *
           static_cast<std::uint64_t>(figures.f_frsize);
}

bool drive_root_exists(char /*letter*/) {
    return false;
}

std::string long_path_name(const std::string& path) {
    return path;
}

} // namespace tidora::platform
