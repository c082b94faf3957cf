// Windows side of the environment, paths and shell calls, the administrator
// check and the UTF-16 conversions of windows_text.h; the Directory class is
// in directory_windows.cpp, the relaunch in window_windows.cpp. Every call
// falls back to a neutral answer.
#include "platform/answer_within.h"
#include "platform/elevation.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/windows_text.h"

#include <windows.h>

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

namespace tidora::platform {

namespace windows {

std::wstring widen(const std::string& text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string narrow(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string narrow_name(const std::wstring& name) {
    std::string result;
    result.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        char32_t code = name[i];
        const bool high = code >= 0xD800 && code <= 0xDBFF;
        if (high && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        }
        if (code < 0x80) {
            result += static_cast<char>(code);
        } else if (code < 0x800) {
            result += static_cast<char>(0xC0 | (code >> 6));
            result += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) { // an unpaired surrogate lands here too
            result += static_cast<char>(0xE0 | (code >> 12));
            result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            result += static_cast<char>(0xF0 | (code >> 18));
            result += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return result;
}

std::wstring widen_name(const std::string& name) {
    constexpr wchar_t REPLACEMENT = 0xFFFD;
    std::wstring result;
    result.reserve(name.size());
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(name[at]); };
    const auto continuation = [&](std::size_t at) {
        return at < name.size() && (byte(at) & 0xC0) == 0x80;
    };
    std::size_t i = 0;
    while (i < name.size()) {
        const unsigned char lead = byte(i);
        std::size_t length = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
            least = 0x10000;
        }
        bool valid = length > 0;
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = continuation(i + k);
            if (valid)
                code = (code << 6) | (byte(i + k) & 0x3F);
        }
        if (!valid || code < least || code > 0x10FFFF) {
            result += REPLACEMENT; // one unit per byte that starts nothing valid
            ++i;
            continue;
        }
        i += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            result += static_cast<wchar_t>(0xD800 + (code >> 10));
            result += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        } else {
            result += static_cast<wchar_t>(code); // surrogates pass unchanged
        }
    }
    return result;
}

namespace {

// CreateDirectoryW refuses 248 characters and more without the prefix, the
// other file functions MAX_PATH; the lower bound serves both.
constexpr std::size_t LONGEST_PLAIN_PATH = MAX_PATH - 12;

bool starts_with(const std::wstring& text, const wchar_t* prefix) {
    return text.rfind(prefix, 0) == 0;
}

std::wstring full_path(const std::wstring& path) {
    std::wstring full(path.size() + MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return {};
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

} // namespace

std::wstring system_path(const std::wstring& path) {
    std::wstring result = path;
    std::replace(result.begin(), result.end(), L'/', L'\\');
    if (result.size() < LONGEST_PLAIN_PATH)
        return result;
    // \\?\ and \\.\ paths already bypass the classic parsing.
    if (starts_with(result, L"\\\\?\\") || starts_with(result, L"\\\\.\\"))
        return result;
    // The prefix also switches off the removal of "." and "..", so the path
    // must be resolved first.
    const std::wstring full = full_path(result);
    if (full.empty())
        return result;
    if (starts_with(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
        return L"\\\\?\\" + full;
    return full;
}

} // namespace windows

using windows::narrow;
using windows::system_path;
using windows::widen;

// ---------------------------------------------------------------- environment

std::optional<std::string> get_env(const std::string& name) {
    if (name.empty() || name.find('=') != std::string::npos)
        return std::nullopt;
    const std::wstring wide_name = widen(name);
    std::wstring value(256, L'\0');
    for (;;) {
        // A value may be set but empty, which also gives 0: only the error
        // code tells it from a missing one.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                     static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return narrow(value);
        }
        // Too small: length is the size needed, the terminator included.
        value.resize(length);
    }
}

std::string home_folder() {
    return get_env("USERPROFILE").value_or(std::string());
}

std::string absolute_path(const std::string& path) {
    if (path.empty())
        return path;
    const std::wstring full = windows::full_path(widen(path));
    return full.empty() ? path : narrow(full);
}

std::string executable_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A truncated name fills the buffer completely.
        if (length < path.size()) {
            path.resize(length);
            return narrow(path);
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

std::filesystem::path executable_folder() {
    const std::string path = executable_path();
    if (path.empty()) {
        std::error_code error;
        auto current = std::filesystem::current_path(error);
        return error ? std::filesystem::path(L".") : current;
    }
    return path_from_utf8(path).parent_path();
}

std::vector<std::string> command_line_arguments() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr)
        return {};
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        result.push_back(narrow(arguments[i]));
    LocalFree(arguments);
    return result;
}

std::filesystem::path path_from_utf8(const std::string& text) {
    return std::filesystem::path(widen(text));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    return narrow(path.native());
}

// ---------------------------------------------------------------- language

namespace {

// "de-DE" becomes "de_DE", the form the POSIX side reports.
std::string posix_locale_form(const wchar_t* name) {
    std::string result = narrow(name);
    std::replace(result.begin(), result.end(), '-', '_');
    return result;
}

} // namespace

std::string user_interface_locale_name() {
    const LANGID language = GetUserDefaultUILanguage();
    if (language == 0)
        return {};
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(language, SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) == 0)
        return {};
    return posix_locale_form(name);
}

std::string default_locale_name() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0)
        return {};
    return posix_locale_form(name);
}

namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Length of the well-formed UTF-8 sequence at `text[position]`: 0 for a byte
// that starts none (a stray continuation, an overlong form, a surrogate, a
// code point beyond U+10FFFF or a sequence cut short).
std::size_t utf8_sequence_length(std::string_view text, std::size_t position) {
    const auto byte = [&](std::size_t offset) {
        return static_cast<unsigned char>(text[position + offset]);
    };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80; // the range the second byte must lie in
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (position + length > text.size())
        return 0;
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t offset = 2; offset < length; ++offset) {
        if ((byte(offset) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// Lower-cases well-formed UTF-8 through the system; the text unchanged when
// the system refuses.
std::string system_lower_case(std::string_view utf8) {
    const std::wstring wide = widen(std::string(utf8));
    const int size = static_cast<int>(wide.size());
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), size,
                                     nullptr, 0, nullptr, nullptr, 0);
    if (length <= 0)
        return std::string(utf8);
    std::wstring lowered(static_cast<std::size_t>(length), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), size, lowered.data(),
                      length, nullptr, nullptr, 0) != length)
        return std::string(utf8);
    return narrow(lowered);
}

} // namespace

std::string lower_case_invariant(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        // Runs of well-formed text go to the system in one call; ASCII alone
        // needs no call at all.
        std::size_t end = position;
        bool ascii_only = true;
        while (end < text.size()) {
            const std::size_t length = utf8_sequence_length(text, end);
            if (length == 0)
                break;
            ascii_only = ascii_only && length == 1;
            end += length;
        }
        const std::string_view run = text.substr(position, end - position);
        if (ascii_only) {
            for (char c : run)
                result += ascii_lower(c);
        } else {
            result += system_lower_case(run);
        }
        if (end < text.size())
            result += text[end++]; // a byte that is no UTF-8 stays as it is
        position = end;
    }
    return result;
}

// ---------------------------------------------------------------- shell

namespace {

// shell32 functions are looked up at run time, so that a system without one
// of them degrades to a neutral answer instead of failing to start.
FARPROC shell_function(const char* name) {
    HMODULE shell = GetModuleHandleW(L"shell32.dll");
    if (shell == nullptr)
        shell = LoadLibraryW(L"shell32.dll");
    if (shell == nullptr)
        return nullptr;
    return GetProcAddress(shell, name);
}

// GetProcAddress returns a generic function pointer; the cast to the real
// signature goes through void* as the documentation of the function asks.
template <typename Function> Function* shell_function_as(const char* name) {
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(shell_function(name)));
}

std::string system_error_text(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (text.empty())
        return "error " + std::to_string(error);
    return narrow(text) + " (error " + std::to_string(error) + ")";
}

} // namespace

bool is_superuser() {
    return false;
}

std::optional<std::uint32_t> effective_user_id() {
    return std::nullopt;
}

std::vector<AccountHome> account_homes() {
    return {};
}

bool is_user_an_admin() {
    using IsUserAnAdminFunction = BOOL WINAPI();
    auto* function = shell_function_as<IsUserAnAdminFunction>("IsUserAnAdmin");
    return function != nullptr && function() != FALSE;
}

void enforce_redirection_trust() {
    // Windows 11 22H2 and later know the policy; older systems refuse the
    // call or lack the function, and both are fine.
    static const bool once = [] {
        using SetPolicyFunction = BOOL WINAPI(PROCESS_MITIGATION_POLICY, PVOID, SIZE_T);
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        auto* function = kernel == nullptr
                             ? nullptr
                             : reinterpret_cast<SetPolicyFunction*>(reinterpret_cast<void*>(
                                   GetProcAddress(kernel, "SetProcessMitigationPolicy")));
        if (function == nullptr)
            return false;
        PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY policy{};
        policy.EnforceRedirectionTrust = 1;
        return function(ProcessRedirectionTrustPolicy, &policy, sizeof policy) != FALSE;
    }();
    static_cast<void>(once);
}

void expose_placeholders() {
    // PHCM_EXPOSE_PLACEHOLDERS: every placeholder is listed with its own
    // attributes and tag, never disguised as a plain file or folder.
    static const bool once = [] {
        constexpr signed char EXPOSE_PLACEHOLDERS = 2;
        using SetModeFunction = signed char NTAPI(signed char);
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        auto* function =
            ntdll == nullptr
                ? nullptr
                : reinterpret_cast<SetModeFunction*>(reinterpret_cast<void*>(
                      GetProcAddress(ntdll, "RtlSetProcessPlaceholderCompatibilityMode")));
        if (function == nullptr)
            return false;
        function(EXPOSE_PLACEHOLDERS);
        return true;
    }();
    static_cast<void>(once);
}

std::optional<std::uint64_t> free_disk_bytes(const std::string& folder) {
    if (folder.empty())
        return std::nullopt;
    ULARGE_INTEGER available{};
    // An empty card reader named by the folder must not raise the system's
    // "insert a disk" box in a run that has no window to show it.
    DWORD previous_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous_mode);
    // A share's folder is named with a closing backslash; any folder takes one.
    std::wstring path = windows::system_path(widen(folder));
    if (path.back() != L'\\')
        path += L'\\';
    const BOOL answered = GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr);
    SetThreadErrorMode(previous_mode, nullptr);
    if (!answered)
        return std::nullopt;
    return static_cast<std::uint64_t>(available.QuadPart);
}

bool inside_sync_root(const std::string& folder) {
    if (folder.empty())
        return false;
    // From the system folder alone, so that no file beside the program can
    // stand in for the library; kept for the life of the process.
    using GetInfoFunction = HRESULT WINAPI(LPCWSTR, int, PVOID, DWORD, DWORD*);
    static GetInfoFunction* const function = []() -> GetInfoFunction* {
        HMODULE library = LoadLibraryExW(L"cldapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (library == nullptr)
            return nullptr;
        return reinterpret_cast<GetInfoFunction*>(
            reinterpret_cast<void*>(GetProcAddress(library, "CfGetSyncRootInfoByPath")));
    }();
    if (function == nullptr)
        return false;
    constexpr int SYNC_ROOT_INFO_BASIC = 0;
    // CF_SYNC_ROOT_BASIC_INFO holds the root's file ID alone; room to spare.
    ULONGLONG buffer[8] = {};
    DWORD returned = 0;
    const HRESULT result =
        function(widen(folder).c_str(), SYNC_ROOT_INFO_BASIC, buffer, sizeof buffer, &returned);
    // Any answer about the root (too little room included) means there is one.
    return result == S_OK || result == HRESULT_FROM_WIN32(ERROR_MORE_DATA) ||
           result == HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
}

namespace {

std::optional<std::string> shell_known_folder(REFKNOWNFOLDERID id) {
    using GetPathFunction = HRESULT WINAPI(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
    auto* function = shell_function_as<GetPathFunction>("SHGetKnownFolderPath");
    if (function == nullptr)
        return std::nullopt;
    // The path as registered, whether the folder exists or not: a missing
    // folder is still the one meant, and nothing is created for asking.
    PWSTR path = nullptr;
    const HRESULT result = function(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
    std::optional<std::string> folder;
    if (SUCCEEDED(result) && path != nullptr && path[0] != L'\0')
        folder = narrow(path);
    CoTaskMemFree(path);
    return folder;
}

std::optional<std::string> system_windows_folder() {
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const UINT length =
            GetSystemWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
        if (length == 0)
            return std::nullopt;
        if (length < folder.size()) {
            folder.resize(length);
            return narrow(folder);
        }
        folder.resize(length); // too small: length is the size needed
    }
}

} // namespace

std::optional<std::string> known_folder(KnownFolder folder) {
    switch (folder) {
    case KnownFolder::windows:
        return system_windows_folder();
    case KnownFolder::local_app_data:
        return shell_known_folder(FOLDERID_LocalAppData);
    case KnownFolder::local_app_data_low:
        return shell_known_folder(FOLDERID_LocalAppDataLow);
    case KnownFolder::roaming_app_data:
        return shell_known_folder(FOLDERID_RoamingAppData);
    case KnownFolder::program_files:
        return shell_known_folder(FOLDERID_ProgramFiles);
    case KnownFolder::program_files_x86:
        return shell_known_folder(FOLDERID_ProgramFilesX86);
    case KnownFolder::program_data:
        return shell_known_folder(FOLDERID_ProgramData);
    case KnownFolder::users:
        return shell_known_folder(FOLDERID_UserProfiles);
    case KnownFolder::profile:
        return shell_known_folder(FOLDERID_Profile);
    case KnownFolder::desktop:
        return shell_known_folder(FOLDERID_Desktop);
    case KnownFolder::documents:
        return shell_known_folder(FOLDERID_Documents);
    case KnownFolder::downloads:
        return shell_known_folder(FOLDERID_Downloads);
    case KnownFolder::pictures:
        return shell_known_folder(FOLDERID_Pictures);
    case KnownFolder::music:
        return shell_known_folder(FOLDERID_Music);
    case KnownFolder::videos:
        return shell_known_folder(FOLDERID_Videos);
    case KnownFolder::onedrive:
        return shell_known_folder(FOLDERID_SkyDrive);
    }
    return std::nullopt;
}

std::optional<std::string> process_user_profile() {
    // userenv is loaded when asked for, as shell32 is: a system without it
    // gives no profile, and every folder of the user's is then refused.
    using GetProfileFunction = BOOL WINAPI(HANDLE, LPWSTR, LPDWORD);
    static GetProfileFunction* const function = []() -> GetProfileFunction* {
        HMODULE userenv = LoadLibraryW(L"userenv.dll");
        if (userenv == nullptr)
            return nullptr;
        return reinterpret_cast<GetProfileFunction*>(
            reinterpret_cast<void*>(GetProcAddress(userenv, "GetUserProfileDirectoryW")));
    }();
    HANDLE token = nullptr;
    if (function == nullptr || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::nullopt;
    std::wstring folder(MAX_PATH, L'\0');
    DWORD size = static_cast<DWORD>(folder.size());
    BOOL found = function(token, folder.data(), &size);
    if (!found && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        folder.resize(size);
        found = function(token, folder.data(), &size);
    }
    CloseHandle(token);
    if (!found)
        return std::nullopt;
    folder.resize(wcsnlen(folder.c_str(), folder.size()));
    if (folder.empty())
        return std::nullopt;
    return narrow(folder);
}

RecycleBinResult empty_recycle_bin(unsigned flags) {
    using EmptyFunction = HRESULT WINAPI(HWND, LPCWSTR, DWORD);
    RecycleBinResult result;
    auto* function = shell_function_as<EmptyFunction>("SHEmptyRecycleBinW");
    if (function == nullptr) {
        result.failure =
            "shell32 SHEmptyRecycleBinW not available: " + system_error_text(GetLastError());
        return result;
    }
    result.called = true;
    result.hresult = static_cast<std::int32_t>(function(nullptr, nullptr, flags));
    return result;
}

bool drive_root_exists(char letter) {
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z')
        return false;
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
    const UINT type = GetDriveTypeW(root);
    if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR)
        return false;
    const std::wstring root_text = root;
    auto read_attributes = [root_text]() -> std::uint32_t {
        // An empty card reader or optical drive must not raise the system's
        // "insert a disk" box.
        DWORD previous_mode = 0;
        SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous_mode);
        const DWORD attributes = GetFileAttributesW(root_text.c_str());
        SetThreadErrorMode(previous_mode, nullptr);
        return attributes;
    };
    // A network drive whose server is gone answers only after the network's
    // own time-out: asked aside, it is taken as missing when it keeps silent.
    const DWORD attributes =
        type == DRIVE_REMOTE
            ? answer_within(REMOTE_DRIVE_WAIT, read_attributes).value_or(INVALID_FILE_ATTRIBUTES)
            : read_attributes();
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string long_path_name(const std::string& path) {
    if (path.empty())
        return path;
    const std::wstring query = system_path(widen(path));
    const DWORD needed = GetLongPathNameW(query.c_str(), nullptr, 0);
    if (needed == 0)
        return path;
    std::wstring result(needed, L'\0');
    const DWORD written = GetLongPathNameW(query.c_str(), result.data(), needed);
    if (written == 0 || written >= needed)
        return path;
    result.resize(written);
    // Give the answer back in the caller's form, without the long-path prefix.
    const bool prefixed_query = query.rfind(L"\\\\?\\", 0) == 0;
    if (prefixed_query && path.rfind("\\\\?\\", 0) != 0) {
        if (result.rfind(L"\\\\?\\UNC\\", 0) == 0)
            result = L"\\\\" + result.substr(8);
        else if (result.rfind(L"\\\\?\\", 0) == 0)
            result = result.substr(4);
    }
    return narrow(result);
}

} // namespace tidora::platform
