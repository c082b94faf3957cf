// Environment variables set for one test and put back afterwards.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/start_folder.h"
#include "platform/environment.h"

namespace tidora::test {

inline void set_variable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
#endif
}

class ScopedEnvironment {
public:
    ScopedEnvironment(
        std::initializer_list<std::pair<std::string, std::optional<std::string>>> values) {
        for (const auto& [name, value] : values) {
            saved_.emplace_back(name, platform::get_env(name));
            set_variable(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            set_variable(name, value);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The rules start folders are judged by for one test, the system's answer
// afterwards. Tests run as root in CI, where a test of what a standard user
// may do says so.
class ScopedTrustRules {
public:
    explicit ScopedTrustRules(TrustRules rules) { set_trust_rules(rules); }
    ~ScopedTrustRules() { set_trust_rules(TrustRules::detect); }
    ScopedTrustRules(const ScopedTrustRules&) = delete;
    ScopedTrustRules& operator=(const ScopedTrustRules&) = delete;
};

} // namespace tidora::test
