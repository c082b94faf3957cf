// Helpers for tests that need real Windows file-system objects: wide paths,
// links (made on the host side under wine, which cannot make them itself),
// and removing a tree without ever entering a link.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <winioctl.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/paths.h"

namespace tidora::test::windows {

inline std::wstring wide(const std::string& utf8) {
    return platform::path_from_utf8(utf8).native();
}

inline std::string utf8(const std::wstring& text) {
    return platform::path_to_utf8(std::filesystem::path(text));
}

inline bool running_under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// wine's own export that maps a Windows path to the host's path.
inline std::string host_path(const std::wstring& path) {
    using Function = char* CDECL(LPCWSTR);
    auto* function = reinterpret_cast<Function*>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (function == nullptr)
        return {};
    char* unix_name = function(path.c_str());
    if (unix_name == nullptr)
        return {};
    std::string result = unix_name;
    HeapFree(GetProcessHeap(), 0, unix_name);
    return result;
}

// wine starts a host program given by its host path, but hands back no
// process handle to wait on: callers wait for the program's effect instead.
inline bool start_host_program(const std::wstring& program, const std::wstring& arguments) {
    std::wstring command = program + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    if (process.hThread != nullptr)
        CloseHandle(process.hThread);
    if (process.hProcess != nullptr)
        CloseHandle(process.hProcess);
    return true;
}

inline std::wstring long_form(const std::wstring& path) {
    return path.rfind(L"\\\\?\\", 0) == 0 ? path : L"\\\\?\\" + path;
}

inline bool path_exists(const std::wstring& path) {
    return GetFileAttributesW(long_form(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Waits up to ten seconds for a host program to have made `path` appear or
// disappear.
inline bool wait_for_presence(const std::wstring& path, bool present) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (path_exists(path) == present)
            return true;
        Sleep(50);
    }
    return false;
}

// A symbolic link at `link` to the folder or file `target`. wine 8 can make
// neither symbolic links (CreateSymbolicLinkW is a stub) nor junctions, but a
// host symbolic link inside its drive shows to Windows programs as a reparse
// point, so under wine the link is made on the host side. On Windows,
// symbolic links need developer mode or administrator rights.
inline bool make_link(const std::wstring& target, const std::wstring& link, bool to_folder) {
    if (running_under_wine()) {
        const std::string host_target = host_path(target);
        const std::string host_link = host_path(link);
        if (host_target.empty() || host_link.empty())
            return false;
        return start_host_program(L"/bin/ln",
                                  L"-s " + wide(host_target) + L" " + wide(host_link)) &&
               wait_for_presence(link, true);
    }
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (to_folder)
        flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    return CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) != 0;
}

// Gives the file or empty folder at `path` a reparse point of the Microsoft
// tag `tag`, with a few bytes of data of its own (FSCTL_SET_REPARSE_POINT),
// the way a cloud storage program's filter marks its placeholders. False
// where the system refuses it; GetLastError tells why.
inline bool set_reparse_tag(const std::wstring& path, DWORD tag) {
    HANDLE handle = CreateFileW(long_form(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // REPARSE_DATA_BUFFER's header and its data: a Microsoft tag has no GUID.
    struct {
        DWORD tag;
        WORD data_length;
        WORD reserved;
        BYTE data[8];
    } buffer{tag, 8, 0, {'t', 'i', 'd', 'o', 'r', 'a', 0, 0}};
    static_assert(sizeof buffer == 16);
    DWORD returned = 0;
    const BOOL set = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &buffer, sizeof buffer,
                                     nullptr, 0, &returned, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    SetLastError(error);
    return set != FALSE;
}

inline void make_folder(const std::wstring& path) {
    ASSERT_TRUE(CreateDirectoryW(long_form(path).c_str(), nullptr)) << utf8(path);
}

inline DWORD attributes_of(const std::wstring& path) {
    return GetFileAttributesW(long_form(path).c_str());
}

// Removes a test tree without ever entering a link, which std::filesystem's
// remove_all under mingw would do (it does not see reparse points).
inline void remove_tree(const std::wstring& path) {
    if (running_under_wine()) {
        const std::string host = host_path(path);
        if (!host.empty() && start_host_program(L"/bin/rm", L"-rf " + wide(host)))
            wait_for_presence(path, false);
        return;
    }
    const std::wstring folder = long_form(path);
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = folder + L"\\" + name;
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            const bool folder_entry = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (folder_entry && !link)
                remove_tree(child);
            else if (folder_entry)
                RemoveDirectoryW(child.c_str());
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(folder.c_str());
}

} // namespace tidora::test::windows

#endif
