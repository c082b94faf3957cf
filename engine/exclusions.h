// The exclusion rule shared by measuring and deleting.
#pragma once

#include <string>
#include <vector>

namespace tidora {

using ExclusionList = std::vector<std::string>;

// The path's comparison form: lexically normalised, lower-cased on Windows.
std::string normal_form(const std::string& path);

// True when `path` equals an entry of `exclusions` or lies beneath one.
bool is_excluded(const std::string& path, const ExclusionList& exclusions);

// The list normalised once, for walks that test many paths against it.
class ExclusionMatcher {
public:
    explicit ExclusionMatcher(const ExclusionList& exclusions);
    bool empty() const { return entries_.empty(); }
    bool matches(const std::string& path) const;

private:
    std::vector<std::string> entries_; // normal forms, empty entries dropped
};

} // namespace tidora
