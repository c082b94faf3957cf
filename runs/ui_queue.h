// The update queue: how worker threads (and the interface thread itself) get
// anything shown. Workers never touch a widget; they post a UiMessage, and the
// interface thread applies the messages every 150 ms, in the order posted.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "core/level.h"

namespace tidora {

struct LogMessage {
    std::string message;
    std::string tag; // "info", "ok", "warn" or "err"
};
// Levels travel as levels: the window picks the colour of the theme in force
// when it shows them, so a theme switch during a scan shows the new colours.
struct CategoryMessage {
    std::string key;
    Level level;
    std::string size_text;
};
struct OverallMessage {
    Level level;
    std::string title;
    std::string sub;
};
struct StatusMessage {
    std::string text;
};
struct ButtonsMessage {
    bool enabled;
};
struct ProgressShowMessage {
    std::int64_t count;
};
struct ProgressStepMessage {
    std::int64_t value;
};
struct ProgressHideMessage {};
struct LifetimeUpdatedMessage {};

// One update for the interface. Every kind is a type of its own, so the drain
// is a std::visit and an unknown kind cannot be posted at all.
using UiMessage = std::variant<LogMessage, CategoryMessage, OverallMessage, StatusMessage,
                               ButtonsMessage, ProgressShowMessage, ProgressStepMessage,
                               ProgressHideMessage, LifetimeUpdatedMessage>;

// First in, first out, without a size limit. Posting never waits for the
// interface; taking never waits for a producer.
class UiQueue {
public:
    void post(UiMessage message) {
        if (observer_)
            observer_(message);
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
    }

    // Sees every message on the posting thread as it is posted. Tests use it
    // to act at an exact point of a run; set it before any worker starts.
    void set_post_observer(std::function<void(const UiMessage&)> observer) {
        observer_ = std::move(observer);
    }

    std::optional<UiMessage> try_take() {
        std::lock_guard lock(mutex_);
        if (messages_.empty())
            return std::nullopt;
        UiMessage message = std::move(messages_.front());
        messages_.pop_front();
        return message;
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return messages_.size();
    }

private:
    mutable std::mutex mutex_;
    std::deque<UiMessage> messages_;
    std::function<void(const UiMessage&)> observer_;
};

} // namespace tidora
