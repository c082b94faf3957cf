// The one place where the program talks to the operating system directly.
//
// Every Windows API call lives behind this header (platform_windows.cpp); other
// systems get the neutral fallbacks and the POSIX file-system calls
// (platform_posix.cpp). Nothing here reports a failure by throwing: failures
// become neutral answers (false, 0, nullopt, an empty text).
//
// Texts are UTF-8 everywhere; on Windows they are converted to UTF-16 here.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidora::platform {

#ifdef _WIN32
inline constexpr bool IS_WINDOWS = true;
inline constexpr char PATH_SEPARATOR = '\\';
#else
inline constexpr bool IS_WINDOWS = false;
inline constexpr char PATH_SEPARATOR = '/';
#endif

// ---------------------------------------------------------------- environment

// The value of an environment variable, or nullopt when it is not set.
// On Windows names are matched without regard to case, as the system does.
std::optional<std::string> get_env(const std::string& name);

// The user's home folder (USERPROFILE on Windows, HOME elsewhere); may be empty.
std::string home_folder();

// The path made absolute against the current folder, lexically: links are
// not resolved (Windows: GetFullPathNameW). Unchanged where that fails.
std::string absolute_path(const std::string& path);

// Folders as the system itself names them. On Windows the environment is
// never read for them: the Windows folder comes from
// GetSystemWindowsDirectoryW, the user's known folders from
// SHGetKnownFolderPath. Elsewhere only the user's folders exist: the
// account's home folder from the user database, "/home" as the folder of all
// homes, and the XDG user folders as the desktop finds them (user-dirs.dirs
// below the home folder, their usual names where it names none). nullopt
// where the system has no such folder or the call fails.
enum class KnownFolder {
    windows,
    local_app_data,
    local_app_data_low, // AppData\LocalLow, where sandboxed programs keep their data
    roaming_app_data,
    program_files,
    program_files_x86,
    program_data,
    users, // the folder that holds every user's profile
    profile,
    desktop,
    documents,
    downloads,
    pictures,
    music,
    videos,
    onedrive,
};
std::optional<std::string> known_folder(KnownFolder folder);

// The profile folder of the user this process runs as, as the system records
// it (Windows: GetUserProfileDirectoryW for the process token, which reads
// the machine's ProfileList, not the user's own registry values); elsewhere
// the account's home from the user database. nullopt when it cannot be read.
std::optional<std::string> process_user_profile();

// Whether `folder` lies strictly inside that profile, both taken where they
// really lead (real_path, where the folder exists) and compared by the Windows
// path rules; false when the profile is unknown. An elevated process trusts
// the user's own folder settings only that far.
bool inside_process_user_profile(const std::string& folder);

// The path with every link on the way resolved, as the system finds the
// object it names (POSIX realpath; Windows the final path of the opened
// object); nullopt when nothing is there or the system cannot tell.
std::optional<std::string> real_path(const std::string& path);

// The folders where file systems are mounted (Linux: /proc/self/mountinfo);
// empty elsewhere, where mounted volumes are reparse points that walks never
// enter anyway.
std::vector<std::string> mount_points();
// The mount points listed in the text of a mountinfo file, with the kernel's
// octal escapes (\040 for a space) undone.
std::vector<std::string> mount_points_in(std::string_view mountinfo);

// The folder that holds the running executable; the current folder if unknown.
std::filesystem::path executable_folder();

// The running executable's own path and the process's command-line arguments,
// argument 0 included, as the system reports them.
std::string executable_path();
std::vector<std::string> command_line_arguments();

// A path from UTF-8 text and back, so that non-ASCII names survive on Windows.
std::filesystem::path path_from_utf8(const std::string& text);
std::string path_to_utf8(const std::filesystem::path& path);

// Whether this process runs as the superuser (POSIX effective user id 0),
// who may delete any user's files. False on Windows, where an elevated
// process has rules of its own (is_user_an_admin).
bool is_superuser();

// The effective user id of this process; nullopt on Windows.
std::optional<std::uint32_t> effective_user_id();

// One account's home folder from the user database.
struct AccountHome {
    std::string folder;
    // A person's account, one in the range of user ids that login tools hand
    // out (UID_MIN to UID_MAX of /etc/login.defs, 1000 to 60000 if unset),
    // not one that a service runs as with a system folder for its home.
    bool person = false;
};

// The home folders of every account of the user database (getpwent), in its
// order, each once; empty on Windows, where the Users folder holds every
// profile.
std::vector<AccountHome> account_homes();

// ---------------------------------------------------------------- language

// kernel32 GetUserDefaultUILanguage mapped to a locale name such as "de_DE";
// empty off Windows or when the identifier has no name.
std::string user_interface_locale_name();

// The process's default locale name (setlocale / LANG on POSIX); may be empty.
std::string default_locale_name();

// `text` (UTF-8) lower-cased the way Windows compares file names: the system
// maps it (LCMapStringEx, invariant locale, LCMAP_LOWERCASE), so every letter
// it knows folds, not only those of one table. Elsewhere only the ASCII
// letters fold: the program folds paths on Windows alone, and the fallback
// only lets the Windows path rule be tried on other systems. Bytes that are not
// valid UTF-8 are kept as they are, so two different broken names stay apart.
std::string lower_case_invariant(std::string_view text);

// ---------------------------------------------------------------- crash reports

// The calls leading to the caller, one per line ("12# symbol+0x1f in
// module+0x1a2b"), read with CaptureStackBackTrace and dbghelp; the first
// `skip` of them, from the caller up, are left out. Empty off Windows, where the crash reports
// read the chain of calls themselves.
std::string windows_stack_trace(unsigned skip);

// ---------------------------------------------------------------- shell

// shell32 IsUserAnAdmin; false off Windows and on any failure.
bool is_user_an_admin();

// Opts the process into the system's redirection trust policy (enforced), so
// that it no longer follows junctions that a standard user created. Done
// once per process; ignored off Windows and where the system lacks the policy.
void enforce_redirection_trust();

// Asks the system to list the placeholders of cloud storage programs as what
// they are (ntdll RtlSetProcessPlaceholderCompatibilityMode with
// PHCM_EXPOSE_PLACEHOLDERS), for the whole process: a process not known to
// handle them may otherwise see them as ordinary files and folders, and its
// walks could not tell them apart. Done once; ignored off Windows and where
// the system lacks the call (before Windows 10 1803, wine).
void expose_placeholders();

// Whether `folder` lies in the sync root that a cloud storage program has
// registered (cldapi CfGetSyncRootInfoByPath): what is deleted there is
// deleted in the cloud too. False off Windows and where the system lacks the
// call.
bool inside_sync_root(const std::string& folder);

// The result of SHEmptyRecycleBinW(nullptr, nullptr, flags).
struct RecycleBinResult {
    bool called = false;      // false: the shell function could not be reached
    std::int32_t hresult = 0; // the HRESULT, read as signed, when called
    std::string failure;      // why the call could not be made, when not called
};
RecycleBinResult empty_recycle_bin(unsigned flags);

// The path with each short 8.3 component (C:\Users\MAXMUS~1) replaced by its
// long name (C:\Users\Max Mustermann), the form the folder chooser returns.
// Unchanged where that fails, for a path that does not exist, and off Windows.
std::string long_path_name(const std::string& path);

// Whether the root of drive `letter` ("C" gives C:\) exists; false off Windows.
// A network drive (DRIVE_REMOTE) that does not answer within
// REMOTE_DRIVE_WAIT counts as missing: a disconnected share would otherwise
// hold the caller for twenty seconds or more.
bool drive_root_exists(char letter);
inline constexpr std::chrono::milliseconds REMOTE_DRIVE_WAIT{300};

// `question`'s answer when it comes within `wait`, asked on a thread of its
// own; nullopt when it does not, and the thread is left to finish alone.
std::optional<std::uint32_t> answer_within(std::chrono::milliseconds wait,
                                           std::function<std::uint32_t()> question);

// ---------------------------------------------------------------- directories
//
// Walking and deleting go through directory handles, never through path
// strings re-resolved by the system: a folder swapped for a link between
// listing it and entering it is refused instead of followed, and removals act
// on names relative to the handle of the folder that was listed.

enum class EntryKind {
    file,              // a regular file or any other non-folder entry
    directory,         // a real folder (never a link)
    link_to_directory, // symbolic link, junction or other reparse point to a folder
    link_to_file,      // link to a file, or a dangling link
    // A socket, a FIFO or a device node (POSIX), an AF_UNIX socket (Windows):
    // an entry a running program or the system talks through, not a file
    // that holds data.
    special,
};

// A lock held on a file for as long as this object lives (POSIX flock,
// Windows LockFileEx). The system ties it to the open file, not to the
// process: two opens of the same file conflict even within one process, and
// the lock ends when the file is closed, which the system does for a process
// that ends, however it ends.
class FileLock {
public:
    FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    FileLock& operator=(FileLock&& other) noexcept {
        if (this != &other) {
            FileLock old(std::move(*this)); // lets go of the lock held so far
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Closes the file, which lets go of the lock (directory_*.cpp).
    ~FileLock();

private:
    friend class Directory;
    struct Handle;
    explicit FileLock(Handle* handle) noexcept : handle_(handle) {}
    Handle* handle_ = nullptr;
};

// The POSIX permission bits of the files the program keeps for itself: read
// and write for their owner alone.
inline constexpr std::uint32_t OWNER_ONLY_FILE_MODE = 0600;

// What one try for a lock found: the lock held, another open of the file
// holding it, or neither (the file could not be opened or was refused).
struct FileLockAttempt {
    std::optional<FileLock> lock;
    bool busy = false;
};

struct DirEntry {
    // One component, no separators. On Windows a name holding an unpaired
    // surrogate comes in its WTF-8 form, which the calls below take back as
    // the very name the system listed.
    std::string name;
    EntryKind kind = EntryKind::file;
    bool size_known = false; // the listing already gave the size (Windows)
    std::uint64_t size = 0;  // valid when size_known
    // The listing already gave the entry's own time stamps (Windows, every
    // entry, a link's own and never its target's); newest_time as in EntryInfo.
    bool time_known = false;
    std::chrono::system_clock::time_point newest_time{}; // valid when time_known
    // Windows: a placeholder of a cloud or storage provider, or an offline
    // file (platform/reparse_points.h), listed with the kind `special` so
    // that nothing opens, deletes or enters it; told apart for the count.
    bool placeholder = false;
};

// Why a child folder could not be opened. A walk that holds many handles at
// once tries again later when the system ran out of them, and tells the user
// of any other failure but a folder that is simply gone. The last two come
// from open_child_on_same_mount alone: the child is a mount point, of another
// file system or of a folder of the same one (a bind mount).
enum class OpenFailure { none, gone, out_of_handles, other, other_file_system, other_mount };

// What one look at a non-folder entry tells beside its kind.
struct EntryInfo {
    // In bytes; for a link followed, its target's size. nullopt when it
    // cannot be read: a dangling link followed has none.
    std::optional<std::uint64_t> size;
    // The later of the entry's own last-write and creation times on Windows,
    // of its mtime and ctime elsewhere: a link's own, never its target's.
    std::chrono::system_clock::time_point newest_time{};
    // POSIX: a regular file with other hard links, from the same look. Its
    // data stays under those, so removing this name frees nothing. Windows
    // reads the count on the handle it deletes by (Removal::other_names).
    bool other_names = false;
};

// What makes a file or folder the one it is, whatever path names it: the
// device and inode on POSIX, the volume's serial number and the file ID on
// Windows. A bind mount, a junction or another spelling of a folder has the
// identity of the folder itself.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file_high = 0; // the upper half of a 128-bit Windows file ID; 0 on POSIX
    std::uint64_t file_low = 0;
    bool operator==(const FileIdentity&) const = default;
    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of what `path` names, a final link followed; nullopt when
// nothing is there or it cannot be read.
std::optional<FileIdentity> file_identity(const std::string& path);

class Directory {
public:
    // Opens a folder by path. A link to a folder at the path itself is
    // followed (the cleaned folder may be reached through one); nothing below
    // it ever is.
    static std::optional<Directory> open(const std::string& path);

    // Opens the folder at the absolute `path` without following any link on
    // the way, the last component included, so that no one who may change a
    // folder above it can redirect the open: Linux openat2 with
    // RESOLVE_NO_SYMLINKS, else component by component from "/" with
    // O_NOFOLLOW (always with `by_components`, so that tests reach the path
    // that systems without openat2 take). nullopt on Windows, where elevated
    // runs compare the final path instead.
    static std::optional<Directory> open_without_links(const std::string& path,
                                                       bool by_components = false);
    // Opens the folder at the absolute `path` from "/" down, one name at a
    // time, following no link, and only when nobody but the superuser can
    // have changed the way there, or to a folder of the superuser's inside
    // it: every folder on the way, and the folder itself, belongs to the
    // superuser and is writable by nobody else, unless it has the sticky bit
    // (as /tmp), where others may add their own entries but not rename or
    // remove the superuser's. The folder that is kept in it must then pass
    // belongs_to_superuser_alone. The checks are made on each opened handle,
    // so the folder returned is the one checked. nullopt when anything
    // fails, "..", a link or a missing folder included, and always on Windows.
    static std::optional<Directory> open_trusted_by_superuser(const std::string& path);

    Directory(Directory&& other) noexcept;
    Directory& operator=(Directory&& other) noexcept;
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory();

    // Opens the child folder `name` without following links: fails when the
    // child is (or has meanwhile become) a link, a reparse point or no folder.
    std::optional<Directory> open_child(const std::string& name) const;

    // open_child, telling why it failed in `failure` (none when it opened).
    std::optional<Directory> open_child(const std::string& name, OpenFailure& failure) const;

    // open_child that also refuses a child where any mount begins, a bind
    // mount of a folder on the same disk included, so that a walk stays on
    // the mount it started on: Linux asks openat2 to refuse the crossing in
    // the same call (RESOLVE_NO_XDEV), or, where the kernel or a container's
    // filter refuses openat2, compares the opened child's mount (statx) and
    // device with this folder's. Elsewhere it is open_child: BSD and macOS
    // walks compare devices, and on Windows a mounted volume is a reparse
    // point, which open_child refuses anyway.
    //
    // A rule of the open rather than of the walk, since only the open can
    // make it cost nothing (openat2 answers in the call that opens) and hold
    // for the very folder opened; a method of its own, since the program's
    // state folder may well lie on a mount of its own below the home.
    std::optional<Directory> open_child_on_same_mount(const std::string& name,
                                                      OpenFailure& failure) const;

    // Lists the folder's entries ("." and ".." left out) into `out`, replacing
    // its content. Returns false when the listing failed; `out` then holds
    // what was read before the failure.
    bool read_entries(std::vector<DirEntry>& out) const;

    // Size and newest time of the non-folder entry `name` (on POSIX of a
    // folder too, whose times the Windows listing gives), read in one look
    // at the entry itself (one stat on POSIX, one open on Windows); only a
    // link whose target is sized takes a second. With `through_links`, a
    // link to a file gives its target's size; without, nothing is opened or
    // read through a link, and a link gives 0. nullopt when the entry itself
    // cannot be read.
    std::optional<EntryInfo> entry_info(const std::string& name, bool through_links = true) const;

    // The size of entry_info alone.
    std::optional<std::uint64_t> entry_size(const std::string& name,
                                            bool through_links = true) const;

    // The folder's path as the system resolves it for the open handle, with
    // every link and junction on the way replaced by its target; nullopt
    // when the system cannot tell.
    std::optional<std::string> final_path() const;

    // final_path, or where the system cannot tell it (Linux names no path
    // longer than a page, macOS none beyond PATH_MAX), that of the nearest
    // folder above it that it can, found by climbing ".." from this handle:
    // so the answer still says where the folder lies now, at any depth.
    // nullopt when no level can be told.
    std::optional<std::string> final_path_or_above() const;

    // Whether the entry `name` itself (a link's own, never its target)
    // belongs to the user the process runs as (POSIX effective uid): one
    // look at the entry. False when it cannot be read; true on Windows.
    bool is_own_entry(const std::string& name) const;

    // The file system the folder lies on (POSIX st_dev), so that a walk can
    // stop where another one is mounted; nullopt on Windows, where a mounted
    // volume is a reparse point and never entered.
    std::optional<std::uint64_t> device() const;

    // The folder's identity (file_identity); nullopt when it cannot be read.
    std::optional<FileIdentity> identity() const;

    // Whether every user may create entries in the folder while only their
    // owners may remove them (world-writable with the sticky bit, as /tmp):
    // a folder of every user's files. False on Windows.
    bool shared_by_all_users() const;

    // Removes the non-folder entry `name`; a link of any kind, to a folder
    // too, is removed as a link. On Windows a read-only attribute of the entry
    // itself is cleared first, but only on a file with no other hard link
    // (the attribute belongs to the file, so its other names would keep the
    // change); such a file is left in place. A file that another program
    // holds an oplock on is left in place instead of waited for.
    bool remove_file(const std::string& name) const;

    // What one remove_file did.
    struct Removal {
        bool removed = false;
        // Windows: the file had other hard links when it was removed (read on
        // the handle it was deleted by): its data stays under those, so
        // removing this name frees nothing. On POSIX the walk's own look at
        // the entry tells it (EntryInfo::other_names), and this stays false.
        bool other_names = false;
        // Not removed because the system denied the right to (an access
        // control list, a file of another user), rather than for a file in use.
        bool access_denied = false;
    };
    // remove_file, telling what it did.
    Removal remove_file_reporting(const std::string& name) const;

    // Removes `name` if it is an empty folder. A link to a folder is removed as
    // a link where the system allows that (Windows), and otherwise stays.
    bool remove_empty_directory(const std::string& name) const;

    // Whether an entry `name` still exists (without following a link).
    bool entry_exists(const std::string& name) const;

    // The files the program keeps in a folder of its own. An elevated
    // program keeps them in a folder a standard user may change, so none of
    // these writes through a link, into a file that has another name
    // somewhere else (a hard link), or into anything but a regular file: such
    // an entry could stand for any file of the system. A refused entry reads
    // as missing and takes no write; nothing outside the folder is touched.

    // Opens the child folder `name`, created first where nothing has that
    // name (owner-only on POSIX), without following a link: a link or
    // reparse point at the name, or anything that is no folder, is refused.
    std::optional<Directory> open_or_create_child(const std::string& name) const;

    // Whether the folder belongs to the superuser and nobody else may write
    // into it (POSIX: owner 0, no group or other write bit); false on Windows
    // and when that cannot be read.
    bool belongs_to_superuser_alone() const;

    // Makes the folder, through its handle, open to its owner alone (POSIX
    // 0700) when it belongs to this process's user; false when it belongs to
    // another or cannot be changed. Nothing on Windows, where the folder
    // keeps the rights it inherits.
    bool restrict_to_owner() const;

    // Takes the group's and others' rights from the regular file `name`
    // (POSIX: its mode with OWNER_ONLY_FILE_MODE's bits at most), when it
    // belongs to this process's user and has no other name, opened without
    // following a link; false when it is missing, refused or cannot be
    // changed. Nothing on Windows.
    bool restrict_file_to_owner(const std::string& name) const;

    // The whole content of the regular file `name`; nullopt when it is
    // missing, unreadable or refused. With `through_link` a link at the name
    // is followed; without, a link and a file with more than one hard link
    // are refused. `permissions`, where given, receives the file's POSIX
    // permission bits (OWNER_ONLY_FILE_MODE on Windows).
    std::optional<std::string> read_whole_file(const std::string& name, bool through_link,
                                               std::uint32_t* permissions = nullptr) const;

    // Appends `text` in one write to the regular file `name`, which is created
    // where missing (owner-only on POSIX), so that lines of other writers
    // never split it. False when the file is refused or the write fails.
    bool append_to_file(const std::string& name, std::string_view text) const;

    // Tries once, without waiting, for an exclusive lock on the regular file
    // `name`, created empty (owner-only on POSIX) where missing. The file is
    // opened as append_to_file opens its files, without waiting on a pipe: a
    // link, a file with another hard link or anything but a regular file is
    // refused, and so, on POSIX, is a file that belongs to another user, who
    // could hold its lock for as long as they like. Nothing is written.
    FileLockAttempt try_lock_file(const std::string& name) const;

    // Replaces the file `name` with one holding `content`, so that a reader
    // finds the old content or the new, never a part: the content goes into
    // the new file `temporary_name`, which is flushed to disk and renamed
    // over `name`. The temporary file is created new: an entry already at
    // that name, a link included, makes the replacement fail. A link at `name`
    // is itself replaced, never written through. On any failure the temporary
    // file is removed again and `name` is left as it was. Callers pass a name
    // nobody can guess, so that no link can be planted there beforehand. On
    // POSIX the new file gets `permissions`, within OWNER_ONLY_FILE_MODE.
    bool replace_file_contents(const std::string& name, std::string_view content,
                               const std::string& temporary_name,
                               std::uint32_t permissions = OWNER_ONLY_FILE_MODE) const;

private:
    struct Handle;
    explicit Directory(Handle* handle) noexcept;
    Handle* handle_ = nullptr;
};

// For tests: open_child_on_same_mount compares mounts by statx alone, as on
// a system whose kernel or filter refuses openat2, while `by_statx` is true.
void check_mounts_by_statx(bool by_statx);

// Kind of the entry at `path` itself, without following a final link; nullopt
// when nothing is there.
std::optional<EntryKind> entry_kind(const std::string& path);

// Whether `path` is an existing folder, following a final link.
bool is_existing_directory(const std::string& path);

// ================================================================ window frame
//
// The calls behind the frameless main window, its rounded corners and the
// relaunch as administrator (window_windows.cpp; window_posix.cpp elsewhere).
// Off Windows each gives its neutral answer and calls nothing.

// A native window handle as a number; 0 stands for none.
using NativeWindow = std::uintptr_t;

// The window the system frames and the taskbar shows for Tk's top-level
// window `inner`: Tk draws a top-level window into a child of a wrapper
// window (user32 GetParent), or `inner` itself without one. 0 off Windows.
NativeWindow outer_window(NativeWindow inner);

// The running system's build number from ntdll RtlGetVersion, which, unlike
// GetVersionExW, does not report an older system to a program without a
// compatibility manifest. 0 when it cannot be read.
std::uint32_t windows_build_number();

// user32 GetWindowLongW / SetWindowLongW with GWL_EXSTYLE.
inline constexpr std::uint32_t EXTENDED_STYLE_TOOL_WINDOW = 0x80;   // WS_EX_TOOLWINDOW
inline constexpr std::uint32_t EXTENDED_STYLE_APP_WINDOW = 0x40000; // WS_EX_APPWINDOW
std::optional<std::uint32_t> extended_window_style(NativeWindow window);
bool set_extended_window_style(NativeWindow window, std::uint32_t style);

// user32 IsWindowVisible, and ShowWindow with SW_HIDE and SW_SHOW. The
// taskbar looks at a window's extended style when it is shown, so a change of
// style on a shown window takes effect only once it is hidden and shown again.
bool is_window_visible(NativeWindow window);
void hide_window(NativeWindow window);
void show_window(NativeWindow window);

// A rectangle in screen pixels, as the Windows RECT holds it. Screen pixels
// span every monitor: one left of or above the primary has negative ones.
struct ScreenRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool operator==(const ScreenRect&) const = default;
};

// One monitor: all of it, and its work area (without the taskbar and docked
// bars), the space a maximized window fills.
struct DisplayMonitor {
    ScreenRect bounds, work_area;
    bool primary = false;
    bool operator==(const DisplayMonitor&) const = default;
};

// The work area of the monitor that holds the larger part of the window, or
// the nearest one (user32 MonitorFromWindow, GetMonitorInfoW). nullopt when it
// cannot be read, and off Windows.
std::optional<ScreenRect> monitor_work_area(NativeWindow window);

// Every monitor of the desktop (user32 EnumDisplayMonitors, GetMonitorInfoW).
// Empty when they cannot be read, and off Windows.
std::vector<DisplayMonitor> display_monitors();

// The dots per inch the system draws at (user32 GetDpiForSystem, or the
// screen's LOGPIXELSX before Windows 10 1607): 96 at 100 % scaling, 144 at
// 150 %. A program the manifest declares aware of DPI gets the real value, one
// that is not gets 96. nullopt when it cannot be read, and off Windows.
std::optional<double> system_dpi();

// dwmapi DwmSetWindowAttribute with DWMWA_WINDOW_CORNER_PREFERENCE set to
// DWMWCP_ROUND; true when it reports S_OK.
bool request_rounded_corners(NativeWindow window);

// gdi32 CreateRoundRectRgn(0, 0, width + 1, height + 1, radius, radius) handed
// to user32 SetWindowRgn, which owns it from then on. Nothing without a handle.
void set_rounded_region(NativeWindow window, int width, int height, int radius);
// user32 SetWindowRgn with no region: the window is a plain rectangle again.
void clear_window_region(NativeWindow window);
// The bounding box of the window's region (user32 GetWindowRgn); nullopt when
// it has none.
std::optional<ScreenRect> window_region_box(NativeWindow window);

// ================================================================ elevation

// `argument` in double quotes, with backslashes and quotes escaped by the
// rules CommandLineToArgvW reads back, so it arrives unchanged: a quote
// becomes \", and backslashes are doubled where a quote follows them.
std::string quote_windows_argument(const std::string& argument);
// Every argument quoted, joined by single spaces.
std::string windows_command_line(const std::vector<std::string>& arguments);

// shell32 CommandLineToArgvW of `command_line`; nullopt off Windows.
std::optional<std::vector<std::string>> split_windows_command_line(const std::string& command_line);

// shell32 ShellExecuteW(NULL, verb, file, parameters, NULL, SW_SHOWNORMAL)
// and its result as a number: above 32 means the program was started. 0 when
// the call cannot be made.
std::intptr_t shell_execute(const std::string& verb, const std::string& file,
                            const std::string& parameters);

// What an elevation would bring the user (advapi32 GetTokenInformation with
// TokenElevationType; an unsplit token asks CheckTokenMembership about the
// administrators' group). Only an administrator running with the limited half
// of a split token gets their own rights from the prompt: a standard user
// would type another account's password and the new copy would run as that
// account, with its folders and settings.
enum class AdminToken {
    standard_user,         // not an administrator, or the token cannot be read
    limited_administrator, // an administrator without elevation (the filtered token)
    full_administrator,    // elevated, or an administrator without a split token
};
// standard_user off Windows, where no elevation exists.
AdminToken admin_token();

// How the shell's elevation prompt ended.
enum class ElevatedStart { started, declined, failed };

// shell32 ShellExecuteExW with the verb "runas", `file`, `parameters` and
// `owner` as the window the prompt belongs to (0: none), so that the prompt
// comes up in front of it. declined when the user refused the prompt
// (ERROR_CANCELLED); failed off Windows, without calling anything.
ElevatedStart start_elevated(const std::string& file, const std::string& parameters,
                             NativeWindow owner);

// ================================================================ replacing a file by rename
//
// On Windows the rename that puts a new settings file over the old one is
// refused while another handle has the old one open (the other Tidora
// process, a virus scanner, a backup or an indexer reading it). The rename
// with POSIX semantics replaces a file that is open with delete sharing; a
// few short tries again outlast a reader that shares less.

// How one attempt at the rename ended.
enum class RenameAttempt {
    done,
    busy,        // a sharing violation or access denied: another handle holds the old file
    unsupported, // the system or file system lacks the rename with POSIX semantics
    failed,      // anything else: trying again would not help
};

// The tries of replace_by_rename, the first included, and the pause before
// each further one: 10, 20, 40 and 80 ms, 150 ms in all at the most.
inline constexpr int RENAME_TRIES = 5;
inline constexpr std::chrono::milliseconds RENAME_FIRST_PAUSE{10};

// Replaces a file through `attempt`: with POSIX semantics (`posix` true)
// while the system has them, the plain rename for good once an attempt
// answers unsupported; a busy answer is tried again after `pause`, up to
// RENAME_TRIES tries in all. True when an attempt was done.
bool replace_by_rename(const std::function<RenameAttempt(bool posix)>& attempt,
                       const std::function<void(std::chrono::milliseconds)>& pause);

// ================================================================ console
//
// What a program without a window needs of its console (console_windows.cpp;
// console_posix.cpp elsewhere).

enum class StandardStream { output, error };

// Whether the stream is a terminal (a console on Windows) rather than a file
// or a pipe.
bool is_terminal(StandardStream stream);

// Writes UTF-8 text to the stream as it stands. A Windows console gets it
// through its wide calls, so every language shows right whatever its code
// page; a file or pipe gets the UTF-8 bytes.
void write_text(StandardStream stream, std::string_view text);

// From the first call on, Ctrl+C, a terminal's hang-up or termination request
// (POSIX) and Ctrl+C, Ctrl+Break, the console's close or the end of the
// session by logoff or shutdown (Windows) only set a flag, which the program
// polls to stop at a safe point; a second Ctrl+C ends the program at once.
void watch_interrupts();
bool interrupted();
// Said when the program has finished what an interruption asked of it. On
// Windows the console's close and the end of the session wait for this (a
// few seconds at most), as the system ends the process once they return.
void interrupt_handled();

} // namespace tidora::platform
