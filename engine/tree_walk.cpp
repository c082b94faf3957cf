#include "engine/tree_walk.h"

#include "platform/platform.h"

namespace tidora {

namespace {

// Keeps the entries of `candidates` that lie strictly beneath `normal_path`.
void keep_entries_beneath(const std::string& normal_path,
                          const std::vector<const std::string*>& candidates,
                          std::vector<const std::string*>& kept) {
    for (const std::string* entry : candidates) {
        if (entry->size() > normal_path.size() && covers(normal_path, *entry)) {
            kept.push_back(entry);
        }
    }
}

} // namespace

std::optional<WalkScope> start_scope(const ExclusionMatcher& matcher, const std::string& folder) {
    WalkScope scope;
    if (matcher.empty()) {
        return scope;
    }
    // Walks compare long names: TEMP often holds 8.3 short names on Windows
    // (C:\Users\MAXMUS~1\...), while exclusions hold what the folder chooser
    // returned, the long ones. Compared as written, an exclusion inside such a
    // folder would never match and its files would be deleted.
    std::string normal_path = normal_form(platform::long_path_name(folder));
    if (matcher.matches_normal(normal_path)) {
        return std::nullopt;
    }
    std::vector<const std::string*> all;
    all.reserve(matcher.entries().size());
    for (const std::string& entry : matcher.entries()) {
        all.push_back(&entry);
    }
    keep_entries_beneath(normal_path, all, scope.entries);
    if (!scope.entries.empty()) {
        scope.normal_path = std::move(normal_path);
    }
    return scope;
}

WalkScope child_scope(const WalkScope& parent, std::string_view name) {
    WalkScope scope;
    if (parent.entries.empty()) {
        return scope;
    }
    std::string normal_path = join_normal(parent.normal_path, name);
    keep_entries_beneath(normal_path, parent.entries, scope.entries);
    if (!scope.entries.empty()) {
        scope.normal_path = std::move(normal_path);
    }
    return scope;
}

bool excludes(const WalkScope& scope, std::string_view name, std::string& scratch) {
    if (scope.entries.empty()) {
        return false;
    }
    scratch = join_normal(scope.normal_path, name);
    for (const std::string* entry : scope.entries) {
        if (covers(*entry, scratch)) {
            return true;
        }
    }
    return false;
}

} // namespace tidora
