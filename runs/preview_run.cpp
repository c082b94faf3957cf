#include "runs/preview_run.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <queue>
#include <string>

#include "core/messages.h"
#include "core/visible_text.h"
#include "engine/exclusions.h"
#include "engine/measure.h"
#include "runs/category_dispatch.h"
#include "runs/shared_state.h"

namespace tidora {
namespace {

// The N largest of the files it is shown, smallest on top, so that memory
// holds no more than N of them however many files there are; the others
// only counted.
class LargestFiles {
public:
    explicit LargestFiles(std::size_t count) : count_(count) {}
    void add(const DeletableFile& file) {
        if (heap_.size() < count_) {
            heap_.push(file);
            return;
        }
        if (count_ > 0 && file.size > heap_.top().size) {
            count_other(heap_.top());
            heap_.pop();
            heap_.push(file);
        } else {
            count_other(file);
        }
    }
    // Largest first, with the count and bytes of the others.
    void take(PreviewTotal& total) {
        for (; !heap_.empty(); heap_.pop())
            total.largest.push_back(heap_.top());
        std::reverse(total.largest.begin(), total.largest.end());
        total.other_files = other_files_;
        total.other_bytes = other_bytes_;
    }

private:
    struct Larger {
        bool operator()(const DeletableFile& a, const DeletableFile& b) const {
            return a.size > b.size;
        }
    };
    void count_other(const DeletableFile& file) {
        ++other_files_;
        other_bytes_ += file.size;
    }
    std::size_t count_;
    std::priority_queue<DeletableFile, std::vector<DeletableFile>, Larger> heap_;
    std::uint64_t other_files_ = 0, other_bytes_ = 0;
};

// What the preview does with one category, through the same dispatch a clean
// takes: what a clean would leave alone is not walked, the recycle bin, which
// a clean empties as a whole, is given as its size, and the folders are
// listed up to a stop.
CategoryPreviewed preview_category(const SharedState& state, const Category& category,
                                   const std::function<void(const DeletableFile&)>& each,
                                   const PreviewWatch& watch) {
    CategoryPreviewed previewed{category, PreviewOutcome::listed, {}, {}};
    const Elevation elevation = state.admin ? Elevation::elevated : Elevation::standard;
    CategoryWork work;
    work.needs_administrator = [&] { previewed.outcome = PreviewOutcome::needs_administrator; };
    work.held = [&](const std::string&) { previewed.outcome = PreviewOutcome::held; };
    work.recycle_bin = [&] {
        previewed.outcome = PreviewOutcome::bin_whole;
        previewed.result.bytes = recycle_bin_size();
    };
    work.folder = [&](const CategoryFolder& folder, const SettingsModel& settings) {
        const PreviewResult listed =
            list_deletable_files(folder.path, each, watch.log, settings.exclusions, elevation,
                                 std::chrono::hours(settings.keep_recent_hours), watch.files);
        previewed.result += listed;
        return !listed.stopped;
    };
    work.warning = [&watch](const std::string& line) { watch.log(line, "warn"); };
    // A clean leaves what a running program holds, and so the preview lists
    // none of it; the program is named once.
    work.folder_in_use = [&](const CategoryFolder& folder) {
        watch.log(t("log_folder_in_use", {{"path", visible_name(folder.path)}}), "warn");
    };
    work.program_running = [&](const std::string& program) {
        previewed.left_running.push_back(program);
        watch.log(t("log_browser_running", {{"browser", program}}), "info");
    };
    handle_category(state, category, work);
    if (previewed.result.refused)
        previewed.outcome = PreviewOutcome::refused;
    return previewed;
}

} // namespace

PreviewTotal run_preview(const PreviewRequest& request, const PreviewWatch& watch) {
    PreviewWatch calls = watch;
    if (!calls.log)
        calls.log = [](const std::string&, const std::string&) {};
    // Entries that can never match are passed over by every walk; the user
    // learns of them here, once per run.
    if (const std::string line = unusable_exclusions_line(request.settings.exclusions);
        !line.empty())
        calls.log(line, "warn");
    std::optional<LargestFiles> largest;
    if (request.largest > 0)
        largest.emplace(request.largest);
    const std::function<void(const DeletableFile&)> each = [&](const DeletableFile& file) {
        if (largest)
            largest->add(file);
        if (calls.file_listed)
            calls.file_listed(file);
    };
    // The dispatch reads the rights and the settings from a run's state; this
    // one is the preview's own, so nothing it does reaches another run.
    const SharedState state(request.categories, request.admin, request.settings);
    PreviewTotal total;
    for (std::size_t index = 0; index < request.categories.size() && !total.stopped; ++index) {
        if (calls.category_started)
            calls.category_started(index);
        total.categories.push_back(preview_category(state, request.categories[index], each, calls));
        total.stopped = total.categories.back().result.stopped;
        total.refused = total.refused || total.categories.back().result.refused;
    }
    if (largest)
        largest->take(total);
    return total;
}

} // namespace tidora
