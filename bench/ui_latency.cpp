// How late a 20 ms repeating timer on the interface thread fires while a
// status scan walks a large tree on its worker thread. The interface thread
// must never wait on the scan: the largest delay should stay near one timer
// period, whatever the tree's size.
// Usage: tidora-ui-latency DIR   (needs an X display)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/failure_hooks.h"
#include "app/tidora_app.h"
#include "toolkit/tk.h"

using namespace tidora;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    tk::Interp interp;
    Category folder{"user_temp", "cat_user_temp", {argv[1]}, false, "clean_folder",
                    std::nullopt, std::nullopt};
    auto state = std::make_shared<SharedState>(std::vector<std::string>{"user_temp"}, false);
    state->categories.set({folder});
    state->threshold_yellow = THRESHOLD_YELLOW;
    state->threshold_red = THRESHOLD_RED;

    std::atomic<bool> done{false};
    state->ui_queue.set_post_observer([&](const UiMessage& message) {
        if (std::holds_alternative<OverallMessage>(message))
            done = true;
    });

    constexpr int PERIOD_MS = 20;
    std::vector<double> delays_ms;
    Clock::time_point expected = Clock::now() + std::chrono::milliseconds(PERIOD_MS);
    std::function<void()> tick = [&] {
        Clock::time_point now = Clock::now();
        delays_ms.push_back(std::chrono::duration<double, std::milli>(now - expected).count());
        expected = now + std::chrono::milliseconds(PERIOD_MS);
        if (done) {
            interp.set_var("::scan_done", 1);
            return;
        }
        interp.after(PERIOD_MS, tick);
    };
    interp.after(PERIOD_MS, tick);

    Clock::time_point start = Clock::now();
    start_worker([state] { TidoraApp::_scan_worker(state, false); });
    // The real event loop, which sleeps until its next timer is due.
    interp.call({"vwait", "::scan_done"});
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::sort(delays_ms.begin(), delays_ms.end());
    double worst = delays_ms.empty() ? 0 : delays_ms.back();
    double median = delays_ms.empty() ? 0 : delays_ms[delays_ms.size() / 2];
    std::printf("scan_seconds %.3f ticks %zu median_delay_ms %.2f max_delay_ms %.2f\n", seconds,
                delays_ms.size(), median, worst);
    std::fflush(stdout);
    std::_Exit(0);
}
