// The one way tests put a file with known content in place.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#ifdef _WIN32
#include "tests/platform/windows_test_support.h"
#endif

namespace tidora::test {

// Writes `content` to the file at `path`, replacing what it held, after
// making the folders above it where they are missing. A path that cannot be
// written leaves nothing behind and fails nothing: the test's own checks
// tell.
inline void write_file(const std::filesystem::path& path, const std::string& content) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A file of `size` bytes, each `fill`.
inline void write_file(const std::filesystem::path& path, std::size_t size, char fill = 'x') {
    write_file(path, std::string(size, fill));
}

#ifdef _WIN32
// A file at a Windows path of any length (written in its \\?\ form), in a
// folder that must exist; fails the test when it cannot be written.
inline void write_file(const std::wstring& path, const std::string& content) {
    HANDLE file = CreateFileW(windows::long_form(path).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << windows::utf8(path);
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, content.size());
}
#endif

} // namespace tidora::test
