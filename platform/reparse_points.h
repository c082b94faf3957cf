// How the walk treats a Windows entry by its attributes and its reparse tag.
//
// A reparse point is not always a link. Cloud storage programs (OneDrive,
// Dropbox and every other provider of the Cloud Files API) keep each file and
// folder of their sync root as a reparse point of their own tag: deleting
// one deletes it in the cloud, and a folder whose files are online only is
// empty on disk, so treating it as a link would take the whole cloud folder
// away. So only the tags of real links count as links, and an entry whose
// content lies with a provider is never opened, deleted or entered.
//
// The rule is apart from the Windows walk and needs no system header, so
// that its table is tested on every system.
#pragma once

#include <cstdint>

namespace tidora::platform {

// File attributes as Windows numbers them.
inline constexpr std::uint32_t ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t ATTRIBUTE_REPARSE_POINT = 0x400;
inline constexpr std::uint32_t ATTRIBUTE_OFFLINE = 0x1000;
inline constexpr std::uint32_t ATTRIBUTE_RECALL_ON_OPEN = 0x40000;
inline constexpr std::uint32_t ATTRIBUTE_RECALL_ON_DATA_ACCESS = 0x400000;

// Reparse tags of real links: a junction or volume mount point, a symbolic
// link, and the link a Linux program made under WSL.
inline constexpr std::uint32_t REPARSE_TAG_MOUNT_POINT = 0xA0000003;
inline constexpr std::uint32_t REPARSE_TAG_SYMLINK = 0xA000000C;
inline constexpr std::uint32_t REPARSE_TAG_LX_SYMLINK = 0xA000001D;
// The entry of an AF_UNIX socket, through which a running program is reached.
inline constexpr std::uint32_t REPARSE_TAG_AF_UNIX = 0x80000023;
// The Cloud Files API's tags: IO_REPARSE_TAG_CLOUD and its sixteen variants
// IO_REPARSE_TAG_CLOUD_1 to _F, which differ in bits 12 to 15 alone.
inline constexpr std::uint32_t REPARSE_TAG_CLOUD = 0x9000001A;
inline constexpr std::uint32_t REPARSE_TAG_CLOUD_MASK = 0xFFFF0FFF;
// Earlier and other providers whose files hold their content elsewhere: the
// placeholders of Windows 8.1's OneDrive, OneDrive's own tag, Azure File
// Sync, hierarchical storage (HSM, HSM2) and projected file systems (ProjFS,
// as VFS for Git uses). Their placeholders stand for data the provider keeps.
inline constexpr std::uint32_t REPARSE_TAG_FILE_PLACEHOLDER = 0x80000015;
inline constexpr std::uint32_t REPARSE_TAG_ONEDRIVE = 0x80000021;
inline constexpr std::uint32_t REPARSE_TAG_STORAGE_SYNC = 0x8000001E;
inline constexpr std::uint32_t REPARSE_TAG_HSM = 0xC0000004;
inline constexpr std::uint32_t REPARSE_TAG_HSM2 = 0x80000006;
inline constexpr std::uint32_t REPARSE_TAG_PROJFS = 0x9000001C;

enum class ReparseClass {
    ordinary,    // a file or folder like any other: a file goes, a folder is entered
    link,        // a real link: removed as a link, never followed or entered
    placeholder, // its content lies with a provider: never opened, deleted or entered
    // Neither: a socket, or a folder with a tag the walk does not know (a
    // filter's own folder may hold anything), left in place and not entered.
    special,
};

inline constexpr bool is_cloud_files_tag(std::uint32_t tag) {
    return (tag & REPARSE_TAG_CLOUD_MASK) == REPARSE_TAG_CLOUD;
}

// The class of an entry with `attributes` and, where it is a reparse point,
// the reparse `tag`; `is_directory` as the listing tells it. The recall and
// offline attributes say that touching the content would fetch it from
// elsewhere, whatever the tag (or with no reparse point at all). A file with
// a tag of any other kind (deduplication, the system's compressed files) is
// a file: the filter behind it hands out its data, and deleting it deletes a
// file of this disk alone.
inline constexpr ReparseClass classify_reparse(std::uint32_t tag, std::uint32_t attributes,
                                               bool is_directory) {
    constexpr std::uint32_t CONTENT_ELSEWHERE =
        ATTRIBUTE_OFFLINE | ATTRIBUTE_RECALL_ON_OPEN | ATTRIBUTE_RECALL_ON_DATA_ACCESS;
    if ((attributes & CONTENT_ELSEWHERE) != 0) {
        return ReparseClass::placeholder;
    }
    if ((attributes & ATTRIBUTE_REPARSE_POINT) == 0) {
        return ReparseClass::ordinary;
    }
    if (is_cloud_files_tag(tag)) {
        return ReparseClass::placeholder;
    }
    switch (tag) {
    case REPARSE_TAG_MOUNT_POINT:
    case REPARSE_TAG_SYMLINK:
    case REPARSE_TAG_LX_SYMLINK:
        return ReparseClass::link;
    case REPARSE_TAG_FILE_PLACEHOLDER:
    case REPARSE_TAG_ONEDRIVE:
    case REPARSE_TAG_STORAGE_SYNC:
    case REPARSE_TAG_HSM:
    case REPARSE_TAG_HSM2:
    case REPARSE_TAG_PROJFS:
        return ReparseClass::placeholder;
    case REPARSE_TAG_AF_UNIX:
        return ReparseClass::special;
    default:
        return is_directory ? ReparseClass::special : ReparseClass::ordinary;
    }
}

} // namespace tidora::platform
