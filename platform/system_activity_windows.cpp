// Windows side of system_activity.h: the service manager and the registry,
// only ever asked, never changed.
#include "platform/system_activity.h"
#include "platform/windows_text.h"

#include <windows.h>

#include <algorithm>

namespace tidora::platform {

namespace {

// Closes a registry key or a service handle when it goes out of scope.
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // The result of RegOpenKeyExW; the key is held when it is ERROR_SUCCESS.
    LSTATUS open(HKEY parent, const std::wstring& path, REGSAM access) {
        return RegOpenKeyExW(parent, path.c_str(), 0, access, &key_);
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

class ServiceHandle {
public:
    explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
    ~ServiceHandle() {
        if (handle_ != nullptr)
            CloseServiceHandle(handle_);
    }
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    SC_HANDLE get() const { return handle_; }

private:
    SC_HANDLE handle_;
};

// Whether the key below HKEY_LOCAL_MACHINE exists; nullopt when the system
// would not say. The 64-bit view, where Windows keeps these keys.
std::optional<bool> machine_key_exists(const wchar_t* path) {
    RegistryKey key;
    const LSTATUS status = key.open(HKEY_LOCAL_MACHINE, path, KEY_QUERY_VALUE | KEY_WOW64_64KEY);
    if (status == ERROR_SUCCESS)
        return true;
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND)
        return false;
    return std::nullopt;
}

// A text value of `key`, REG_EXPAND_SZ expanded; nullopt when it is absent,
// empty or of another type.
std::optional<std::wstring> text_value(HKEY key, const wchar_t* name) {
    constexpr DWORD TEXT_TYPES = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ;
    // The value may change between the two calls; a few tries cover that.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD bytes = 0;
        if (RegGetValueW(key, nullptr, name, TEXT_TYPES, nullptr, nullptr, &bytes) !=
                ERROR_SUCCESS ||
            bytes < sizeof(wchar_t))
            return std::nullopt;
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        const LSTATUS status =
            RegGetValueW(key, nullptr, name, TEXT_TYPES, nullptr, text.data(), &size);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        text.resize(wcsnlen(text.c_str(), text.size()));
        if (text.empty())
            return std::nullopt;
        return text;
    }
    return std::nullopt;
}

} // namespace

ServiceState windows_update_service_state() {
    const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (manager.get() == nullptr)
        return ServiceState::unknown;
    const ServiceHandle service(OpenServiceW(manager.get(), L"wuauserv", SERVICE_QUERY_STATUS));
    if (service.get() == nullptr) {
        return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? ServiceState::absent
                                                              : ServiceState::unknown;
    }
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO,
                              reinterpret_cast<BYTE*>(&status), sizeof(status), &needed))
        return ServiceState::unknown;
    return status.dwCurrentState == SERVICE_STOPPED ? ServiceState::stopped : ServiceState::running;
}

std::optional<bool> update_restart_pending() {
    bool pending = false;
    for (const wchar_t* path :
         {L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\"
          L"RebootRequired",
          L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\"
          L"RebootPending"}) {
        const std::optional<bool> exists = machine_key_exists(path);
        if (!exists)
            return std::nullopt;
        pending = pending || *exists;
    }
    return pending;
}

std::vector<std::string> outlook_secure_temp_folders() {
    std::vector<std::string> folders;
    RegistryKey office;
    if (office.open(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office", KEY_ENUMERATE_SUB_KEYS) !=
        ERROR_SUCCESS)
        return folders;
    // Each version of Office keeps its own key ("8.0" to "16.0"); every one
    // present may name a folder, as an older Outlook may still be installed.
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD length = static_cast<DWORD>(std::size(name));
        const LSTATUS status =
            RegEnumKeyExW(office.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // The end of the list, or a key deleted meanwhile: nothing more to read.
        if (status != ERROR_SUCCESS)
            break;
        RegistryKey security;
        if (security.open(office.get(), std::wstring(name, length) + L"\\Outlook\\Security",
                          KEY_QUERY_VALUE) != ERROR_SUCCESS)
            continue;
        const std::optional<std::wstring> folder =
            text_value(security.get(), L"OutlookSecureTempFolder");
        if (!folder)
            continue;
        std::string text = windows::narrow_name(*folder);
        if (std::find(folders.begin(), folders.end(), text) == folders.end())
            folders.push_back(std::move(text));
    }
    return folders;
}

} // namespace tidora::platform
