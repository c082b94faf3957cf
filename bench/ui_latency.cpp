// How late a 20 ms repeating timer on the interface thread fires while a
// status scan walks a large tree on its worker thread. The interface thread
// must never wait on the scan: the largest delay should stay near one timer
// period, whatever the tree's size.
// With --log-burst N it instead posts N log lines at once to the whole
// window, as a clean run of many folders does, and measures the same.
// Usage: tidora-ui-latency DIR | --log-burst N   (needs an X display)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/tidora_app.h"
#include "core/app_constants.h"
#include "core/failure_hooks.h"
#include "core/state_folder.h"
#include "runs/runs.h"
#include "toolkit/tk.h"

using namespace tidora;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int PERIOD_MS = 20;

// A repeating timer that records how late each of its runs is, until `stop`.
struct LatencyProbe {
    LatencyProbe(tk::Interp& interp_, std::function<bool()> stop_)
        : interp(interp_), stop(std::move(stop_)) {}

    tk::Interp& interp;
    std::function<bool()> stop;
    std::vector<double> delays_ms;
    Clock::time_point expected = Clock::now() + std::chrono::milliseconds(PERIOD_MS);

    void start() {
        interp.after(PERIOD_MS, [this] { tick(); });
    }
    void tick() {
        Clock::time_point now = Clock::now();
        delays_ms.push_back(std::chrono::duration<double, std::milli>(now - expected).count());
        expected = now + std::chrono::milliseconds(PERIOD_MS);
        if (stop()) {
            interp.set_var("::probe_done", 1);
            return;
        }
        interp.after(PERIOD_MS, [this] { tick(); });
    }
    void report(const char* what, double seconds) {
        std::sort(delays_ms.begin(), delays_ms.end());
        double worst = delays_ms.empty() ? 0 : delays_ms.back();
        double median = delays_ms.empty() ? 0 : delays_ms[delays_ms.size() / 2];
        std::printf("%s_seconds %.3f ticks %zu median_delay_ms %.2f max_delay_ms %.2f\n", what,
                    seconds, delays_ms.size(), median, worst);
        std::fflush(stdout);
    }
};

int log_burst(int lines) {
    // The window writes its state files: keep them out of the user's folders.
    auto folder =
        std::filesystem::temp_directory_path() / ("tidora-latency-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("APPDATA", folder.c_str(), 1);
    ::setenv("TEMP", (folder / "temp").c_str(), 1);
    reload_state_folder(StateFolderMode::standard);
    tk::Interp interp;
    TidoraApp app(interp);
    app.state()->is_cleaning = true; // no scans in between
    interp.call({"after", "500"});
    interp.update();
    Clock::time_point start = Clock::now();
    for (int i = 0; i < lines; ++i)
        app.log("  nicht vorhanden, nichts zu tun: C:\\Users\\{name}\\AppData\\[" +
                    std::to_string(i) + "]",
                "info");
    LatencyProbe probe{interp, [&] { return app.state()->ui_queue.size() == 0; }};
    probe.start();
    interp.call({"vwait", "::probe_done"});
    probe.report("burst", std::chrono::duration<double>(Clock::now() - start).count());
    std::filesystem::remove_all(folder);
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--log-burst")
        return log_burst(std::atoi(argv[2]));
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR | --log-burst N\n", argv[0]);
        return 2;
    }
    tk::Interp interp;
    Category folder;
    folder.key = "user_temp";
    folder.label_key = "cat_user_temp";
    folder.folders.push_back({argv[1], {}, {}, {}});
    auto state = std::make_shared<SharedState>(
        std::vector<Category>{folder}, false,
        read_settings(Settings::object(), {{"user_temp", true}}, "en"));

    std::atomic<bool> done{false};
    state->ui_queue.set_post_observer([&](const UiMessage& message) {
        if (std::holds_alternative<OverallMessage>(message))
            done = true;
    });

    LatencyProbe probe{interp, [&] { return done.load(); }};
    probe.start();
    Clock::time_point start = Clock::now();
    scan_status(state, false);
    // The real event loop, which sleeps until its next timer is due.
    interp.call({"vwait", "::probe_done"});
    probe.report("scan", std::chrono::duration<double>(Clock::now() - start).count());
    std::_Exit(0);
}
