// Directory handles on POSIX systems: every call after the first open is
// relative to a held descriptor, so path length never matters and no name is
// re-resolved from the top.
#include "platform/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

namespace tidora::platform {

struct Directory::Handle {
    int fd = -1;
    bool listed = false; // a fresh descriptor needs no rewind before listing
};

namespace {

constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

EntryKind kind_from_mode(mode_t mode) {
    return S_ISDIR(mode) ? EntryKind::directory : EntryKind::file;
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

} // namespace

Directory::Directory(Handle* handle) noexcept : handle_(handle) {}

Directory::Directory(Directory&& other) noexcept : handle_(other.handle_) {
    other.handle_ = nullptr;
}

Directory& Directory::operator=(Directory&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) {
            close(handle_->fd);
            delete handle_;
        }
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

Directory::~Directory() {
    if (handle_ != nullptr) {
        close(handle_->fd);
        delete handle_;
    }
}

std::optional<Directory> Directory::open(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), DIRECTORY_FLAGS);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::nullopt;
    }
    auto* handle = new (std::nothrow) Handle{fd, false};
    if (handle == nullptr) {
        close(fd);
        return std::nullopt;
    }
    return Directory(handle);
}

std::optional<Directory> Directory::open_child(const std::string& name) const {
    // O_NOFOLLOW refuses a link, O_DIRECTORY anything else that is no folder:
    // whatever was swapped in after the listing is not entered.
    int fd;
    do {
        fd = openat(handle_->fd, name.c_str(), DIRECTORY_FLAGS | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::nullopt;
    }
    auto* handle = new (std::nothrow) Handle{fd, false};
    if (handle == nullptr) {
        close(fd);
        return std::nullopt;
    }
    return Directory(handle);
}

bool Directory::read_entries(std::vector<DirEntry>& out) const {
    std::size_t count = 0;
    const bool complete = list_entries(handle_->fd, handle_->listed, out, count);
    handle_->listed = true;
    out.resize(count);
    return complete;
}

std::optional<std::uint64_t> Directory::entry_size(const std::string& name,
                                                   bool through_links) const {
    struct stat status {};
    const int flags = through_links ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(handle_->fd, name.c_str(), &status, flags) != 0 || status.st_size < 0) {
        return std::nullopt;
    }
    if (S_ISLNK(status.st_mode)) {
        return 0; // the length of the target's name is no size of a file
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::string> Directory::final_path() const {
#ifdef __linux__
    // The kernel keeps the resolved path of every open descriptor.
    const std::string link = "/proc/self/fd/" + std::to_string(handle_->fd);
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
#else
    return std::nullopt;
#endif
}

bool Directory::remove_file(const std::string& name) const {
    return unlinkat(handle_->fd, name.c_str(), 0) == 0;
}

bool Directory::remove_empty_directory(const std::string& name) const {
    return unlinkat(handle_->fd, name.c_str(), AT_REMOVEDIR) == 0;
}

bool Directory::entry_exists(const std::string& name) const {
    struct stat status {};
    return fstatat(handle_->fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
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
