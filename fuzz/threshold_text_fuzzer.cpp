// Threshold texts typed into the settings dialog: reading never fails
// unexpectedly, white space around a text never changes what it reads as, a
// value read back from its own decimal form is itself, whatever a commit
// stores keeps 1 <= yellow < red within the bounds, and the hours that keep
// recent files are stored exactly as read when within 0 to a year, else refused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/settings_model.h"
#include "dialogs/settings_draft.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "threshold text: %s\n'%.*s'\n", what, static_cast<int>(text.size()),
                 text.data());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int64_t> value = tidora::read_threshold_text(text);
    if (tidora::read_threshold_text(" \t" + std::string(text) + "\n ") != value ||
        tidora::read_threshold_text("\u3000" + std::string(text) + "\u00A0") != value)
        fail("white space around the text changed its value", text);
    if (value && tidora::read_threshold_text(std::to_string(*value)) != value)
        fail("the value's own decimal form reads as another value", text);

    // The same text for both thresholds, and the text against a fixed one.
    for (auto [yellow, red] : {std::pair{text, text}, std::pair{text, std::string_view("500")},
                               std::pair{std::string_view("100"), text}}) {
        const std::optional<tidora::Thresholds> stored = tidora::committed_thresholds(yellow, red);
        const bool readable =
            tidora::read_threshold_text(yellow) && tidora::read_threshold_text(red);
        if (stored.has_value() != readable)
            fail("a commit disagrees with the reading", text);
        if (stored &&
            !(1 <= stored->yellow_mb && stored->yellow_mb < stored->red_mb &&
              stored->yellow_mb <= tidora::MAX_YELLOW_MB && stored->red_mb <= tidora::MAX_RED_MB))
            fail("a commit stored thresholds outside their bounds", text);
    }

    const std::optional<int> hours = tidora::committed_keep_recent_hours(text);
    const bool within = value && *value >= 0 && *value <= tidora::MAX_KEEP_RECENT_HOURS;
    if (hours.has_value() != within || (hours && *hours != *value))
        fail("a commit of the hours disagrees with the reading", text);
    return 0;
}
