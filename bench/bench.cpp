// Times the engine's two walks on a given folder, without the time limit of
// a status scan. Prints plain numbers, one "name value" pair per line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/clean.h"
#include "engine/measure.h"
#include "runs/runs.h"
#include "runs/shared_state.h"

namespace {

// Used for too few words and for an unknown command alike; the 2 becomes the exit status, and the
// text goes to stderr so that stdout holds nothing but results.
int usage() {
    std::fprintf(stderr, "usage: tidora-bench measure|clean|clean-run DIR [--keep-recent HOURS] "
                         "[--workers N] [EXCLUSION...]\n"
                         "  clean deletes the contents of DIR; clean-run does it as the window's\n"
                         "  clean run does, with DIR as the one category. --workers sets how\n"
                         "  many workers measure and clean walk with (default: the engine's).\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return usage();
    }
    const std::string command = argv[1];
    const std::string folder = argv[2];
    std::chrono::hours keep_recent{0};
    // Left as constructed unless --workers is given, so the walk then uses its own default.
    tidora::WalkOptions walk;
    tidora::ExclusionList exclusions;
    for (int arg = 3; arg < argc; ++arg) {
        const std::string word = argv[arg];
        if (word == "--keep-recent" && arg + 1 < argc) {
            // The ++arg steps over the number, which would otherwise come round again in the loop
            // and be taken for an exclusion.
            keep_recent = std::chrono::hours(std::atoi(argv[++arg]));
        } else if (word == "--workers" && arg + 1 < argc) {
            // atoi gives 0 for text that is no number, and the maximum with 1 turns that into one
            // worker. It also keeps a negative count such as -3 from becoming a huge unsigned
            // value in the cast.
            walk.workers = static_cast<std::size_t>(std::max(1, std::atoi(argv[++arg])));
        } else {
            exclusions.push_back(word);
        }
    }
    using Clock = std::chrono::steady_clock;

    if (command == "measure") {
        const Clock::time_point start = Clock::now();
        // The negative limit is what switches the time limit off, so the figures cover the whole
        // tree; limit_reached is printed all the same, to show that the walk was not cut short.
        const tidora::Measurement m = tidora::folder_size_and_count(
            folder, -1.0, exclusions, tidora::Elevation::detect, keep_recent, walk);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("bytes %llu\nfiles %llu\nlimit_reached %d\nseconds %.6f\n",
                    static_cast<unsigned long long>(m.bytes),
                    static_cast<unsigned long long>(m.files), m.limit_reached ? 1 : 0, seconds);
        return 0;
    }
    if (command == "clean") {
        const Clock::time_point start = Clock::now();
        const tidora::CleanResult r = tidora::clean_folder_contents(
            folder,
            [](const std::string& message, const std::string&) {
                // Messages go to stderr to keep the name and value pairs on stdout easy to parse.
                // Writing them falls inside the timed span, so a slow terminal adds to the
                // seconds.
                std::fprintf(stderr, "%s\n", message.c_str());
            },
            exclusions, tidora::Elevation::detect, keep_recent, {}, walk);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("freed %llu\ndeleted %llu\nskipped %llu\nexcluded %llu\nseconds %.6f\n",
                    static_cast<unsigned long long>(r.freed),
                    static_cast<unsigned long long>(r.deleted),
                    static_cast<unsigned long long>(r.skipped),
                    static_cast<unsigned long long>(r.excluded), seconds);
        // Printed only when an age was asked for, so a plain clean gives five lines and one with
        // --keep-recent 24 gives six.
        if (keep_recent.count() > 0)
            std::printf("kept_recent %llu\n", static_cast<unsigned long long>(r.kept_recent));
        return 0;
    }
    if (command == "clean-run") {
        // The window's run over one category, its log lines posted to a
        // queue that nobody drains, as the interface thread drains it only
        // every 150 ms.
        tidora::SettingsModel settings;
        // This run gets no arguments beyond the shared state, so the exclusions and the age have
        // to travel in the settings. The worker count is not passed on.
        settings.exclusions = exclusions;
        settings.keep_recent_hours = static_cast<int>(keep_recent.count());
        // The flag is stored under the category's key, so this string and category.key below must
        // stay the same.
        settings.selection = {{"user_temp", true}};
        tidora::Category category;
        category.key = "user_temp";
        category.label_key = "cat_user_temp";
        category.folders.push_back({folder, {}, {}, {}});
        auto state = std::make_shared<tidora::SharedState>(
            std::vector<tidora::Category>{std::move(category)}, false, settings);
        // The clock starts after the state is built, so the setup is not part of the result.
        const Clock::time_point start = Clock::now();
        const tidora::CleanRunTotal total = tidora::clean_categories(*state);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("freed %llu\nseconds %.6f\n", static_cast<unsigned long long>(total.freed),
                    seconds);
        return 0;
    }
    // An unknown command ends up here, after the options have been read but before any folder is
    // touched.
    return usage();
}
