// What the system's own programs are doing with folders that a clean would
// empty: whether Windows Update is at work or waits for a restart, and where
// Outlook keeps the attachments it opened. Windows answers from the service
// manager and the registry; other systems have neither, and their answers
// say so. Nothing here changes anything: no service is started or stopped.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tidora::platform {

// The state of a service as the service manager reports it. `running` is
// every state but stopped: a service that is starting, stopping or paused may
// still hold or write its files.
enum class ServiceState { stopped, running, absent, unknown };

// The Windows Update service (wuauserv), asked with the right to query its
// status and no other (OpenSCManagerW, OpenServiceW with SERVICE_QUERY_STATUS,
// QueryServiceStatusEx): `absent` when the system has no such service, and
// always elsewhere than Windows; `unknown` when the service manager cannot be
// reached or does not answer.
ServiceState windows_update_service_state();

// Whether a restart is pending to finish installing updates: either of the
// keys "WindowsUpdate\Auto Update\RebootRequired" and "Component Based
// Servicing\RebootPending" below the machine's key
// SOFTWARE\Microsoft\Windows\CurrentVersion exists. nullopt when a key cannot be looked at (access
// denied, say); false elsewhere than Windows.
std::optional<bool> update_restart_pending();

// The folders where Outlook puts the attachments it opens, as the value
// OutlookSecureTempFolder names them in the key "<version>\Outlook\Security"
// below HKCU\Software\Microsoft\Office, for every version key there (8.0 up
// to 16.0 and any other), each once, environment references expanded. Empty
// elsewhere than Windows and where no Outlook has ever run.
std::vector<std::string> outlook_secure_temp_folders();

} // namespace tidora::platform
