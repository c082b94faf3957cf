// tidora-cli run in the test's process, with what it writes caught.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"

namespace tidora::cli {

struct Caught {
    std::string output, error;
    int status = -1;
};

struct CliRun {
    // The catalogue and rules of an elevated process. Off by default: a
    // standard user's catalogue names the folders a test environment sets,
    // where wine would always answer "administrator".
    bool administrator = false;
    // After this many files the run is asked to stop, as Ctrl+C asks it.
    std::optional<int> stop_after;
};

inline constexpr CliRun AS_ADMINISTRATOR{true, std::nullopt};
inline CliRun stopping_after(int files) {
    return {false, files};
}

inline Caught run_cli(const std::vector<std::string>& arguments, CliRun how = {}) {
    Caught caught;
    int asked = 0;
    Console console{[&](std::string_view text) { caught.output += text; },
                    [&](std::string_view text) { caught.error += text; },
                    false,
                    [&] { return how.stop_after && asked++ >= *how.stop_after; },
                    {}};
    caught.status = run(arguments, console, how.administrator);
    return caught;
}

} // namespace tidora::cli
