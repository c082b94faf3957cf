#include "core/stack_trace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cxxabi.h>
#include <optional>
#include <typeinfo>

#include "platform/stack_trace.h"

#ifndef _WIN32
#include <atomic>

#include <boost/stacktrace.hpp>
#endif

namespace tidora {
namespace {

std::string demangled(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || readable == nullptr)
        return name;
    std::string text(readable);
    std::free(readable);
    return text;
}

} // namespace

#ifdef _WIN32

namespace {

// Exceptions are not recorded at their throw on Windows: a crash report shows
// the chain of calls where the failure was caught.
std::optional<std::string> recorded_trace(const std::exception_ptr&) {
    return std::nullopt;
}

} // namespace

std::string current_stack_trace() {
    return platform::windows_stack_trace(1);
}

#else // POSIX: Boost.Stacktrace with libbacktrace for names and lines

namespace {

constexpr std::size_t MAX_FRAMES = 64;
constexpr std::size_t RECORDS_PER_THREAD = 4;

// The chain of one throw, kept as raw addresses: recording must be cheap and
// must not allocate, since it runs for every exception thrown.
struct ThrowRecord {
    const void* object = nullptr;
    const std::type_info* type = nullptr;
    boost::stacktrace::frame::native_frame_ptr_t frames[MAX_FRAMES + 1] = {};
    std::size_t size = 0; // entries in frames, the terminating null included
};

// A few throws per thread, so an exception thrown and caught while another
// is being handled does not replace the record of the first one.
struct ThrowRecords {
    ThrowRecord records[RECORDS_PER_THREAD];
    std::size_t next = 0;
};

thread_local ThrowRecords throw_records;

using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

// The addresses are return addresses; one byte back lies in the call itself.
// Without that a call that never returns (a throw at the end of a function)
// would be shown as the function that happens to follow it.
std::string format_frames(const boost::stacktrace::frame::native_frame_ptr_t* frames,
                          std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count && frames[i] != nullptr; ++i) {
        boost::stacktrace::frame frame(static_cast<const char*>(frames[i]) - 1);
        std::string number = std::to_string(i);
        text += std::string(number.size() < 2 ? 2 - number.size() : 0, ' ') + number + "# ";
        text += boost::stacktrace::to_string(frame);
        text += '\n';
    }
    return text;
}

// The record of `failure` on this thread: the latest throw of its type, and
// of the very object where the type tells where that lies.
const ThrowRecord* find_record(const std::exception_ptr& failure) {
    if (!failure)
        return nullptr;
    const void* object = nullptr;
    const std::type_info* type = nullptr;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        object = dynamic_cast<const void*>(&error);
        type = &typeid(error);
    } catch (...) {
        type = abi::__cxa_current_exception_type();
    }
    if (type == nullptr)
        return nullptr;

    const ThrowRecords& own = throw_records;
    for (std::size_t age = 1; age <= RECORDS_PER_THREAD; ++age) {
        const ThrowRecord& record =
            own.records[(own.next + RECORDS_PER_THREAD - age) % RECORDS_PER_THREAD];
        if (record.size == 0 || record.type == nullptr || *record.type != *type)
            continue;
        if (object == nullptr || record.object == object)
            return &record;
    }
    return nullptr;
}

std::optional<std::string> recorded_trace(const std::exception_ptr& failure) {
    const ThrowRecord* record = find_record(failure);
    if (record == nullptr)
        return std::nullopt;
    return format_frames(record->frames, record->size);
}

} // namespace

std::string current_stack_trace() {
    boost::stacktrace::frame::native_frame_ptr_t frames[MAX_FRAMES + 1] = {};
    std::size_t count = boost::stacktrace::safe_dump_to(1, frames, sizeof(frames));
    return format_frames(frames, count);
}

#endif

std::string stack_trace_of_current_exception() {
    if (auto recorded = recorded_trace(std::current_exception()))
        return *recorded;
    return current_stack_trace();
}

FailureInfo describe_exception(std::exception_ptr failure) {
    FailureInfo info{"unknown exception", "", ""};
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            info.kind = demangled(typeid(error).name());
            info.message = error.what();
        } catch (...) {
        }
    }
    auto recorded = recorded_trace(failure);
    info.trace = recorded ? *recorded : current_stack_trace();
    return info;
}

} // namespace tidora

#ifndef _WIN32

// Every throw in the process passes through here first, so the chain of calls
// is taken where the failure arose rather than where a hook caught it. The
// definition sits where <cxxabi.h> declares the function, so both agree on
// the language linkage of the destructor's type. The real function is looked
// up once and kept. The GNU spelling of noreturn, because clang accepts the
// standard one only on the first declaration, which is the header's.
namespace __cxxabiv1 {
extern "C" {
__attribute__((noreturn)) void __cxa_throw(void* object, std::type_info* type,
                                           void (*destroy)(void*)) {
    static std::atomic<tidora::CxaThrow> real_throw{nullptr};
    tidora::CxaThrow real = real_throw.load(std::memory_order_acquire);
    if (real == nullptr) {
        real = reinterpret_cast<tidora::CxaThrow>(tidora::platform::next_definition("__cxa_throw"));
        if (real == nullptr)
            std::abort();
        real_throw.store(real, std::memory_order_release);
    }

    tidora::ThrowRecords& own = tidora::throw_records;
    tidora::ThrowRecord& record = own.records[own.next];
    own.next = (own.next + 1) % tidora::RECORDS_PER_THREAD;
    record.object = object;
    record.type = type;
    record.size = boost::stacktrace::safe_dump_to(1, record.frames, sizeof(record.frames));

    real(object, type, destroy);
    std::abort(); // the real function never returns
}
}
} // namespace __cxxabiv1

#endif
