// Builds a reproducible folder tree for the benchmarks: many small files in
// nested folders, one deep chain, a few large files (sparse where the file
// system allows) and links of every kind. The same seed gives the same tree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// splitmix64: fixed output on every platform, unlike the standard distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }

private:
    std::uint64_t state_;
};

struct Options {
    fs::path root;
    std::uint64_t files = 200000;
    std::uint64_t seed = 1;
};

int usage() {
    std::fprintf(stderr, "usage: tidora-gentree DIR [--files N] [--seed S]\n"
                         "  DIR must not exist yet; it is created with the tree.\n");
    return 2;
}

std::string numbered(const char* prefix, std::uint64_t number) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%06llu", prefix,
                  static_cast<unsigned long long>(number));
    return buffer;
}

// Mostly small files, as in caches and temporary folders.
std::size_t small_file_size(Random& random) {
    const std::uint64_t kind = random.below(100);
    if (kind < 90) {
        return random.below(1024);
    }
    if (kind < 99) {
        return 1024 + random.below(15 * 1024);
    }
    return 16 * 1024 + random.below(112 * 1024);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--files" && i + 1 < argc) {
            options.files = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--seed" && i + 1 < argc) {
            options.seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (!arg.empty() && arg[0] != '-' && options.root.empty()) {
            options.root = arg;
        } else {
            return usage();
        }
    }
    if (options.root.empty()) {
        return usage();
    }
    std::error_code error;
    if (fs::exists(options.root, error) || !fs::create_directories(options.root, error)) {
        std::fprintf(stderr, "tidora-gentree: cannot create %s\n", options.root.string().c_str());
        return 1;
    }

    Random random(options.seed);

    // About 20 files per folder; each new folder hangs below a recent one so
    // that the tree gets both breadth and depth (up to 12 levels).
    const std::uint64_t folder_count = options.files / 20 + 1;
    std::vector<fs::path> folders{options.root};
    std::vector<int> depths{0};
    for (std::uint64_t i = 1; i < folder_count; ++i) {
        std::size_t parent =
            folders.size() - 1 - random.below(std::min<std::size_t>(folders.size(), 50));
        while (depths[parent] >= 12) {
            parent = random.below(folders.size());
        }
        folders.push_back(folders[parent] / numbered("d", i));
        depths.push_back(depths[parent] + 1);
        fs::create_directory(folders.back(), error);
    }
    // A chain of 60 levels for the walks' deep paths.
    fs::path chain = options.root / "chain";
    for (int level = 0; level < 60; ++level) {
        chain /= numbered("level", level);
    }
    fs::create_directories(chain, error);
    folders.push_back(chain);

    std::string content;
    for (std::uint64_t i = 0; i < options.files; ++i) {
        const fs::path& folder = folders[random.below(folders.size())];
        const std::size_t size = small_file_size(random);
        content.assign(size, static_cast<char>('a' + i % 26));
        const std::string name =
            i % 1000 == 999 ? "Datei mit Ümlaut " + std::to_string(i) : numbered("f", i);
        std::ofstream file(folder / name, std::ios::binary | std::ios::trunc);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
    }

    // Large files: two real ones, three sparse ones of 1 GiB.
    const std::string block(1 << 20, 'L');
    for (int i = 0; i < 2; ++i) {
        std::ofstream file(options.root / numbered("large", i), std::ios::binary);
        for (int mib = 0; mib < 8; ++mib) {
            file.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    for (int i = 0; i < 3; ++i) {
        const fs::path sparse = options.root / numbered("sparse", i);
        std::ofstream(sparse, std::ios::binary).put('s');
        fs::resize_file(sparse, std::uint64_t(1) << 30, error);
    }

    // Links to files, to folders (loops included) and to nothing. Systems
    // without symbolic links simply get none.
    std::uint64_t links = 0;
    for (int i = 0; i < 300; ++i) {
        const fs::path& folder = folders[random.below(folders.size())];
        const fs::path& target = folders[random.below(folders.size())];
        const int kind = i % 10;
        const fs::path link = folder / numbered("link", i);
        if (kind < 6) {
            fs::create_symlink(options.root / numbered("large", 0), link, error);
        } else if (kind < 9) {
            fs::create_directory_symlink(target, link, error);
        } else {
            fs::create_symlink(folder / "nothing-here", link, error);
        }
        links += error ? 0 : 1;
    }
    std::printf("%s: %llu files, %zu folders, 5 large files, %llu links\n",
                options.root.string().c_str(), static_cast<unsigned long long>(options.files),
                folders.size() + 60, static_cast<unsigned long long>(links));
    return 0;
}
