// Text and path helpers shared by the two Windows sources of the platform layer.
// Private to platform/: nothing outside it sees a UTF-16 string.
#pragma once

#ifdef _WIN32

#include <string>

namespace tidora::platform::windows {

// UTF-8 to UTF-16 and back. Invalid sequences become U+FFFD instead of failing,
// so a strange name still yields a text to log.
std::wstring widen(const std::string& text);
std::string narrow(const std::wstring& text);

// UTF-16 names as the file system keeps them, to UTF-8 and back without loss.
// NTFS names are any sequence of 16-bit units, unpaired surrogates included;
// those become the three bytes that UTF-8 would give the unit on its own
// (the WTF-8 form), so that a listed name reaches the open that deletes it
// exactly as the system gave it. Valid text converts as with widen/narrow.
std::string narrow_name(const std::wstring& name);
std::wstring widen_name(const std::string& name);

// A path the file functions accept at any length: forward slashes become
// backslashes and a path too long for the classic limit is made absolute and
// given the \\?\ (or \\?\UNC\) prefix. Short paths are left as they are, so
// relative paths and device names keep their usual meaning.
std::wstring system_path(const std::wstring& path);

} // namespace tidora::platform::windows

#endif
