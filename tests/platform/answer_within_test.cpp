// A question that must not hold the caller: a silent one is given up on, and
// its thread finishes later on its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/answer_within.h"

namespace tidora::platform {
namespace {

using std::chrono::milliseconds;

TEST(AnswerWithin, AQuickAnswerIsGiven) {
    EXPECT_EQ(answer_within(std::chrono::seconds(20), [] { return 0x10u; }), 0x10u);
}

TEST(AnswerWithin, ASilentQuestionIsGivenUpOnAndEndsOnItsOwnLater) {
    // The question keeps silent until the call has returned: only a call
    // that stops waiting can return at all.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    const std::optional<std::uint32_t> answer = answer_within(milliseconds(50), [=] {
        released.wait();
        finished->store(true);
        return 1u;
    });
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_FALSE(finished->load());
    release->set_value();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!finished->load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(finished->load());
}

} // namespace
} // namespace tidora::platform
