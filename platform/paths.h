// Paths: their text, where they really lead, and the drives and mounts they
// lie on (platform_*.cpp, mount_points.cpp).
//
// As everywhere in platform/, a failure gives a neutral answer (false, 0,
// nullopt, an empty text), never an exception, and texts are UTF-8 (converted
// to UTF-16 for the Windows calls).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidora::platform {

// A path from UTF-8 text and back, so that non-ASCII names survive on Windows.
std::filesystem::path path_from_utf8(const std::string& text);
std::string path_to_utf8(const std::filesystem::path& path);

// The path made absolute against the current folder, lexically: links are
// not resolved (Windows: GetFullPathNameW). Unchanged where that fails.
std::string absolute_path(const std::string& path);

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

// The bytes this user may still write on the drive or file system that holds
// `folder` (Windows: GetDiskFreeSpaceExW, which counts a disk quota; POSIX:
// statvfs, the blocks left to users who are not root); nullopt where the
// folder cannot be reached or the system cannot tell.
std::optional<std::uint64_t> free_disk_bytes(const std::string& folder);

// Whether `folder` lies in the sync root that a cloud storage program has
// registered (cldapi CfGetSyncRootInfoByPath): what is deleted there is
// deleted in the cloud too. False off Windows and where the system lacks the
// call.
bool inside_sync_root(const std::string& folder);

// `text` (UTF-8) lower-cased the way Windows compares file names: the system
// maps it (LCMapStringEx, invariant locale, LCMAP_LOWERCASE), so every letter
// it knows folds, not only those of one table. Elsewhere only the ASCII
// letters fold: the program folds paths on Windows alone, and the fallback
// only lets the Windows path rule be tried on other systems. Bytes that are not
// valid UTF-8 are kept as they are, so two different broken names stay apart.
std::string lower_case_invariant(std::string_view text);

} // namespace tidora::platform
