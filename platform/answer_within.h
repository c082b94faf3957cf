// A question to the system asked with a deadline (answer_within.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace tidora::platform {

// `question`'s answer when it comes within `wait`, asked on a thread of its
// own; nullopt when it does not, and the thread is left to finish alone.
std::optional<std::uint32_t> answer_within(std::chrono::milliseconds wait,
                                           std::function<std::uint32_t()> question);

} // namespace tidora::platform
