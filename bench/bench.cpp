// Times the engine's two walks on a given folder, without the time limit of
// a status scan. Prints plain numbers, one "name value" pair per line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/clean.h"
#include "engine/measure.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: tidora-bench measure|clean DIR [--keep-recent HOURS] [EXCLUSION...]\n"
                 "  clean deletes the contents of DIR.\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return usage();
    }
    const std::string command = argv[1];
    const std::string folder = argv[2];
    int first_exclusion = 3;
    std::chrono::hours keep_recent{0};
    if (argc >= 5 && std::string(argv[3]) == "--keep-recent") {
        keep_recent = std::chrono::hours(std::atoi(argv[4]));
        first_exclusion = 5;
    }
    const tidora::ExclusionList exclusions(argv + first_exclusion, argv + argc);
    using Clock = std::chrono::steady_clock;

    if (command == "measure") {
        const Clock::time_point start = Clock::now();
        const tidora::Measurement m = tidora::folder_size_and_count(
            folder, -1.0, exclusions, tidora::Elevation::detect, keep_recent);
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
                std::fprintf(stderr, "%s\n", message.c_str());
            },
            exclusions, tidora::Elevation::detect, keep_recent);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("freed %llu\ndeleted %llu\nskipped %llu\nexcluded %llu\nseconds %.6f\n",
                    static_cast<unsigned long long>(r.freed),
                    static_cast<unsigned long long>(r.deleted),
                    static_cast<unsigned long long>(r.skipped),
                    static_cast<unsigned long long>(r.excluded), seconds);
        if (keep_recent.count() > 0)
            std::printf("kept_recent %llu\n", static_cast<unsigned long long>(r.kept_recent));
        return 0;
    }
    return usage();
}
