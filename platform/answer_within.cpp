// A question to the system that must not hold the caller, asked the same way
// on every system so that the waiting is tested everywhere.
#include "platform/answer_within.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tidora::platform {

std::optional<std::uint32_t> answer_within(std::chrono::milliseconds wait,
                                           std::function<std::uint32_t()> question) {
    // Shared with the thread, which may outlive this call.
    struct Answer {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<std::uint32_t> value;
    };
    auto answer = std::make_shared<Answer>();
    try {
        std::thread([answer, question = std::move(question)] {
            const std::uint32_t value = question();
            std::lock_guard lock(answer->mutex);
            answer->value = value;
            answer->arrived.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::unique_lock lock(answer->mutex);
    answer->arrived.wait_for(lock, wait, [&] { return answer->value.has_value(); });
    return answer->value;
}

} // namespace tidora::platform
