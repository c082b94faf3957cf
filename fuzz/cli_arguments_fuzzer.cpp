// Command lines as scripts write them, the arguments split at NUL bytes:
// reading never fails unexpectedly, an error is one line naming a word of the
// line (control characters shown as "?"), a duration is within a year and reads the same from its
// own hours, and a read command line reads the same again.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "core/keep_recent.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "command line: %s\n", what);
    std::abort();
}

bool same(const tidora::cli::Options& a, const tidora::cli::Options& b) {
    return a.command == b.command && a.only == b.only && a.all == b.all &&
           a.older_than_hours == b.older_than_hours && a.json == b.json && a.quiet == b.quiet &&
           a.dry_run == b.dry_run && a.largest == b.largest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tidora::cli;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        arguments.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }

    if (const std::optional<int> hours = parse_duration_hours(arguments.front())) {
        if (*hours < 0 || *hours > tidora::MAX_KEEP_RECENT_HOURS)
            fail("a duration beyond a year");
        if (parse_duration_hours(std::to_string(*hours) + "h") != hours)
            fail("a duration's own hours read differently");
    }

    const auto parsed = parse_arguments(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        const auto is_control = [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        };
        if (std::any_of(error->message.begin(), error->message.end(), is_control))
            fail("an error with a line break or another control character");
        if (!error->word.empty() &&
            std::none_of(error->word.begin(), error->word.end(), is_control) &&
            error->message.find(error->word) == std::string::npos)
            fail("an error that does not name its word");
        return 0;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.only.size() > 0 && options.all)
        fail("--only and --all together");
    if (options.largest && *options.largest == 0)
        fail("--largest 0");
    if (options.older_than_hours && (*options.older_than_hours < 0 ||
                                     *options.older_than_hours > tidora::MAX_KEEP_RECENT_HOURS))
        fail("--older-than beyond a year");
    const auto again = parse_arguments(arguments);
    if (!std::holds_alternative<Options>(again) || !same(std::get<Options>(again), options))
        fail("the same line read twice differs");
    return 0;
}
