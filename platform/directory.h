// Files and folders through open handles (directory_*.cpp).
//
// Walking and deleting go through directory handles, never through path
// strings re-resolved by the system: a folder swapped for a link between
// listing it and entering it is refused instead of followed, and removals act
// on names relative to the handle of the folder that was listed.
//
// As everywhere in platform/, a failure gives a neutral answer (false, 0,
// nullopt, an empty text), never an exception, and texts are UTF-8 (converted
// to UTF-16 for the Windows calls).
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidora::platform {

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

} // namespace tidora::platform
