// Elsewhere than Windows, browsers mark a profile in use with links that name
// their process and, for Firefox, with an fcntl lock. Both are only read here:
// a link is read as itself (never followed), the lock is asked with F_GETLK,
// and no name is ever looked up through DNS, which can block for minutes.
#include "platform/browsers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <limits.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace tidora::platform {

namespace {

// What a lock link says.
enum class LinkState { absent, names_process, unreadable };

struct LockLink {
    LinkState state = LinkState::absent;
    std::string text;
};

// The target text of the link at `path`, read as the link itself. A missing
// link (or folder) is absent; anything else that is not a readable link, a
// plain file planted there included, is unreadable.
LockLink read_lock_link(const std::string& path) {
    char buffer[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
    if (length < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        return {LinkState::unreadable, {}};
    }
    if (static_cast<std::size_t>(length) >= sizeof buffer)
        return {LinkState::unreadable, {}};
    return {LinkState::names_process, std::string(buffer, static_cast<std::size_t>(length))};
}

// A process number as the browsers write it: decimal digits only, above 0
// (kill() takes 0 and negative numbers for whole process groups).
std::optional<pid_t> parse_process(std::string_view text) {
    pid_t process = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, process);
    if (error != std::errc{} || stop != end || process <= 0)
        return std::nullopt;
    return process;
}

// Whether the process exists on this machine. EPERM means it exists but
// belongs to someone else; only ESRCH tells that it is gone.
bool process_alive(pid_t process) {
    return kill(process, 0) == 0 || errno != ESRCH;
}

std::optional<std::string> host_name() {
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return std::nullopt;
    return std::string(buffer);
}

// An address in its binary form, so that two spellings of one IPv6 address
// compare equal.
struct Address {
    int family = AF_UNSPEC;
    unsigned char bytes[sizeof(in6_addr)] = {};
};

std::optional<Address> parse_address(const std::string& text) {
    Address address;
    if (inet_pton(AF_INET, text.c_str(), address.bytes) == 1)
        address.family = AF_INET;
    else if (inet_pton(AF_INET6, text.c_str(), address.bytes) == 1)
        address.family = AF_INET6;
    else
        return std::nullopt;
    return address;
}

// Whether `address` belongs to this machine: a loopback address or one of
// its interfaces' addresses. Firefox writes the address its host name
// resolved to, which on many systems is 127.0.1.1 or an interface's.
bool local_address(const Address& address) {
    if (address.family == AF_INET && address.bytes[0] == 127)
        return true;
    if (address.family == AF_INET6 && std::memcmp(address.bytes, &in6addr_loopback, 16) == 0)
        return true;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return false;
    bool found = false;
    for (const ifaddrs* entry = interfaces; entry != nullptr && !found; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != address.family)
            continue;
        if (address.family == AF_INET) {
            const auto* own = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            found = std::memcmp(&own->sin_addr, address.bytes, sizeof own->sin_addr) == 0;
        } else {
            const auto* own = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            found = std::memcmp(&own->sin6_addr, address.bytes, sizeof own->sin6_addr) == 0;
        }
    }
    freeifaddrs(interfaces);
    return found;
}

// Whether Firefox's ".parentlock" carries a lock of another process. It is
// opened for reading only, without following a link and without blocking
// (a pipe planted there would hold an open forever), and never created.
bool parent_lock_held(const std::string& path) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (file < 0)
        return errno != ENOENT && errno != ENOTDIR;
    struct stat status {};
    bool held = true;
    if (fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 0;
        held = fcntl(file, F_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
    }
    close(file);
    return held;
}

// Whether Firefox's "lock" link, "address:+PID", names a running process.
bool firefox_link_running(const std::string& path) {
    const LockLink link = read_lock_link(path);
    if (link.state == LinkState::absent)
        return false;
    const std::size_t colon = link.text.rfind(':');
    if (link.state == LinkState::unreadable || colon == std::string::npos ||
        link.text.compare(colon + 1, 1, "+") != 0)
        return true;
    const std::optional<Address> address = parse_address(link.text.substr(0, colon));
    const std::optional<pid_t> process =
        parse_process(std::string_view(link.text).substr(colon + 2));
    if (!address || !process)
        return true;
    return !local_address(*address) || process_alive(*process);
}

} // namespace

bool chromium_running(const std::string& user_data_folder) {
    const LockLink link = read_lock_link(user_data_folder + "/SingletonLock");
    if (link.state == LinkState::absent)
        return false;
    // A host name may itself hold '-': the number follows the last one.
    const std::size_t dash = link.text.rfind('-');
    if (link.state == LinkState::unreadable || dash == std::string::npos || dash == 0)
        return true;
    const std::optional<pid_t> process =
        parse_process(std::string_view(link.text).substr(dash + 1));
    const std::optional<std::string> host = host_name();
    if (!process || !host)
        return true;
    return link.text.compare(0, dash, *host) != 0 || process_alive(*process);
}

bool firefox_running(const std::string& profile_folder) {
    return parent_lock_held(profile_folder + "/.parentlock") ||
           firefox_link_running(profile_folder + "/lock");
}

std::optional<std::string> browser_policy(std::string_view, std::string_view) {
    return std::nullopt;
}

} // namespace tidora::platform
