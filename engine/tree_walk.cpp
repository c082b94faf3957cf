#include "engine/tree_walk.h"

#include <algorithm>
#include <thread>

#include "platform/paths.h"

namespace tidora {

namespace {

// Keeps the entries of `candidates` that lie strictly beneath `normal_path`
// or, when it is set, beneath `real_normal_path`.
void keep_entries_beneath(const std::string& normal_path, const std::string& real_normal_path,
                          const std::vector<const std::string*>& candidates,
                          std::vector<const std::string*>& kept) {
    const auto beneath = [](const std::string& folder, const std::string& entry) {
        return !folder.empty() && entry.size() > folder.size() && covers(folder, entry);
    };
    for (const std::string* entry : candidates) {
        if (beneath(normal_path, *entry) || beneath(real_normal_path, *entry)) {
            kept.push_back(entry);
        }
    }
}

WalkScope scope_of(std::string normal_path, std::string real_normal_path,
                   const std::vector<const std::string*>& candidates) {
    WalkScope scope;
    if (real_normal_path == normal_path) {
        real_normal_path.clear();
    }
    keep_entries_beneath(normal_path, real_normal_path, candidates, scope.entries);
    if (!scope.entries.empty()) {
        scope.normal_path = std::move(normal_path);
        scope.real_normal_path = std::move(real_normal_path);
    }
    return scope;
}

} // namespace

std::optional<WalkScope> start_scope(const ExclusionMatcher& matcher, const std::string& folder,
                                     std::string_view real_normal) {
    if (matcher.empty()) {
        return WalkScope{};
    }
    // Walks compare long names: TEMP often holds 8.3 short names on Windows
    // (C:\Users\MAXMUS~1\...), while exclusions hold what the folder chooser
    // returned, the long ones. Compared as written, an exclusion inside such a
    // folder would never match and its files would be deleted.
    std::string normal_path = normal_form(platform::long_path_name(folder));
    if (matcher.matches_normal(normal_path) ||
        (!real_normal.empty() && matcher.matches_normal(real_normal))) {
        return std::nullopt;
    }
    std::vector<const std::string*> all;
    all.reserve(matcher.entries().size());
    for (const std::string& entry : matcher.entries()) {
        all.push_back(&entry);
    }
    return scope_of(std::move(normal_path), std::string(real_normal), all);
}

WalkScope child_scope(const WalkScope& parent, std::string_view name) {
    if (parent.entries.empty()) {
        return WalkScope{};
    }
    std::string real_normal_path;
    if (!parent.real_normal_path.empty()) {
        real_normal_path = join_normal(parent.real_normal_path, name);
    }
    return scope_of(join_normal(parent.normal_path, name), std::move(real_normal_path),
                    parent.entries);
}

bool excludes(const WalkScope& scope, std::string_view name, std::string& scratch) {
    if (scope.entries.empty()) {
        return false;
    }
    for (const std::string* folder : {&scope.normal_path, &scope.real_normal_path}) {
        if (folder->empty()) {
            continue;
        }
        scratch = join_normal(*folder, name);
        for (const std::string* entry : scope.entries) {
            if (covers(*entry, scratch)) {
                return true;
            }
        }
    }
    return false;
}

std::size_t WalkOptions::default_walk_workers() {
    const std::size_t cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores, 1, 4);
}

} // namespace tidora
