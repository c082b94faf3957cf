/*
 * Throws from named probe functions and checks what is reported about each failure: its kind, its
 * message and the chain of calls that led to the throw. The chain has to come from the moment of
 * the throw, because by the time a handler runs the probe's frame is gone. Function names are
 * checked only where the platform can supply them; elsewhere a chain merely has to exist.
 */
#include "core/stack_trace.h"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace tidora {
namespace {

// Distinct names, so a trace that reaches back to the throw can be told from
// one taken where the failure was caught.
[[gnu::noinline]] void tidora_probe_throws_runtime_error() {
    throw std::runtime_error("disk on fire");
}

// Without noinline the throw could become part of the test's own frame, and the name searched for
// would be missing from the chain.
[[gnu::noinline]] void tidora_probe_throws_logic_error() {
    throw std::logic_error("inner");
}

[[gnu::noinline]] void tidora_probe_throws_an_int() {
    throw 42;
}

// Guards every search for a function name, in the checks that a name is absent too: without
// symbols those would pass and prove nothing.
bool names_probes() {
#ifdef _WIN32
    return false; // mingw binaries carry no symbols that dbghelp can read
#else
    return true;
#endif
}

TEST(StackTrace, ReportsKindMessageAndTheChainOfTheThrow) {
    try {
        tidora_probe_throws_runtime_error();
    } catch (...) {
        FailureInfo info = describe_exception(std::current_exception());
        EXPECT_EQ(info.kind, "std::runtime_error");
        EXPECT_EQ(info.message, "disk on fire");
        EXPECT_FALSE(info.trace.empty());
        if (names_probes()) {
            EXPECT_NE(info.trace.find("tidora_probe_throws_runtime_error"), std::string::npos)
                << info.trace;
            EXPECT_NE(stack_trace_of_current_exception().find("tidora_probe_throws_runtime_error"),
                      std::string::npos);
        }
    }
}

TEST(StackTrace, AnExceptionHandledMeanwhileDoesNotReplaceTheRecord) {
    try {
        tidora_probe_throws_runtime_error();
    } catch (...) {
        // Holds the first exception while a second one is thrown and handled inside this handler.
        // Its trace is asked for only afterwards, so a record kept just for the latest throw would
        // name the wrong probe.
        std::exception_ptr outer = std::current_exception();
        try {
            tidora_probe_throws_logic_error();
        } catch (const std::logic_error&) {
        }
        std::string trace = describe_exception(outer).trace;
        if (names_probes()) {
            EXPECT_NE(trace.find("tidora_probe_throws_runtime_error"), std::string::npos) << trace;
            EXPECT_EQ(trace.find("tidora_probe_throws_logic_error"), std::string::npos) << trace;
        }
    }
}

TEST(StackTrace, OtherThrownValuesAreUnknownExceptions) {
    try {
        tidora_probe_throws_an_int();
    } catch (...) {
        FailureInfo info = describe_exception(std::current_exception());
        EXPECT_EQ(info.kind, "unknown exception");
        EXPECT_EQ(info.message, "");
        if (names_probes()) {
            EXPECT_NE(info.trace.find("tidora_probe_throws_an_int"), std::string::npos);
        }
    }
    // A null pointer holds no exception to rethrow, so it must be answered without trying.
    EXPECT_EQ(describe_exception(nullptr).kind, "unknown exception");
}

TEST(StackTrace, AFailureFromAnotherThreadStillGetsAChain) {
    std::exception_ptr failure;
    // The pointer keeps the exception alive after its thread has ended, and join() makes sure it
    // is set before it is read.
    std::thread([&failure] {
        try {
            tidora_probe_throws_runtime_error();
        } catch (...) {
            failure = std::current_exception();
        }
    }).join();
    FailureInfo info = describe_exception(failure);
    EXPECT_EQ(info.kind, "std::runtime_error");
    EXPECT_FALSE(info.trace.empty());
}

TEST(StackTrace, CurrentChainNamesItsCaller) {
    std::string trace = current_stack_trace();
    EXPECT_FALSE(trace.empty());
    if (names_probes()) {
        // gtest builds the name of the test's class from the test name, so the frame of the test
        // body contains this text; renaming the test means changing it here too.
        EXPECT_NE(trace.find("CurrentChainNamesItsCaller"), std::string::npos) << trace;
    }
}

} // namespace
} // namespace tidora
