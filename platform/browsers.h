// What the system says about the user's browsers: whether one runs over its
// data, told by the lock it holds there while it runs, and where an
// administrator moved its data by policy. Nothing here changes anything: a
// lock is tested, never taken or broken.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidora::platform {

// Whether a Chromium-family browser runs over `user_data_folder`. On Windows
// it holds "lockfile" there open for writing with read sharing only, so an
// open for writing fails with a sharing violation. Elsewhere it keeps a link
// "SingletonLock" that names "host-PID"; a link naming a live process on this
// host, or another host, counts as running. An answer that cannot be had
// (access denied, say) counts as running: the cache then stays.
bool chromium_running(const std::string& user_data_folder);

// Whether Firefox runs over `profile_folder`. On Windows it holds
// "parent.lock" open without sharing (the file stays when Firefox ends, so
// it is opened, not looked for). Elsewhere it holds an fcntl lock on
// ".parentlock" (asked with F_GETLK) and keeps a link "lock" that names
// "address:+PID"; either one held by a live process, or a link naming another
// host, counts as running.
bool firefox_running(const std::string& profile_folder);

// The string value `name` of the policy key SOFTWARE\Policies\<policy_key>,
// HKEY_LOCAL_MACHINE before HKEY_CURRENT_USER, as Chrome and Edge read their
// policies; nullopt where neither has it, and always elsewhere than Windows.
std::optional<std::string> browser_policy(std::string_view policy_key, std::string_view name);

} // namespace tidora::platform
