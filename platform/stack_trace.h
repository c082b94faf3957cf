// What a crash report needs of the system: the chain of calls on Windows, and
// on POSIX the library's own function behind one that the program replaces to
// see every throw (stack_trace_windows.cpp, platform_posix.cpp).
#pragma once

#include <string>

namespace tidora::platform {

// The calls leading to the caller, one per line ("12# symbol+0x1f in
// module+0x1a2b"), read with CaptureStackBackTrace and dbghelp; the first
// `skip` of them, from the caller up, are left out. Empty off Windows, where the crash reports
// read the chain of calls themselves.
std::string windows_stack_trace(unsigned skip);

// The next definition of the function `name` after the program's own, in the
// order the dynamic linker searches (dlsym with RTLD_NEXT), so that a function
// the program defines in place of a library's can still call the library's;
// nullptr when there is none, and on Windows. The search starts after the
// object that asks, which is the program itself: platform/ is a static
// library linked into it.
void* next_definition(const char* name);

} // namespace tidora::platform
