// What the program asks of the system for the whole process, once at start
// (which links and placeholders its walks may meet), and the shell's recycle
// bin (platform_*.cpp).
//
// As everywhere in platform/, a failure gives a neutral answer (false, 0,
// nullopt, an empty text), never an exception, and texts are UTF-8 (converted
// to UTF-16 for the Windows calls).
#pragma once

#include <cstdint>
#include <string>

namespace tidora::platform {

// Opts the process into the system's redirection trust policy (enforced), so
// that it no longer follows junctions that a standard user created. Done
// once per process; ignored off Windows and where the system lacks the policy.
void enforce_redirection_trust();

// Asks the system to list the placeholders of cloud storage programs as what
// they are (ntdll RtlSetProcessPlaceholderCompatibilityMode with
// PHCM_EXPOSE_PLACEHOLDERS), for the whole process: a process not known to
// handle them may otherwise see them as ordinary files and folders, and its
// walks could not tell them apart. Done once; ignored off Windows and where
// the system lacks the call (before Windows 10 1803, wine).
void expose_placeholders();

// The result of SHEmptyRecycleBinW(nullptr, nullptr, flags).
struct RecycleBinResult {
    bool called = false;      // false: the shell function could not be reached
    std::int32_t hresult = 0; // the HRESULT, read as signed, when called
    std::string failure;      // why the call could not be made, when not called
};
RecycleBinResult empty_recycle_bin(unsigned flags);

} // namespace tidora::platform
