// Whether a folder lies in the process's own profile, shared by every system:
// it is built from the calls each system answers in its own way.
#include "platform/environment.h"
#include "platform/paths.h"

#include <algorithm>

namespace tidora::platform {

bool inside_process_user_profile(const std::string& folder) {
    const std::optional<std::string> profile = process_user_profile();
    if (folder.empty() || !profile || profile->empty())
        return false;
    const auto comparable = [](const std::string& path) {
        std::string text = lower_case_invariant(absolute_path(real_path(path).value_or(path)));
        std::replace(text.begin(), text.end(), '/', '\\');
        while (!text.empty() && text.back() == '\\')
            text.pop_back();
        return text;
    };
    return comparable(folder).starts_with(comparable(*profile) + '\\');
}

} // namespace tidora::platform
