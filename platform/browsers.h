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
// open for writing fails with a sharing violation; a file that opens (left
// by a crash) or none at all is no running browser. Elsewhere it keeps a
// link "SingletonLock" that names "host-PID" (the host name may hold dashes:
// the number follows the last one); a link naming a live process on this
// host, or another host, counts as running, one naming a process gone from
// this host does not. An answer that cannot be had (access denied, a link
// that names nothing of that form) counts as running: the cache then stays.
bool chromium_running(const std::string& user_data_folder);

// Whether Firefox runs over `profile_folder`. On Windows it holds
// "parent.lock" open without sharing (the file stays when Firefox ends, so
// it is opened, not looked for). Elsewhere it holds an fcntl lock on
// ".parentlock" (asked with F_GETLK) and keeps a link "lock" that names
// "address:+PID"; either one held by a live process, or a link naming an
// address that is not this machine's (loopback or one of its interfaces;
// never looked up by name), counts as running. As above, an answer that
// cannot be had counts as running.
bool firefox_running(const std::string& profile_folder);

// The string value `name` of the policy key SOFTWARE\Policies\<policy_key>,
// HKEY_LOCAL_MACHINE before HKEY_CURRENT_USER, in the 64-bit view, as Chrome
// and Edge read their policies. REG_EXPAND_SZ comes as written, its %
// references not expanded. nullopt where neither has it as non-empty text,
// and always elsewhere than Windows.
std::optional<std::string> browser_policy(std::string_view policy_key, std::string_view name);

} // namespace tidora::platform
