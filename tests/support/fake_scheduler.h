// Stands in for the system's scheduler while it lives: keeps at most one
// task, as the system does, records each request, and refuses each with
// `refusal` when one is set.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/scheduler.h"

namespace tidora::testing {

class FakeScheduler : public platform::Scheduler {
public:
    FakeScheduler() { platform::set_system_scheduler(this); }
    ~FakeScheduler() override { platform::set_system_scheduler(nullptr); }
    FakeScheduler(const FakeScheduler&) = delete;
    FakeScheduler& operator=(const FakeScheduler&) = delete;

    platform::SchedulerResult register_task(const platform::TaskDefinition& task) override {
        requests.push_back("register");
        if (refusal)
            return *refusal;
        held = task;
        return {};
    }
    platform::SchedulerResult remove_task(const platform::TaskDefinition&) override {
        requests.push_back("remove");
        if (refusal)
            return *refusal;
        held.reset();
        return {};
    }
    std::optional<platform::TaskDefinition> registered(const platform::TaskDefinition&) override {
        return held;
    }

    std::optional<platform::TaskDefinition> held;
    std::optional<platform::SchedulerResult> refusal;
    std::vector<std::string> requests;
};

} // namespace tidora::testing
