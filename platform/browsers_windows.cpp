// Windows side of browsers.h. A running browser keeps a file in its data open
// with a sharing mode that refuses others; an open that asks for the access
// it refuses fails with a sharing violation while it runs. The file is
// opened as it is (never created, never written) and closed at once. A
// browser that starts in the moment the file is held here sees it as in use
// by another instance, which is why nothing is kept open longer than the
// answer takes.
#include "platform/browsers.h"
#include "platform/windows_text.h"

#include <windows.h>

namespace tidora::platform {

namespace {

using windows::narrow;
using windows::system_path;
using windows::widen;
using windows::widen_name;

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Whether the file at `path` is held open by a process whose sharing mode
// refuses `access`. A missing file, or one that opens, is free; any other
// failure (access denied, a folder in its place) cannot say and counts as
// held, so that the browser's cache stays. A link in the file's place is
// opened as itself, never followed to whatever it names.
bool held_against(const std::string& path, DWORD access) {
    HANDLE file = CreateFileW(system_path(widen_name(path)).c_str(), access, SHARE_ALL, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// The text value `name` of `key`\`subkey` in the 64-bit view, where the
// browsers read their policies even from a 32-bit build; REG_EXPAND_SZ comes
// as written, its % references left for the caller. nullopt when the key or
// the value is absent, empty or not text.
std::optional<std::wstring> policy_text(HKEY root, const std::wstring& subkey,
                                        const std::wstring& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return std::nullopt;
    constexpr DWORD FLAGS = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    std::optional<std::wstring> result;
    // The value may change between the two calls; a few tries cover that.
    for (int attempt = 0; attempt < 3 && !result; ++attempt) {
        DWORD bytes = 0;
        if (RegGetValueW(key, nullptr, name.c_str(), FLAGS, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS)
            break;
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        const LSTATUS status =
            RegGetValueW(key, nullptr, name.c_str(), FLAGS, nullptr, text.data(), &size);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            break;
        text.resize(wcsnlen(text.c_str(), text.size()));
        if (text.empty())
            break;
        result = std::move(text);
    }
    RegCloseKey(key);
    return result;
}

} // namespace

bool chromium_running(const std::string& user_data_folder) {
    // Chromium holds "lockfile" for writing and shares it for reading only:
    // asking for the file's data for writing meets its refusal.
    return held_against(user_data_folder + "\\lockfile", FILE_WRITE_DATA);
}

bool firefox_running(const std::string& profile_folder) {
    // Firefox holds "parent.lock" sharing nothing, so even reading its data
    // is refused; the file stays after Firefox ends.
    return held_against(profile_folder + "\\parent.lock", FILE_READ_DATA);
}

std::optional<std::string> browser_policy(std::string_view policy_key, std::string_view name) {
    const std::wstring subkey = L"SOFTWARE\\Policies\\" + widen(std::string(policy_key));
    const std::wstring value = widen(std::string(name));
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        if (std::optional<std::wstring> text = policy_text(root, subkey, value))
            return narrow(*text);
    }
    return std::nullopt;
}

} // namespace tidora::platform
