// The chain of calls for crash reports on Windows: frames from
// CaptureStackBackTrace, named by dbghelp where the binary has symbols.
#include <windows.h>
// windows.h first: dbghelp.h relies on its types.
#include <dbghelp.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/paths.h"
#include "platform/stack_trace.h"

namespace tidora::platform {
namespace {

constexpr unsigned long MAX_FRAMES = 62; // CaptureStackBackTrace's limit on older systems

// Sets `base` only once a module is found to contain the address. Otherwise it keeps the caller's
// value and the result is "?".
std::string module_name_of(const void* address, std::uintptr_t& base) {
    HMODULE module = nullptr;
    // UNCHANGED_REFCOUNT takes no reference on the module, so there is no FreeLibrary to pair with
    // this call.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return "?";
    base = reinterpret_cast<std::uintptr_t>(module);
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    // A path that does not fit is cut and reported with the buffer's full size, hence the >= test.
    // `base` is already set here, so the offset stays relative to the module.
    if (length == 0 || length >= MAX_PATH)
        return "?";
    return path_to_utf8(std::filesystem::path(std::wstring(path, length)).filename());
}

// dbghelp is not thread-safe; one lock guards its whole use.
std::mutex& symbol_mutex() {
    // Never deleted, so the lock still exists for a trace taken while static objects are being
    // destroyed.
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::string symbol_name_of(const void* address) {
    std::lock_guard lock(symbol_mutex());
    // Runs once, under the lock; a failure is remembered, and every later call then gives an empty
    // name.
    static const bool initialised = SymInitialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
    if (!initialised)
        return {};
    // The symbol's name is written past the end of the struct, into the extra MAX_SYM_NAME
    // characters.
    alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + MAX_SYM_NAME];
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = MAX_SYM_NAME;
    DWORD64 displacement = 0;
    if (!SymFromAddr(GetCurrentProcess(), reinterpret_cast<DWORD64>(address), &displacement,
                     symbol))
        return {};
    char hex[32];
    std::snprintf(hex, sizeof hex, "+0x%llx", static_cast<unsigned long long>(displacement));
    return std::string(symbol->Name) + hex;
}

} // namespace

std::string windows_stack_trace(unsigned skip) {
    void* frames[MAX_FRAMES];
    // This function's own frame is never shown.
    unsigned long count = CaptureStackBackTrace(skip + 1, MAX_FRAMES, frames, nullptr);
    std::string text;
    for (unsigned long i = 0; i < count; ++i) {
        std::uintptr_t base = 0;
        std::string module = module_name_of(frames[i], base);
        std::string symbol = symbol_name_of(frames[i]);
        // Holds only the frame number or the offset; names of any length go straight into `text`.
        char line[128];
        std::snprintf(line, sizeof line, "%2lu# ", i);
        text += line;
        if (!symbol.empty())
            text += symbol + " in ";
        // A frame at 0x40001a2b in a module based at 0x40000000 gives "+0x1a2b"; with `base` still
        // 0 the whole address is printed.
        std::snprintf(
            line, sizeof line, "+0x%llx\n",
            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(frames[i]) - base));
        text += module + line;
    }
    return text;
}

void* next_definition(const char* /*name*/) {
    return nullptr;
}

} // namespace tidora::platform
