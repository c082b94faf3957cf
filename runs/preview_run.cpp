#include "runs/preview_run.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <queue>
#include <string>

#include "engine/exclusions.h"
#include "engine/measure.h"
#include "engine/windows_update.h"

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

// Each folder of `category` listed, up to a stop.
CategoryPreviewed list_category(const Category& category, const PreviewRequest& request,
                                const std::function<void(const DeletableFile&)>& each,
                                const PreviewWatch& watch) {
    CategoryPreviewed previewed{category, PreviewOutcome::listed, {}};
    const Elevation elevation = request.admin ? Elevation::elevated : Elevation::standard;
    for (const std::string& path : category.paths) {
        const PreviewResult folder = list_deletable_files(
            path, each, watch.log, request.settings.exclusions, elevation,
            std::chrono::hours(request.settings.keep_recent_hours), watch.files);
        previewed.result += folder;
        if (folder.stopped)
            break;
    }
    if (previewed.result.refused)
        previewed.outcome = PreviewOutcome::refused;
    return previewed;
}

// What the preview does with one category: what a clean would leave alone is
// not walked, and the recycle bin, which a clean empties as a whole, is
// given as its size.
CategoryPreviewed preview_category(const Category& category, const PreviewRequest& request,
                                   const std::function<void(const DeletableFile&)>& each,
                                   const PreviewWatch& watch) {
    if (category.admin && !request.admin)
        return {category, PreviewOutcome::needs_administrator, {}};
    if (!category_hold_key(category.key).empty())
        return {category, PreviewOutcome::held, {}};
    if (category.action == "recycle_bin") {
        CategoryPreviewed previewed{category, PreviewOutcome::bin_whole, {}};
        previewed.result.bytes = recycle_bin_size();
        return previewed;
    }
    return list_category(category, request, each, watch);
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
    PreviewTotal total;
    for (std::size_t index = 0; index < request.categories.size() && !total.stopped; ++index) {
        if (calls.category_started)
            calls.category_started(index);
        total.categories.push_back(
            preview_category(request.categories[index], request, each, calls));
        total.stopped = total.categories.back().result.stopped;
        total.refused = total.refused || total.categories.back().result.refused;
    }
    if (largest)
        largest->take(total);
    return total;
}

} // namespace tidora
