#include <algorithm>
#include <chrono>
#include <limits>

#include "core/failure_hooks.h"
#include "core/messages.h"
#include "core/size_text.h"
#include "engine/exclusions.h"
#include "engine/measure.h"
#include "runs/category_dispatch.h"
#include "runs/runs.h"

namespace tidora {
namespace {

constexpr double FOLDER_TIME_LIMIT_SECONDS = 4.0;

std::string level_title(Level level) {
    switch (level) {
    case Level::red:
        return t("overall_red");
    case Level::yellow:
        return t("overall_yellow");
    case Level::green:
        break;
    }
    return t("overall_green");
}

// Every category is measured, also one this process may not clean or that
// Windows Update holds: its row shows what is there.
std::uint64_t measure_category(SharedState& state, const Category& category) {
    std::uint64_t total = 0;
    CategoryWork work;
    work.recycle_bin = [&total] { total = recycle_bin_size(); };
    work.folder = [&](const CategoryFolder& folder, const SettingsModel& settings) {
        total +=
            folder_size_and_count(folder.path, FOLDER_TIME_LIMIT_SECONDS, settings.exclusions,
                                  state.elevation(), std::chrono::hours(settings.keep_recent_hours))
                .bytes;
        return true;
    };
    work.warning = [&state](const std::string& line) { state.log(line, "warn"); };
    handle_category(state, category, work);
    return total;
}

} // namespace

bool scan_status(const std::shared_ptr<SharedState>& state, bool manual) {
    if (state->is_cleaning)
        return false;
    start_worker([state, manual] { scan_worker(state, manual); });
    return true;
}

std::string with_kept_recent_note(std::string line, const SettingsModel& settings) {
    if (settings.keep_recent_hours <= 0)
        return line;
    return line + "\n" +
           t("overall_sub_kept_recent",
             {{"hours", static_cast<std::int64_t>(settings.keep_recent_hours)}});
}

Level classify(const SettingsModel& settings, std::uint64_t size) {
    // Sizes beyond the signed range are larger than any threshold.
    auto value = static_cast<std::int64_t>(
        std::min<std::uint64_t>(size, std::numeric_limits<std::int64_t>::max()));
    if (value >= settings.threshold_red_bytes())
        return Level::red;
    if (value >= settings.threshold_yellow_bytes())
        return Level::yellow;
    return Level::green;
}

void scan_worker(const std::shared_ptr<SharedState>& state, bool manual) {
    if (!manual)
        state->post(StatusMessage{t("status_checking")});
    // Entries that can never match are passed over by every walk; the user
    // learns of them here, once per scan.
    if (const std::string line = unusable_exclusions_line(state->settings()->exclusions);
        !line.empty())
        state->log(line, "warn");

    std::uint64_t total = 0;
    Level worst = Level::green;
    std::shared_ptr<const std::vector<Category>> categories = state->categories.get();
    for (const Category& category : *categories) {
        std::uint64_t size = measure_category(*state, category);
        // The thresholds in force at each classification.
        Level level = classify(*state->settings(), size);
        state->set_category_size(category.key, size);
        // A category left out of the total is shown like every row but
        // never drives the verdict.
        if (category.counts_in_total) {
            worst = std::max(worst, level);
            total += size;
        }
        std::string text = human_readable_size(size);
        if (needs_administrator(category, state->admin))
            text += t("admin_required_suffix");
        state->post(CategoryMessage{category.key, level, text});
    }

    state->post(OverallMessage{
        worst, level_title(worst),
        with_kept_recent_note(t("overall_sub", {{"size", human_readable_size(total)}}),
                              *state->settings())});
    if (manual)
        state->log(t("status_updated"), "info");
    state->post(StatusMessage{t("status_ready")});
}

} // namespace tidora
