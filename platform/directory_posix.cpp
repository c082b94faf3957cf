// Directory handles on POSIX systems: every call after the first open is
// relative to a held descriptor, so path length never matters and no name is
// re-resolved from the top.
#include "platform/directory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <new>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <dirent.h>
#ifdef __linux__
#include <sys/syscall.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#include <sys/sysmacros.h>
#endif

namespace tidora::platform {

// No mount has this number; a folder's mount is read once it is needed.
constexpr std::uint64_t UNKNOWN_MOUNT = UINT64_MAX;

#ifdef __linux__
namespace {

// Whether openat2's error says it cannot be used here at all: too old a
// kernel (ENOSYS, E2BIG, EINVAL for flags it does not know) or a container's
// filter (EPERM).
bool openat2_refused(int error) {
    return error == ENOSYS || error == EPERM || error == E2BIG || error == EINVAL;
}

// Set once the kernel or a container's filter has refused openat2: every
// later open goes the other way at once.
std::atomic<bool> openat2_unusable{false};

} // namespace
#endif

struct Directory::Handle {
    int fd = -1;
    bool listed = false; // a fresh descriptor needs no rewind before listing
    // Where the folder lies, for comparing its children's without openat2:
    // written once (by whichever worker reads it first, all alike), `mount`
    // last, so that a known mount comes with its device.
    std::atomic<std::uint64_t> mount{UNKNOWN_MOUNT};
    std::atomic<std::uint64_t> device{0};

    ~Handle() {
        if (fd >= 0)
            close(fd);
    }

    // The one way a descriptor becomes a Directory: the Directory owns `fd`
    // from now on. nullopt, with `fd` closed, when no memory is left for
    // the handle; nullopt for -1, so that a failed open can be passed on.
    static std::optional<Directory> adopt(int fd) {
        if (fd < 0)
            return std::nullopt;
        auto* handle = new (std::nothrow) Handle{fd};
        if (handle == nullptr) {
            close(fd);
            return std::nullopt;
        }
        return Directory(handle);
    }
};

namespace {

constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

EntryKind kind_from_mode(mode_t mode) {
    if (S_ISDIR(mode)) {
        return EntryKind::directory;
    }
    if (S_ISSOCK(mode) || S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode)) {
        return EntryKind::special;
    }
    return EntryKind::file;
}

// A link is classified by what it points to; a dangling one counts with the
// links to files, since it can only be removed as a non-folder.
EntryKind link_kind(int dir_fd, const char* name) {
    struct stat target {};
    if (fstatat(dir_fd, name, &target, 0) == 0 && S_ISDIR(target.st_mode)) {
        return EntryKind::link_to_directory;
    }
    return EntryKind::link_to_file;
}

EntryKind kind_without_type(int dir_fd, const char* name) {
    struct stat own {};
    if (fstatat(dir_fd, name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
        return EntryKind::file;
    }
    if (S_ISLNK(own.st_mode)) {
        return link_kind(dir_fd, name);
    }
    return kind_from_mode(own.st_mode);
}

// Fills the next element of `out`, reusing its string's storage.
void append_entry(std::vector<DirEntry>& out, std::size_t& count, const char* name,
                  EntryKind kind) {
    if (count == out.size()) {
        out.emplace_back();
    }
    DirEntry& entry = out[count++];
    entry.name.assign(name);
    entry.kind = kind;
    entry.size_known = false;
    entry.size = 0;
}

EntryKind kind_from_type(int dir_fd, const char* name, unsigned char type) {
    switch (type) {
    case DT_DIR:
        return EntryKind::directory;
    case DT_LNK:
        return link_kind(dir_fd, name);
    case DT_SOCK:
    case DT_FIFO:
    case DT_CHR:
    case DT_BLK:
        return EntryKind::special;
    case DT_UNKNOWN:
        return kind_without_type(dir_fd, name);
    default:
        return EntryKind::file;
    }
}

#ifdef __linux__

bool list_entries(int fd, bool rewind, std::vector<DirEntry>& out, std::size_t& count) {
    if (rewind && lseek(fd, 0, SEEK_SET) != 0) {
        return false;
    }
    // Large reads keep the number of system calls low for big folders.
    alignas(dirent64) char buffer[64 * 1024];
    for (;;) {
        const long read = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (read == 0) {
            return true;
        }
        if (read < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        for (long offset = 0; offset < read;) {
            const auto* record = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += record->d_reclen;
            if (is_dot_or_dot_dot(record->d_name)) {
                continue;
            }
            append_entry(out, count, record->d_name,
                         kind_from_type(fd, record->d_name, record->d_type));
        }
    }
}

#else

bool list_entries(int fd, bool /*rewind*/, std::vector<DirEntry>& out, std::size_t& count) {
    // readdir owns the descriptor it is given, so it gets a duplicate.
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return false;
    }
    DIR* stream = fdopendir(copy);
    if (stream == nullptr) {
        close(copy);
        return false;
    }
    rewinddir(stream);
    bool complete = true;
    for (;;) {
        errno = 0;
        const dirent* record = readdir(stream);
        if (record == nullptr) {
            complete = errno == 0;
            break;
        }
        if (is_dot_or_dot_dot(record->d_name)) {
            continue;
        }
        append_entry(out, count, record->d_name,
                     kind_from_type(fd, record->d_name, record->d_type));
    }
    closedir(stream);
    return complete;
}

#endif

// A time stamp of the file system as a point in time; one beyond what the
// clock can hold (a file stamped in the year 3000) is held at its limit.
std::chrono::system_clock::time_point time_point_of(const timespec& stamp) {
    using std::chrono::system_clock;
    constexpr auto LIMIT_SECONDS =
        std::chrono::duration_cast<std::chrono::seconds>(system_clock::duration::max()).count() - 1;
    if (stamp.tv_sec >= LIMIT_SECONDS) {
        return system_clock::time_point::max();
    }
    if (stamp.tv_sec <= -LIMIT_SECONDS) {
        return system_clock::time_point::min();
    }
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
        std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
}

// One name inside the folder: no separator, and neither "." nor "..".
bool is_plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Closes the descriptor it owns when it goes.
class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int fd) : fd_(fd) {}
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    ~OwnedDescriptor() {
        if (fd_ >= 0)
            close(fd_);
    }
    int get() const { return fd_; }
    // Hands the descriptor over; it is no longer closed here.
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held so far and takes `fd` instead.
    void reset(int fd) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }
    // Closes now, so that a failure of the close itself can be seen.
    bool close_now() {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

OpenFailure failure_of(int error) {
    return error == EMFILE || error == ENFILE ? OpenFailure::out_of_handles
           : error == ENOENT                  ? OpenFailure::gone
                                              : OpenFailure::other;
}

int open_at(int dir_fd, const std::string& name, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = openat(dir_fd, name.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Checked on the opened descriptor, so that nothing can be swapped in
// between the check and the use.
bool is_regular_file(int fd, bool single_name) {
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
           (!single_name || status.st_nlink == 1);
}

// A regular file with one name that belongs to this process's user: the
// only kind of file the program changes the rights of or locks.
bool is_own_single_file(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_nlink == 1 && status.st_uid == geteuid();
}

constexpr mode_t OTHERS_MAY_WRITE = S_IWGRP | S_IWOTH;

// The folder at `fd` as the superuser may trust it: the superuser's own, and
// nobody else may write into it, except, with `sticky_allowed`, a sticky
// folder on the way, where others' entries cannot rename or remove the
// superuser's folder inside.
bool trusted_by_superuser(int fd, bool sticky_allowed) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != 0)
        return false;
    return (status.st_mode & OTHERS_MAY_WRITE) == 0 ||
           (sticky_allowed && (status.st_mode & S_ISVTX) != 0);
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

Directory::Directory(Handle* handle) noexcept : handle_(handle) {}

Directory::Directory(Directory&& other) noexcept : handle_(other.handle_) {
    other.handle_ = nullptr;
}

Directory& Directory::operator=(Directory&& other) noexcept {
    if (this != &other) {
        delete handle_;
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

Directory::~Directory() {
    delete handle_;
}

std::optional<Directory> Directory::open(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    return Handle::adopt(open_at(AT_FDCWD, path, DIRECTORY_FLAGS));
}

namespace {

// The names between the slashes of `path`, leaving out empty ones and ".".
std::vector<std::string> components_of(const std::string& path) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string name = path.substr(start, end - start);
        start = end + 1;
        if (!name.empty() && name != ".")
            names.push_back(std::move(name));
    }
    return names;
}

// Each component opened from the one before with O_NOFOLLOW: a link at any
// of them fails the open. ".." goes to the folder above the one opened last,
// which, with no link on the way, is the one the text names.
int open_by_components(const std::string& path) {
    int current = open_at(AT_FDCWD, "/", DIRECTORY_FLAGS);
    for (const std::string& component : components_of(path)) {
        if (current < 0)
            break;
        const int next = open_at(current, component, DIRECTORY_FLAGS | O_NOFOLLOW);
        close(current);
        current = next;
    }
    return current;
}

} // namespace

std::optional<Directory> Directory::open_without_links(const std::string& path,
                                                       bool by_components) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    int fd = -1;
    bool opened = false;
#if defined(__linux__) && defined(SYS_openat2) && defined(RESOLVE_NO_SYMLINKS)
    if (!by_components && !openat2_unusable.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = DIRECTORY_FLAGS | O_NOCTTY;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        do {
            fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
        } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
        opened = fd >= 0 || !openat2_refused(errno);
        if (!opened)
            openat2_unusable.store(true, std::memory_order_relaxed);
    }
#endif
    if (!opened)
        fd = open_by_components(path);
    return Handle::adopt(fd);
}

std::optional<Directory> Directory::open_trusted_by_superuser(const std::string& path) {
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    const std::vector<std::string> names = components_of(path);
    for (const std::string& name : names) {
        // Going back up would make the way's checks say nothing about the
        // folder reached.
        if (name == ".." || name.find('\0') != std::string::npos)
            return std::nullopt;
    }
    OwnedDescriptor folder(open_at(AT_FDCWD, "/", DIRECTORY_FLAGS));
    if (folder.get() < 0 || !trusted_by_superuser(folder.get(), true))
        return std::nullopt;
    for (const std::string& name : names) {
        // Each name is looked up in the folder just checked, and the folder
        // it opens is checked in turn: no path is resolved twice.
        OwnedDescriptor next(open_at(folder.get(), name, DIRECTORY_FLAGS | O_NOFOLLOW));
        if (next.get() < 0 || !trusted_by_superuser(next.get(), true))
            return std::nullopt;
        folder.reset(next.release());
    }
    return Handle::adopt(folder.release());
}

std::optional<Directory> Directory::open_child(const std::string& name) const {
    OpenFailure failure = OpenFailure::none;
    return open_child(name, failure);
}

std::optional<Directory> Directory::open_child(const std::string& name,
                                               OpenFailure& failure) const {
    // O_NOFOLLOW refuses a link, O_DIRECTORY anything else that is no folder:
    // whatever was swapped in after the listing is not entered.
    const int fd = open_at(handle_->fd, name, DIRECTORY_FLAGS | O_NOFOLLOW);
    if (fd < 0) {
        failure = failure_of(errno);
        return std::nullopt;
    }
    std::optional<Directory> child = Handle::adopt(fd);
    failure = child ? OpenFailure::none : OpenFailure::out_of_handles;
    return child;
}

namespace {

std::atomic<bool> mounts_by_statx{false};

#ifdef __linux__

// Reads the mount and device of the open folder `fd` in one statx. A kernel
// before 5.8 gives no mount number; all of them then count as 0, and the
// devices alone are compared.
bool read_mount(int fd, std::uint64_t& mount, std::uint64_t& device) {
    struct statx status {};
    if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) != 0) {
        return false;
    }
    mount = (status.stx_mask & STATX_MNT_ID) != 0 ? status.stx_mnt_id : 0;
    device = makedev(status.stx_dev_major, status.stx_dev_minor);
    return true;
}

// The mount and device of the folder `fd` as `known_mount` and
// `known_device` keep them, read and kept first where they are not known yet.
bool mount_of(int fd, std::atomic<std::uint64_t>& known_mount,
              std::atomic<std::uint64_t>& known_device, std::uint64_t& mount,
              std::uint64_t& device) {
    mount = known_mount.load(std::memory_order_acquire);
    if (mount != UNKNOWN_MOUNT) {
        device = known_device.load(std::memory_order_relaxed);
        return true;
    }
    if (!read_mount(fd, mount, device)) {
        return false;
    }
    known_device.store(device, std::memory_order_relaxed);
    known_mount.store(mount, std::memory_order_release);
    return true;
}

// openat2 for a child folder that lies on its parent's mount, reached by no
// link; -1 with errno set otherwise (EXDEV at a mount point).
int open_on_same_mount(int dir_fd, const std::string& name) {
    open_how how{};
    how.flags = DIRECTORY_FLAGS | O_NOFOLLOW | O_NOCTTY;
    how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
        fd = syscall(SYS_openat2, dir_fd, name.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    return static_cast<int>(fd);
}

#endif

} // namespace

void check_mounts_by_statx(bool by_statx) {
    mounts_by_statx.store(by_statx);
}

std::optional<Directory> Directory::open_child_on_same_mount(const std::string& name,
                                                             OpenFailure& failure) const {
#ifdef __linux__
    if (!mounts_by_statx.load(std::memory_order_relaxed) &&
        !openat2_unusable.load(std::memory_order_relaxed)) {
        const int fd = open_on_same_mount(handle_->fd, name);
        if (fd >= 0) {
            std::optional<Directory> child = Handle::adopt(fd);
            failure = child ? OpenFailure::none : OpenFailure::out_of_handles;
            return child;
        }
        const int error = errno;
        if (error == EXDEV) {
            // Told apart only here, at a mount point, for the line the user
            // reads: another disk, or a folder mounted a second time.
            struct stat own {};
            struct stat child {};
            const bool same_device =
                fstat(handle_->fd, &own) == 0 &&
                fstatat(handle_->fd, name.c_str(), &child, AT_SYMLINK_NOFOLLOW) == 0 &&
                own.st_dev == child.st_dev;
            failure = same_device ? OpenFailure::other_mount : OpenFailure::other_file_system;
            return std::nullopt;
        }
        if (!openat2_refused(error)) {
            failure = failure_of(error);
            return std::nullopt;
        }
        openat2_unusable.store(true, std::memory_order_relaxed);
    }
    std::uint64_t parent_mount = 0;
    std::uint64_t parent_device = 0;
    if (!mount_of(handle_->fd, handle_->mount, handle_->device, parent_mount, parent_device)) {
        failure = OpenFailure::other;
        return std::nullopt;
    }
    std::optional<Directory> child = open_child(name, failure);
    if (!child) {
        return std::nullopt;
    }
    // Read on the opened descriptor, so that nothing swapped in after the
    // open can pass; kept for the child's own children.
    std::uint64_t mount = 0;
    std::uint64_t device = 0;
    if (!read_mount(child->handle_->fd, mount, device)) {
        failure = OpenFailure::other;
        return std::nullopt;
    }
    if (device != parent_device || mount != parent_mount) {
        failure =
            device == parent_device ? OpenFailure::other_mount : OpenFailure::other_file_system;
        return std::nullopt;
    }
    child->handle_->device.store(device, std::memory_order_relaxed);
    child->handle_->mount.store(mount, std::memory_order_release);
    return child;
#else
    // BSD and macOS have no mount numbers; the walk compares devices.
    return open_child(name, failure);
#endif
}

bool Directory::read_entries(std::vector<DirEntry>& out) const {
    std::size_t count = 0;
    const bool complete = list_entries(handle_->fd, handle_->listed, out, count);
    handle_->listed = true;
    out.resize(count);
    return complete;
}

std::optional<EntryInfo> Directory::entry_info(const std::string& name, bool through_links) const {
    // The entry itself first: for every file but a link, this one stat is
    // the whole answer.
    struct stat status {};
    if (fstatat(handle_->fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    EntryInfo info;
    info.newest_time = std::max(time_point_of(status.st_mtim), time_point_of(status.st_ctim));
    if (!S_ISLNK(status.st_mode)) {
        if (status.st_size >= 0) {
            info.size = static_cast<std::uint64_t>(status.st_size);
        }
        info.other_names = S_ISREG(status.st_mode) && status.st_nlink > 1;
        return info;
    }
    if (!through_links) {
        info.size = 0; // the length of the target's name is no size of a file
        return info;
    }
    struct stat target {};
    if (fstatat(handle_->fd, name.c_str(), &target, 0) == 0 && target.st_size >= 0) {
        info.size = static_cast<std::uint64_t>(target.st_size);
    }
    return info;
}

std::optional<std::uint64_t> Directory::entry_size(const std::string& name,
                                                   bool through_links) const {
    const std::optional<EntryInfo> info = entry_info(name, through_links);
    return info ? info->size : std::nullopt;
}

namespace {

// The path the system resolves for the open folder `fd`, as final_path gives it.
std::optional<std::string> path_of_descriptor(int fd) {
#ifdef __linux__
    // The kernel keeps the resolved path of every open descriptor.
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = readlink(link.c_str(), target.data(), target.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        if (target.size() >= (1u << 20)) {
            return std::nullopt;
        }
        target.resize(target.size() * 2);
    }
    // A folder removed meanwhile, or one outside this process's root, has no
    // path that names it.
    if (target.empty() || target[0] != '/' || target.ends_with(" (deleted)")) {
        return std::nullopt;
    }
    return target;
#elif defined(F_GETPATH)
    char buffer[PATH_MAX];
    if (fcntl(fd, F_GETPATH, buffer) != 0 || buffer[0] != '/') {
        return std::nullopt;
    }
    return std::string(buffer);
#else
    (void)fd;
    return std::nullopt;
#endif
}

} // namespace

std::optional<std::string> Directory::final_path() const {
    return path_of_descriptor(handle_->fd);
}

std::optional<std::string> Directory::final_path_or_above() const {
    if (std::optional<std::string> path = path_of_descriptor(handle_->fd)) {
        return path;
    }
    // ".." is resolved where the folder is now, so each level climbed is
    // where it really lies; a folder removed meanwhile has none.
    constexpr int MOST_LEVELS = 1 << 16;
    int level = open_at(handle_->fd, "..", DIRECTORY_FLAGS);
    std::optional<std::string> path;
    for (int climbed = 1; level >= 0 && !path && climbed < MOST_LEVELS; ++climbed) {
        path = path_of_descriptor(level);
        const int above = path ? -1 : open_at(level, "..", DIRECTORY_FLAGS);
        close(level);
        level = above;
    }
    if (level >= 0) {
        close(level);
    }
    return path;
}

std::optional<std::uint64_t> Directory::device() const {
    struct stat status {};
    if (fstat(handle_->fd, &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_dev);
}

std::optional<FileIdentity> Directory::identity() const {
    struct stat status {};
    if (fstat(handle_->fd, &status) != 0)
        return std::nullopt;
    FileIdentity identity;
    identity.volume = static_cast<std::uint64_t>(status.st_dev);
    identity.file_low = static_cast<std::uint64_t>(status.st_ino);
    return identity;
}

bool Directory::shared_by_all_users() const {
    struct stat status {};
    return fstat(handle_->fd, &status) == 0 && S_ISDIR(status.st_mode) &&
           (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
}

bool Directory::is_own_entry(const std::string& name) const {
    struct stat status {};
    return fstatat(handle_->fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           status.st_uid == geteuid();
}

bool Directory::remove_file(const std::string& name) const {
    return unlinkat(handle_->fd, name.c_str(), 0) == 0;
}

Directory::Removal Directory::remove_file_reporting(const std::string& name) const {
    Removal removal;
    // Whether the file has other names comes from the look the walk took
    // already (entry_info): no second stat for every file removed.
    if (unlinkat(handle_->fd, name.c_str(), 0) == 0) {
        removal.removed = true;
        return removal;
    }
    removal.access_denied = errno == EACCES || errno == EPERM;
    return removal;
}

bool Directory::remove_empty_directory(const std::string& name) const {
    return unlinkat(handle_->fd, name.c_str(), AT_REMOVEDIR) == 0;
}

bool Directory::entry_exists(const std::string& name) const {
    struct stat status {};
    return fstatat(handle_->fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<Directory> Directory::open_or_create_child(const std::string& name) const {
    if (!is_plain_name(name))
        return std::nullopt;
    // mkdirat never follows a link at the name; whatever stands there makes it
    // fail, and open_child then refuses anything that is not a real folder.
    if (mkdirat(handle_->fd, name.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return std::nullopt;
    return open_child(name);
}

bool Directory::belongs_to_superuser_alone() const {
    return trusted_by_superuser(handle_->fd, false);
}

bool Directory::restrict_to_owner() const {
    struct stat status {};
    if (fstat(handle_->fd, &status) != 0 || status.st_uid != geteuid())
        return false;
    return (status.st_mode & 07777) == S_IRWXU || fchmod(handle_->fd, S_IRWXU) == 0;
}

bool Directory::restrict_file_to_owner(const std::string& name) const {
    if (!is_plain_name(name))
        return false;
    // O_NONBLOCK: a pipe at the name must not stall the open; it is refused
    // as no regular file right after.
    OwnedDescriptor file(open_at(handle_->fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    if (file.get() < 0 || fstat(file.get(), &status) != 0 || !is_own_single_file(status))
        return false;
    const mode_t wanted = status.st_mode & OWNER_ONLY_FILE_MODE;
    return (status.st_mode & 07777) == wanted || fchmod(file.get(), wanted) == 0;
}

std::optional<std::string> Directory::read_whole_file(const std::string& name, bool through_link,
                                                      std::uint32_t* permissions) const {
    if (!is_plain_name(name))
        return std::nullopt;
    // O_NONBLOCK: a pipe planted at the name must not stall the open; it is
    // refused as no regular file right after.
    const int flags = O_RDONLY | O_NONBLOCK | (through_link ? 0 : O_NOFOLLOW);
    OwnedDescriptor file(open_at(handle_->fd, name, flags));
    struct stat status {};
    if (file.get() < 0 || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (!through_link && status.st_nlink != 1))
        return std::nullopt;
    if (permissions != nullptr)
        *permissions = status.st_mode & 0777;
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t read_bytes = read(file.get(), buffer, sizeof buffer);
        if (read_bytes == 0)
            return content;
        if (read_bytes < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(read_bytes));
    }
}

bool Directory::append_to_file(const std::string& name, std::string_view text) const {
    if (!is_plain_name(name))
        return false;
    // O_NOFOLLOW also refuses a dangling link, which O_CREAT would otherwise
    // follow to create its target.
    OwnedDescriptor file(open_at(handle_->fd, name,
                                 O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK,
                                 OWNER_ONLY_FILE_MODE));
    if (file.get() < 0 || !is_regular_file(file.get(), true))
        return false;
    return write_all(file.get(), text);
}

bool Directory::replace_file_contents(const std::string& name, std::string_view content,
                                      const std::string& temporary_name,
                                      std::uint32_t permissions) const {
    if (!is_plain_name(name) || !is_plain_name(temporary_name) || name == temporary_name)
        return false;
    OwnedDescriptor file(open_at(handle_->fd, temporary_name,
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                                 permissions & OWNER_ONLY_FILE_MODE));
    // Whatever stood at the temporary name is not ours: it stays.
    if (file.get() < 0)
        return false;
    // The old file stays whole until the new one is complete on disk.
    const bool complete =
        write_all(file.get(), content) && fsync(file.get()) == 0 && file.close_now();
    if (complete && renameat(handle_->fd, temporary_name.c_str(), handle_->fd, name.c_str()) == 0)
        return true;
    unlinkat(handle_->fd, temporary_name.c_str(), 0);
    return false;
}

struct FileLock::Handle {
    int fd = -1;
};

FileLock::~FileLock() {
    // The lock belongs to the open file and ends with its last descriptor;
    // O_CLOEXEC keeps a started program from inheriting one.
    if (handle_ != nullptr) {
        close(handle_->fd);
        delete handle_;
    }
}

FileLockAttempt Directory::try_lock_file(const std::string& name) const {
    FileLockAttempt attempt;
    if (!is_plain_name(name))
        return attempt;
    // As append_to_file opens: O_NOFOLLOW refuses a link, a dangling one
    // included, whose target O_CREAT would otherwise create, and O_NONBLOCK
    // keeps a pipe from stalling the open. Another user's file is refused
    // too: whoever may open it may hold its lock and stop every clean.
    OwnedDescriptor file(open_at(handle_->fd, name, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK,
                                 OWNER_ONLY_FILE_MODE));
    struct stat status {};
    if (file.get() < 0 || fstat(file.get(), &status) != 0 || !is_own_single_file(status))
        return attempt;
    // flock, not fcntl: an fcntl lock belongs to the process, so a second
    // open in the same process would not see it, and closing any descriptor
    // of the file would drop it.
    int locked;
    do {
        locked = flock(file.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        attempt.busy = errno == EWOULDBLOCK;
        return attempt;
    }
    auto* handle = new (std::nothrow) FileLock::Handle{file.get()};
    if (handle == nullptr)
        return attempt;
    file.release();
    attempt.lock = FileLock(handle);
    return attempt;
}

std::optional<EntryKind> entry_kind(const std::string& path) {
    struct stat own {};
    if (path.empty() || lstat(path.c_str(), &own) != 0) {
        return std::nullopt;
    }
    if (!S_ISLNK(own.st_mode)) {
        return kind_from_mode(own.st_mode);
    }
    struct stat target {};
    if (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        return EntryKind::link_to_directory;
    }
    return EntryKind::link_to_file;
}

bool is_existing_directory(const std::string& path) {
    struct stat status {};
    return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace tidora::platform
