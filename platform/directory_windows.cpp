// Windows side of the Directory class: every child is opened by name relative
// to the handle of the folder that was listed (NtCreateFile with a root
// directory), never through a path the system would resolve again, and reparse
// points are opened as themselves, so that a link planted in a cleaned folder
// is removed as a link and never leads outside it.
#include "platform/directory.h"
#include "platform/file_rename.h"
#include "platform/paths.h"
#include "platform/reparse_points.h"
#include "platform/windows_text.h"

#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>
#include <vector>

namespace tidora::platform {

using windows::narrow;
using windows::narrow_name;
using windows::system_path;
using windows::widen;
using windows::widen_name;

namespace {

// ntdll has it, but mingw's winternl.h does not declare it.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event,
                                               PIO_APC_ROUTINE apc_routine, PVOID apc_context,
                                               PIO_STATUS_BLOCK io_status, PVOID information,
                                               ULONG length,
                                               FILE_INFORMATION_CLASS information_class,
                                               BOOLEAN single_entry, PUNICODE_STRING file_name,
                                               BOOLEAN restart_scan);

constexpr NTSTATUS STATUS_OK = 0;
constexpr NTSTATUS OPLOCK_BREAK_IN_PROGRESS = static_cast<NTSTATUS>(0x00000108L);
constexpr NTSTATUS NO_MORE_FILES = static_cast<NTSTATUS>(0x80000006L);
constexpr NTSTATUS NO_SUCH_FILE = static_cast<NTSTATUS>(0xC000000FL);
constexpr NTSTATUS ACCESS_DENIED = static_cast<NTSTATUS>(0xC0000022L);
constexpr NTSTATUS OBJECT_NAME_NOT_FOUND = static_cast<NTSTATUS>(0xC0000034L);
constexpr NTSTATUS OBJECT_NAME_COLLISION = static_cast<NTSTATUS>(0xC0000035L);
constexpr NTSTATUS OBJECT_PATH_NOT_FOUND = static_cast<NTSTATUS>(0xC000003AL);
constexpr NTSTATUS DELETE_PENDING = static_cast<NTSTATUS>(0xC0000056L);

// The extended disposition class exists from Windows 10 1607 on; mingw's
// headers hide it behind a version test that never passes.
constexpr auto DISPOSITION_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
struct DispositionInfoEx {
    DWORD Flags;
};

#ifndef FILE_DISPOSITION_FLAG_DELETE
#define FILE_DISPOSITION_FLAG_DELETE 0x00000001
#endif
#ifndef FILE_DISPOSITION_FLAG_POSIX_SEMANTICS
#define FILE_DISPOSITION_FLAG_POSIX_SEMANTICS 0x00000002
#endif
#ifndef FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE
#define FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE 0x00000010
#endif

// Large enough that a folder of a few hundred entries is listed in one call.
constexpr ULONG LISTING_BUFFER_BYTES = 64 * 1024;

// Folders are held sharing delete too, so others may still move or delete a
// folder while a clean holds it. Held without FILE_SHARE_DELETE it could not
// be moved out mid-run at all, but the walk's own spare and idle handles on
// a folder would then stop its own removal once emptied, and programs that
// delete their work folders would fail for as long as a clean runs. The
// clean confirms instead, by each folder's final path, that it still lies
// inside the cleaned folder before its entries go and before a folder is
// removed from it.
constexpr ULONG SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool is_reparse_point(ULONG attributes) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A child name must stay inside its folder: no separators, no "." or "..",
// and no ":" that would name an alternate data stream of another entry.
bool is_plain_name(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..")
        return false;
    return name.find_first_of(L"\\/:", 0) == std::wstring::npos &&
           name.find(L'\0') == std::wstring::npos;
}

// The OBJECT_ATTRIBUTES of a name relative to `parent`; `name` must outlive it.
struct RelativeName {
    UNICODE_STRING string{};
    OBJECT_ATTRIBUTES attributes{};

    RelativeName(HANDLE parent, std::wstring& name) {
        string.Buffer = name.data();
        string.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
        string.MaximumLength = string.Length;
        InitializeObjectAttributes(&attributes, &string, OBJ_CASE_INSENSITIVE, parent, nullptr);
    }
};

struct OpenResult {
    HANDLE handle = nullptr;
    NTSTATUS status = STATUS_OK;
};

OpenResult open_relative(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG options,
                         ULONG disposition = FILE_OPEN) {
    if (!is_plain_name(name) || name.size() > 32767)
        return {nullptr, OBJECT_NAME_NOT_FOUND};
    std::wstring buffer = name;
    RelativeName relative(parent, buffer);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status =
        NtCreateFile(&handle, access | SYNCHRONIZE, &relative.attributes, &io, nullptr, 0,
                     SHARE_ALL, disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (!NT_SUCCESS(status))
        return {nullptr, status};
    return {handle, status};
}

std::optional<ULONG> handle_attributes(HANDLE handle) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    return basic.FileAttributes;
}

bool running_under_wine() {
    static const bool wine = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

// wine 8 lists a host symbolic link as a reparse point without a tag, and
// real Windows never tags one 0: under wine such an entry is the link it
// stands for.
ReparseClass classify_listed(ULONG tag, ULONG attributes) {
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (tag == 0 && is_reparse_point(attributes) && running_under_wine())
        tag = REPARSE_TAG_SYMLINK;
    return classify_reparse(tag, attributes, folder);
}

// The class of the object behind `handle`, opened as itself, by its own
// attributes and tag; nullopt when they cannot be read.
std::optional<ReparseClass> handle_class(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO tag_info{};
    if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag_info, sizeof tag_info))
        return classify_listed(tag_info.ReparseTag, tag_info.FileAttributes);
    const auto attributes = handle_attributes(handle);
    if (!attributes)
        return std::nullopt;
    return classify_listed(0, *attributes);
}

// The path of the object behind `handle` on its volume, without the drive.
std::optional<std::wstring> handle_name(HANDLE handle) {
    std::vector<ULONGLONG> buffer(
        (sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t)) / sizeof(ULONGLONG) + 1);
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, info,
                                      static_cast<DWORD>(buffer.size() * sizeof(ULONGLONG))))
        return std::nullopt;
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

// Whether the handle opened for `name` is the entry itself and not the target
// of a link. Windows opens a reparse point as itself when asked to. wine 8 has
// no reparse points of its own: it opens the target of a host symbolic link
// even then (a link to a file does not even show as a reparse point), and
// deleting through that handle would delete the target. The handle's name
// gives it away. The test runs under wine only, as on Windows a folder opened
// by its short 8.3 name would make the names differ.
bool handle_is_the_entry(HANDLE parent, const std::wstring& name, HANDLE handle) {
    if (!running_under_wine())
        return true;
    const auto parent_name = handle_name(parent);
    const auto child_name = handle_name(handle);
    if (!parent_name || !child_name)
        return false;
    std::wstring expected = *parent_name;
    if (expected.empty() || expected.back() != L'\\')
        expected += L'\\';
    expected += name;
    return CompareStringOrdinal(expected.c_str(), static_cast<int>(expected.size()),
                                child_name->c_str(), static_cast<int>(child_name->size()),
                                TRUE) == CSTR_EQUAL;
}

// Whether the attributes of the object behind `handle` belong to this name
// alone. A file with further hard links shares its attributes with names
// that may lie outside the cleaned folder; a folder has no hard links.
bool has_a_single_name(HANDLE handle) {
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
        return false;
    return standard.Directory || standard.NumberOfLinks == 1;
}

// Deletes the object behind `handle`. POSIX semantics free the name at once
// even while another program holds the file open with delete sharing; where
// the extended call is refused (before Windows 10 1809, FAT volumes, wine) the
// classic disposition is used after clearing the read-only attribute, which
// is put back if the deletion fails after all. A read-only file with other
// hard links is left alone: clearing the flag would clear it for every name.
bool delete_by_handle(HANDLE handle, bool may_write_attributes) {
    DispositionInfoEx extended{};
    extended.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                     FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE;
    if (SetFileInformationByHandle(handle, DISPOSITION_INFO_EX, &extended, sizeof extended))
        return true;
    // The one refusal that no other way of deleting would overcome.
    if (GetLastError() == ERROR_DIR_NOT_EMPTY)
        return false;

    FILE_BASIC_INFO basic{};
    bool cleared_read_only = false;
    if (may_write_attributes &&
        GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        if (!has_a_single_name(handle))
            return false;
        FILE_BASIC_INFO change{}; // zero times leave the times unchanged
        change.FileAttributes = basic.FileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
        if (change.FileAttributes == 0)
            change.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        cleared_read_only =
            SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change) != 0;
    }
    FILE_DISPOSITION_INFO classic{};
    classic.DeleteFile = TRUE;
    if (SetFileInformationByHandle(handle, FileDispositionInfo, &classic, sizeof classic))
        return true;
    if (cleared_read_only) {
        FILE_BASIC_INFO restore{};
        restore.FileAttributes = basic.FileAttributes;
        SetFileInformationByHandle(handle, FileBasicInfo, &restore, sizeof restore);
    }
    return false;
}

// Opens `name` as itself (a link is not followed) with the right to delete
// it, and deletes it. The right to change attributes is asked for only to
// clear a read-only flag; where it is not granted the deletion is still tried.
// With `links_or_files_only`, a real folder is refused after opening; a link
// to a folder is a directory object too, so it cannot be told apart by the
// open options alone. An open that would wait for another program to give up
// its oplock returns at once instead, and the entry is left in place: a
// standard user's program must not be able to stall an elevated run. An
// entry that has become a cloud placeholder or a folder of an unknown tag
// since it was listed is left too: deleting a placeholder deletes it in the
// cloud. `removal`, where given, learns what happened.
bool delete_child(HANDLE parent, const std::wstring& name, ULONG kind_option,
                  bool links_or_files_only = false, Directory::Removal* removal = nullptr) {
    const ULONG options = kind_option | FILE_OPEN_REPARSE_POINT | FILE_COMPLETE_IF_OPLOCKED;
    bool may_write_attributes = true;
    OpenResult opened =
        open_relative(parent, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, options);
    if (opened.status == ACCESS_DENIED) {
        may_write_attributes = false;
        opened = open_relative(parent, name, DELETE | FILE_READ_ATTRIBUTES, options);
    }
    if (opened.handle == nullptr) {
        if (removal != nullptr)
            removal->access_denied = opened.status == ACCESS_DENIED;
        return false;
    }
    if (opened.status == OPLOCK_BREAK_IN_PROGRESS) {
        CloseHandle(opened.handle);
        return false;
    }
    bool deleted = false;
    const auto attributes = handle_attributes(opened.handle);
    const bool real_folder = attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                             !is_reparse_point(*attributes);
    const auto treatment = handle_class(opened.handle);
    const bool left_alone = !treatment || *treatment == ReparseClass::placeholder ||
                            *treatment == ReparseClass::special;
    if (removal != nullptr && !left_alone) {
        FILE_STANDARD_INFO standard{};
        removal->other_names = GetFileInformationByHandleEx(opened.handle, FileStandardInfo,
                                                            &standard, sizeof standard) &&
                               !standard.Directory && standard.NumberOfLinks > 1;
    }
    if (!(links_or_files_only && real_folder) && !left_alone &&
        handle_is_the_entry(parent, name, opened.handle))
        deleted = delete_by_handle(opened.handle, may_write_attributes);
    CloseHandle(opened.handle);
    if (removal != nullptr) {
        removal->removed = deleted;
        if (deleted)
            removal->access_denied = false;
    }
    return deleted;
}

// A FILETIME (100 ns steps since 1601) as a point in time, held at the
// clock's limits: an unset time (0) lies long before what it can hold.
std::chrono::system_clock::time_point time_point_of(LARGE_INTEGER filetime) {
    using std::chrono::system_clock;
    using Steps = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    static_assert(std::ratio_less_equal_v<system_clock::period, Steps::period>);
    constexpr std::int64_t STEPS_FROM_1601_TO_1970 = 116'444'736'000'000'000;
    constexpr std::int64_t LIMIT =
        std::chrono::duration_cast<Steps>(system_clock::duration::max()).count() - 1;
    const std::int64_t steps = filetime.QuadPart;
    if (steps < STEPS_FROM_1601_TO_1970 - LIMIT)
        return system_clock::time_point::min();
    if (steps - STEPS_FROM_1601_TO_1970 > LIMIT)
        return system_clock::time_point::max();
    return system_clock::time_point(
        std::chrono::duration_cast<system_clock::duration>(Steps(steps - STEPS_FROM_1601_TO_1970)));
}

std::chrono::system_clock::time_point newest_time_of(LARGE_INTEGER last_write,
                                                     LARGE_INTEGER creation) {
    return std::max(time_point_of(last_write), time_point_of(creation));
}

// The kind of an entry with `attributes` and the reparse `tag` the listing
// gave: only a real link is a link, a placeholder or a folder of a tag the
// walk does not know is special, so that nothing opens, deletes or enters
// it, and a file of any other tag is a file.
EntryKind kind_from_attributes_and_tag(ULONG attributes, ULONG tag, bool& placeholder) {
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const ReparseClass treatment = classify_listed(tag, attributes);
    placeholder = treatment == ReparseClass::placeholder;
    switch (treatment) {
    case ReparseClass::link:
        return folder ? EntryKind::link_to_directory : EntryKind::link_to_file;
    case ReparseClass::placeholder:
    case ReparseClass::special:
        return EntryKind::special;
    case ReparseClass::ordinary:
        break;
    }
    return folder ? EntryKind::directory : EntryKind::file;
}

// Closes the handle it owns when it goes.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (handle_ != nullptr)
            CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    // Hands the handle over; it is no longer closed here.
    HANDLE release() { return std::exchange(handle_, nullptr); }

private:
    HANDLE handle_;
};

// Whether `handle`, opened for `name` in `parent` as itself, is a regular
// file known by this one name: a reparse point could lead anywhere, and a
// file with other hard links is also a file somewhere else.
bool is_single_named_file(HANDLE parent, const std::wstring& name, HANDLE handle) {
    const auto attributes = handle_attributes(handle);
    if (!attributes || is_reparse_point(*attributes) ||
        (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
        standard.Directory || standard.NumberOfLinks != 1)
        return false;
    return handle_is_the_entry(parent, name, handle);
}

// Opens `name` as itself, creating it where nothing has the name. Not
// FILE_OPEN_IF: wine would follow a dangling host link to create its target,
// while a create that must be new fails on any entry there, a link included.
OpenResult open_or_create_relative(HANDLE parent, const std::wstring& name, ACCESS_MASK access,
                                   ULONG options) {
    options |= FILE_OPEN_REPARSE_POINT;
    OpenResult opened = open_relative(parent, name, access, options);
    if (opened.handle != nullptr || opened.status != OBJECT_NAME_NOT_FOUND)
        return opened;
    opened = open_relative(parent, name, access, options, FILE_CREATE);
    if (opened.handle != nullptr || opened.status != OBJECT_NAME_COLLISION)
        return opened;
    return open_relative(parent, name, access, options); // another writer was first
}

bool write_all(HANDLE file, std::string_view text, bool at_end) {
    while (!text.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        // Both offsets at their maximum mean the end of the file at the time
        // of the write, whoever else wrote meanwhile.
        OVERLAPPED end{};
        end.Offset = 0xFFFFFFFF;
        end.OffsetHigh = 0xFFFFFFFF;
        DWORD written = 0;
        if (!WriteFile(file, text.data(), chunk, &written, at_end ? &end : nullptr) || written == 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

// Renames the file behind `file` to `name` in the folder `parent`, over an
// entry of that name. The system resolves the new name relative to the
// folder's handle, not through a path. Straight to ntdll: wine's kernel32
// makes a relative name absolute against the current folder first. With
// POSIX semantics (FileRenameInformationEx, Windows 10 1709 and later, NTFS)
// an old file that others hold open with delete sharing is replaced too;
// where the system or the file system lacks them, the plain rename, which
// is what MoveFileEx with MOVEFILE_REPLACE_EXISTING does by path. A rename
// refused because the old file is open is tried again a few times.
bool rename_into(HANDLE file, HANDLE parent, const std::wstring& name) {
    // FILE_RENAME_INFORMATION as ntdll reads it: the extended class takes
    // flags where the plain one takes one BOOLEAN, at the same place.
    struct RenameInformation {
        ULONG flags;
        HANDLE root_directory;
        ULONG name_length;
        WCHAR name[1];
    };
    constexpr ULONG REPLACE_IF_EXISTS = 0x1; // FILE_RENAME_REPLACE_IF_EXISTS
    constexpr ULONG POSIX_SEMANTICS = 0x2;   // FILE_RENAME_POSIX_SEMANTICS
    constexpr auto RENAME_INFORMATION_EX = static_cast<FILE_INFORMATION_CLASS>(65);
    const std::size_t name_bytes = name.size() * sizeof(wchar_t);
    std::vector<ULONGLONG> buffer(
        (offsetof(RenameInformation, name) + name_bytes) / sizeof(ULONGLONG) + 1);
    auto* info = reinterpret_cast<RenameInformation*>(buffer.data());
    info->root_directory = parent;
    info->name_length = static_cast<ULONG>(name_bytes);
    std::copy(name.begin(), name.end(), info->name);
    const auto attempt = [&](bool posix) {
        info->flags = posix ? REPLACE_IF_EXISTS | POSIX_SEMANTICS : TRUE;
        IO_STATUS_BLOCK io{};
        const NTSTATUS status = NtSetInformationFile(
            file, &io, info, static_cast<ULONG>(buffer.size() * sizeof(ULONGLONG)),
            posix ? RENAME_INFORMATION_EX : FileRenameInformation);
        if (NT_SUCCESS(status))
            return RenameAttempt::done;
        switch (static_cast<std::uint32_t>(status)) {
        case 0xC0000043: // STATUS_SHARING_VIOLATION
        case 0xC0000022: // STATUS_ACCESS_DENIED
            return RenameAttempt::busy;
        case 0xC0000003: // STATUS_INVALID_INFO_CLASS
        case 0xC0000002: // STATUS_NOT_IMPLEMENTED
        case 0xC00000BB: // STATUS_NOT_SUPPORTED
        case 0xC000000D: // STATUS_INVALID_PARAMETER
            return posix ? RenameAttempt::unsupported : RenameAttempt::failed;
        default:
            return RenameAttempt::failed;
        }
    };
    return replace_by_rename(
        attempt, [](std::chrono::milliseconds pause) { Sleep(static_cast<DWORD>(pause.count())); });
}

HANDLE open_folder_by_path(const std::string& path) {
    if (path.empty())
        return nullptr;
    // Without FILE_FLAG_OPEN_REPARSE_POINT: a link at the path itself is
    // followed, as the caller may reach the cleaned folder through one.
    HANDLE handle =
        CreateFileW(system_path(widen(path)).c_str(),
                    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                    SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    const auto attributes = handle_attributes(handle);
    if (!attributes || (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(handle);
        return nullptr;
    }
    return handle;
}

} // namespace

struct Directory::Handle {
    HANDLE handle;
};

Directory::Directory(Handle* handle) noexcept : handle_(handle) {}

Directory::Directory(Directory&& other) noexcept : handle_(other.handle_) {
    other.handle_ = nullptr;
}

Directory& Directory::operator=(Directory&& other) noexcept {
    if (this == &other)
        return *this;
    if (handle_ != nullptr) {
        CloseHandle(handle_->handle);
        delete handle_;
    }
    handle_ = other.handle_;
    other.handle_ = nullptr;
    return *this;
}

Directory::~Directory() {
    if (handle_ == nullptr)
        return;
    CloseHandle(handle_->handle);
    delete handle_;
}

std::optional<Directory> Directory::open(const std::string& path) {
    HANDLE handle = open_folder_by_path(path);
    if (handle == nullptr)
        return std::nullopt;
    return Directory(new Handle{handle});
}

std::optional<Directory> Directory::open_child(const std::string& name) const {
    OpenFailure failure = OpenFailure::none;
    return open_child(name, failure);
}

std::optional<Directory> Directory::open_child(const std::string& name,
                                               OpenFailure& failure) const {
    constexpr NTSTATUS TOO_MANY_OPENED_FILES = static_cast<NTSTATUS>(0xC000011FL);
    constexpr NTSTATUS INSUFFICIENT_RESOURCES = static_cast<NTSTATUS>(0xC000009AL);
    constexpr NTSTATUS PATH_NOT_FOUND = static_cast<NTSTATUS>(0xC000003AL);
    const std::wstring wide_name = widen_name(name);
    const OpenResult opened = open_relative(
        handle_->handle, wide_name, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
        FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    if (opened.handle == nullptr) {
        failure = opened.status == TOO_MANY_OPENED_FILES || opened.status == INSUFFICIENT_RESOURCES
                      ? OpenFailure::out_of_handles
                  : opened.status == OBJECT_NAME_NOT_FOUND || opened.status == PATH_NOT_FOUND
                      ? OpenFailure::gone
                      : OpenFailure::other;
        return std::nullopt;
    }
    const auto attributes = handle_attributes(opened.handle);
    if (!attributes || is_reparse_point(*attributes) ||
        !handle_is_the_entry(handle_->handle, wide_name, opened.handle)) {
        CloseHandle(opened.handle);
        failure = OpenFailure::other;
        return std::nullopt;
    }
    failure = OpenFailure::none;
    return Directory(new Handle{opened.handle});
}

// A volume mounted in a folder is a reparse point, which open_child refuses.
std::optional<Directory> Directory::open_child_on_same_mount(const std::string& name,
                                                             OpenFailure& failure) const {
    return open_child(name, failure);
}

void check_mounts_by_statx(bool /*by_statx*/) {}

bool Directory::read_entries(std::vector<DirEntry>& out) const {
    out.clear();
    // ULONGLONG elements keep the records 8-byte aligned, as the system wants.
    std::vector<ULONGLONG> buffer(LISTING_BUFFER_BYTES / sizeof(ULONGLONG));
    for (bool first = true;; first = false) {
        IO_STATUS_BLOCK io{};
        const NTSTATUS status = NtQueryDirectoryFile(
            handle_->handle, nullptr, nullptr, nullptr, &io, buffer.data(), LISTING_BUFFER_BYTES,
            FileFullDirectoryInformation, FALSE, nullptr, first ? TRUE : FALSE);
        if (status == NO_MORE_FILES || (first && status == NO_SUCH_FILE))
            return true;
        if (!NT_SUCCESS(status))
            return false;
        if (io.Information == 0)
            return true;
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
        for (ULONG offset = 0;;) {
            const auto* record = reinterpret_cast<const FILE_FULL_DIR_INFORMATION*>(bytes + offset);
            const std::wstring name(record->FileName, record->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                DirEntry entry;
                entry.name = narrow_name(name);
                // For a reparse point the listing gives its tag in place of
                // the size of extended attributes.
                const ULONG tag = is_reparse_point(record->FileAttributes) ? record->EaSize : 0;
                entry.kind =
                    kind_from_attributes_and_tag(record->FileAttributes, tag, entry.placeholder);
                if (entry.kind == EntryKind::file) {
                    entry.size_known = true;
                    entry.size = static_cast<std::uint64_t>(record->EndOfFile.QuadPart);
                }
                entry.time_known = true;
                entry.newest_time = newest_time_of(record->LastWriteTime, record->CreationTime);
                out.push_back(std::move(entry));
            }
            if (record->NextEntryOffset == 0)
                break;
            offset += record->NextEntryOffset;
        }
    }
}

namespace {

std::optional<std::uint64_t> size_of(HANDLE handle) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size) || size.QuadPart < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

} // namespace

std::optional<EntryInfo> Directory::entry_info(const std::string& name, bool through_links) const {
    // The entry is opened as itself, which gives its own times. Only a link
    // whose target is to be sized is opened again, through the link; never
    // otherwise: the target may be a pipe that stalls the open or a remote
    // path that makes the process authenticate to it.
    const std::wstring wide_name = widen_name(name);
    const OpenResult opened = open_relative(handle_->handle, wide_name, FILE_READ_ATTRIBUTES,
                                            FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    if (opened.handle == nullptr)
        return std::nullopt;
    OwnedHandle entry(opened.handle);
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(entry.get(), FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    EntryInfo info;
    info.newest_time = newest_time_of(basic.LastWriteTime, basic.CreationTime);
    if (!is_reparse_point(basic.FileAttributes)) {
        info.size = size_of(entry.get());
        return info;
    }
    if (!through_links) {
        info.size = 0;
        return info;
    }
    const OpenResult target =
        open_relative(handle_->handle, wide_name, FILE_READ_ATTRIBUTES, FILE_NON_DIRECTORY_FILE);
    if (target.handle != nullptr) {
        OwnedHandle followed(target.handle);
        info.size = size_of(followed.get());
    }
    return info;
}

std::optional<std::uint64_t> Directory::entry_size(const std::string& name,
                                                   bool through_links) const {
    const std::optional<EntryInfo> info = entry_info(name, through_links);
    return info ? info->size : std::nullopt;
}

namespace {

// GetFinalPathNameByHandleW with `volume_form`, in the whole length it needs.
std::optional<std::wstring> final_path_by(HANDLE handle, DWORD volume_form) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                      FILE_NAME_NORMALIZED | volume_form);
        if (length == 0)
            return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length); // too small: length is the size needed
    }
}

std::optional<std::string> final_path_of(HANDLE handle) {
    // A volume without a drive letter (a RAM disk, a disk mounted nowhere
    // or in a folder alone) has no path the DOS way; its volume name, as
    // \\?\Volume{...}\, still tells where the folder lies, and is kept whole.
    std::optional<std::wstring> found = final_path_by(handle, VOLUME_NAME_DOS);
    if (!found) {
        found = final_path_by(handle, VOLUME_NAME_GUID);
        if (!found)
            return std::nullopt;
        return narrow(*found);
    }
    std::wstring& path = *found;
    // The answer carries the long-path prefix; callers compare plain paths.
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return narrow(L"\\\\" + path.substr(8));
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return narrow(path.substr(4));
    return narrow(path);
}

} // namespace

std::optional<std::string> Directory::final_path() const {
    return final_path_of(handle_->handle);
}

// The system tells the final path of a folder at any depth.
std::optional<std::string> Directory::final_path_or_above() const {
    return final_path();
}

std::optional<std::uint64_t> Directory::device() const {
    return std::nullopt;
}

namespace {

// The volume's serial number and the file's 128-bit ID (FileIdInfo, Windows 8
// on). Where the file system does not give that, the older 64-bit file index:
// on NTFS it is the same number, so both answers compare equal.
std::optional<FileIdentity> identity_of(HANDLE handle) {
    FileIdentity identity;
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        identity.volume = id.VolumeSerialNumber;
        std::uint64_t halves[2] = {};
        static_assert(sizeof halves == sizeof id.FileId);
        std::copy_n(reinterpret_cast<const unsigned char*>(&id.FileId), sizeof halves,
                    reinterpret_cast<unsigned char*>(halves));
        identity.file_low = halves[0];
        identity.file_high = halves[1];
        return identity;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information))
        return std::nullopt;
    identity.volume = information.dwVolumeSerialNumber;
    identity.file_low =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return identity;
}

} // namespace

std::optional<FileIdentity> Directory::identity() const {
    return identity_of(handle_->handle);
}

bool Directory::shared_by_all_users() const {
    return false;
}

std::optional<Directory> Directory::open_without_links(const std::string& /*path*/,
                                                       bool /*by_components*/) {
    return std::nullopt;
}

namespace {

// What `read` tells of the object `path` leads to, a junction or link at the
// path followed, opened for its attributes alone: asking where a name leads,
// or which file it is, needs no other right. nullopt when it cannot be opened.
template <class Read>
auto read_by_path(const std::string& path, Read read) -> decltype(read(HANDLE{})) {
    if (path.empty())
        return std::nullopt;
    HANDLE handle = CreateFileW(system_path(widen(path)).c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    auto result = read(handle);
    CloseHandle(handle);
    return result;
}

} // namespace

std::optional<FileIdentity> file_identity(const std::string& path) {
    return read_by_path(path, identity_of);
}

bool Directory::is_own_entry(const std::string& /*name*/) const {
    return true;
}

std::optional<std::string> real_path(const std::string& path) {
    return read_by_path(path, final_path_of);
}

std::vector<std::string> mount_points() {
    return {};
}

bool Directory::remove_file(const std::string& name) const {
    // Links of every kind go as links, a junction or folder link included.
    return delete_child(handle_->handle, widen_name(name), 0, true);
}

Directory::Removal Directory::remove_file_reporting(const std::string& name) const {
    Removal removal;
    delete_child(handle_->handle, widen_name(name), 0, true, &removal);
    return removal;
}

bool Directory::remove_empty_directory(const std::string& name) const {
    return delete_child(handle_->handle, widen_name(name), FILE_DIRECTORY_FILE);
}

bool Directory::entry_exists(const std::string& name) const {
    const std::wstring wide_name = widen_name(name);
    if (!is_plain_name(wide_name))
        return false;
    // Asking only for attributes never meets a sharing conflict.
    const OpenResult opened =
        open_relative(handle_->handle, wide_name, FILE_READ_ATTRIBUTES, FILE_OPEN_REPARSE_POINT);
    if (opened.handle != nullptr) {
        CloseHandle(opened.handle);
        return true;
    }
    // Anything but "not there" (no access, say) means the name is still
    // taken; a pending deletion frees it once the last handle closes.
    return opened.status != OBJECT_NAME_NOT_FOUND && opened.status != OBJECT_PATH_NOT_FOUND &&
           opened.status != DELETE_PENDING;
}

std::optional<Directory> Directory::open_or_create_child(const std::string& name) const {
    if (auto existing = open_child(name))
        return existing;
    const std::wstring wide_name = widen_name(name);
    const OpenResult created =
        open_relative(handle_->handle, wide_name, FILE_READ_ATTRIBUTES,
                      FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, FILE_CREATE);
    if (created.handle != nullptr)
        CloseHandle(created.handle);
    // Opened again the one guarded way, whoever made the entry.
    return open_child(name);
}

// Windows has no superuser apart from its administrators, whose folder
// rules the elevated mode keeps; nothing on the way to a folder is trusted
// on POSIX ownership here.
std::optional<Directory> Directory::open_trusted_by_superuser(const std::string& /*path*/) {
    return std::nullopt;
}

bool Directory::belongs_to_superuser_alone() const {
    return false;
}

// The state folder keeps the rights it inherits from the profile, which
// already keep other standard users out.
bool Directory::restrict_to_owner() const {
    return true;
}

bool Directory::restrict_file_to_owner(const std::string& /*name*/) const {
    return true;
}

std::optional<std::string> Directory::read_whole_file(const std::string& name, bool through_link,
                                                      std::uint32_t* permissions) const {
    if (permissions != nullptr)
        *permissions = OWNER_ONLY_FILE_MODE;
    const std::wstring wide_name = widen_name(name);
    const ULONG options =
        FILE_NON_DIRECTORY_FILE | (through_link ? 0 : ULONG{FILE_OPEN_REPARSE_POINT});
    const OpenResult opened =
        open_relative(handle_->handle, wide_name, FILE_READ_DATA | FILE_READ_ATTRIBUTES, options);
    if (opened.handle == nullptr)
        return std::nullopt;
    OwnedHandle file(opened.handle);
    if (!through_link && !is_single_named_file(handle_->handle, wide_name, file.get()))
        return std::nullopt;
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        DWORD read_bytes = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &read_bytes, nullptr))
            return std::nullopt;
        if (read_bytes == 0)
            return content;
        content.append(buffer, read_bytes);
    }
}

bool Directory::append_to_file(const std::string& name, std::string_view text) const {
    const std::wstring wide_name = widen_name(name);
    const OpenResult opened =
        open_or_create_relative(handle_->handle, wide_name, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                FILE_NON_DIRECTORY_FILE);
    if (opened.handle == nullptr)
        return false;
    OwnedHandle file(opened.handle);
    return is_single_named_file(handle_->handle, wide_name, file.get()) &&
           write_all(file.get(), text, true);
}

bool Directory::replace_file_contents(const std::string& name, std::string_view content,
                                      const std::string& temporary_name,
                                      std::uint32_t /*permissions*/) const {
    const std::wstring wide_name = widen_name(name);
    const std::wstring wide_temporary = widen_name(temporary_name);
    if (!is_plain_name(wide_name) ||
        CompareStringOrdinal(wide_name.c_str(), -1, wide_temporary.c_str(), -1, TRUE) == CSTR_EQUAL)
        return false;
    // FILE_CREATE fails on any entry at the name, so the handle is a new file.
    const OpenResult created = open_relative(
        handle_->handle, wide_temporary, FILE_WRITE_DATA | DELETE | FILE_READ_ATTRIBUTES,
        FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, FILE_CREATE);
    if (created.handle == nullptr)
        return false;
    OwnedHandle file(created.handle);
    // The old file stays whole until the new one is complete on disk.
    if (write_all(file.get(), content, false) && FlushFileBuffers(file.get()) &&
        rename_into(file.get(), handle_->handle, wide_name))
        return true;
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFile = TRUE;
    SetFileInformationByHandle(file.get(), FileDispositionInfo, &remove, sizeof remove);
    return false;
}

struct FileLock::Handle {
    HANDLE handle;
};

FileLock::~FileLock() {
    if (handle_ == nullptr)
        return;
    // Closing the handle would drop the lock too, but only when the system
    // gets round to it; unlocked first, the next try finds it free at once.
    OVERLAPPED at_start{};
    UnlockFileEx(handle_->handle, 0, 1, 0, &at_start);
    CloseHandle(handle_->handle);
    delete handle_;
}

FileLockAttempt Directory::try_lock_file(const std::string& name) const {
    FileLockAttempt attempt;
    const std::wstring wide_name = widen_name(name);
    // LockFileEx wants a handle with the right to read or write the data.
    const OpenResult opened = open_or_create_relative(
        handle_->handle, wide_name, FILE_READ_DATA | FILE_READ_ATTRIBUTES, FILE_NON_DIRECTORY_FILE);
    if (opened.handle == nullptr)
        return attempt;
    OwnedHandle file(opened.handle);
    if (!is_single_named_file(handle_->handle, wide_name, file.get()))
        return attempt;
    // One byte at the start stands for the whole file; a lock may lie beyond
    // the end of an empty file. The lock belongs to this handle: another
    // handle of the same process is refused like any other.
    OVERLAPPED at_start{};
    if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &at_start)) {
        attempt.busy = GetLastError() == ERROR_LOCK_VIOLATION;
        return attempt;
    }
    attempt.lock = FileLock(new FileLock::Handle{file.release()});
    return attempt;
}

std::optional<EntryKind> entry_kind(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    const std::wstring wide_path = system_path(widen(path));
    const DWORD attributes = GetFileAttributesW(wide_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    // The tag comes from the listing of the entry's folder, which reads it
    // without opening the entry; a name with wildcards would list others.
    ULONG tag = 0;
    if (is_reparse_point(attributes)) {
        const bool prefixed = wide_path.rfind(L"\\\\?\\", 0) == 0;
        if (wide_path.find_first_of(L"*?", prefixed ? 4 : 0) != std::wstring::npos)
            return EntryKind::special;
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileExW(wide_path.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE)
            return EntryKind::special; // a reparse point of no known tag is left alone
        FindClose(search);
        tag = found.dwReserved0;
    }
    bool placeholder = false;
    return kind_from_attributes_and_tag(attributes, tag, placeholder);
}

bool is_existing_directory(const std::string& path) {
    // Attributes only: a folder the process may not list still exists.
    if (path.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(system_path(widen(path)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace tidora::platform
