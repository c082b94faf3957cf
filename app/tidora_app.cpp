#include "app/tidora_app.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/app_constants.h"
#include "core/log_files.h"
#include "core/messages.h"
#include "core/settings_model.h"
#include "core/size_text.h"
#include "core/state_folder.h"
#include "core/theme.h"
#include "dialogs/settings_draft.h"
#include "platform/scheduler.h"
#include "runs/runs.h"
#include "runs/scheduled_clean.h"
#include "runs/session.h"

namespace tidora {

namespace {

constexpr int POLL_INTERVAL_MS = 150;
constexpr auto DRAIN_TIME_BUDGET = std::chrono::milliseconds(40);
constexpr int FIRST_SCAN_DELAY_MS = 300;
constexpr int ADMIN_POPUP_DELAY_MS = 500;
// From the end of start-up to the input methods' return: the first frame is
// drawn by then.
constexpr int INPUT_METHODS_DELAY_MS = 200;
// From a started elevated copy to the end of this one.
constexpr int RELAUNCH_CLOSE_DELAY_MS = 400;

bool tcl_true(const std::string& value) {
    std::string lower = value;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return !(lower.empty() || lower == "0" || lower == "false" || lower == "no" || lower == "off");
}

} // namespace

// ------------------------------------------------------------------ start-up

TidoraApp::TidoraApp(tk::Interp& interp, SystemAnswers system)
    : interp_(interp), system_(std::move(system)) {
    // A file that cannot be used was kept aside before anything could write
    // over it; the user learns where once the window is up.
    Session session = open_session(system_.is_admin());
    apply_theme(session.settings.theme);
    state_ = std::make_shared<SharedState>(std::move(session.categories), session.admin,
                                           std::move(session.settings));
    frame_ = std::make_unique<WindowFrame>(
        interp_,
        FrameActions{[this] { on_close_clicked(); },
                     [this](const WindowGeometry& geometry) {
                         if (state_->settings()->window_geometry == geometry)
                             return;
                         state_->update_settings(
                             [&](SettingsModel& settings) { settings.window_geometry = geometry; });
                     }},
        system_.frame);
    mirror_selection();

    interp_.call({"wm", "withdraw", "."});
    // On X11 Tk makes an input context for each window at its first event,
    // each a wait on the X server: two hundred waits for the layout's
    // hundred windows, all before the window shows. The main window takes no
    // typed text, so the contexts wait until the first frame is drawn; a
    // window's next event then makes its own, as it would have. Elsewhere
    // the setting does nothing.
    const std::string input_methods = interp_.try_call({"tk", "useinputmethods"});
    interp_.try_call({"tk", "useinputmethods", 0});
    frame_->setup_window(state_->settings()->window_geometry);
    build_window();
    if (!session.unusable_settings_kept_as.empty())
        log(unreadable_settings_warning(session.unusable_settings_kept_as), "warn");
    if (session.settings_left_alone)
        log(left_alone_settings_warning(), "warn");
    if (state_folder_refused())
        log(refused_state_folder_warning(), "warn");

    frame_->attach();

    interp_.update_idletasks();
    interp_.call({"wm", "deiconify", "."});

    poll_timer_ = interp_.after(POLL_INTERVAL_MS, [this] { poll_queue(); });
    start_timers_ = {
        interp_.after(FIRST_SCAN_DELAY_MS, [this] { scan_status(false); }),
        interp_.after(ADMIN_POPUP_DELAY_MS, [this] { maybe_show_admin_recommendation(); }),
        interp_.after(INPUT_METHODS_DELAY_MS, [this, input_methods] {
            if (!input_methods.empty())
                interp_.try_call({"tk", "useinputmethods", input_methods});
        })};
}

void TidoraApp::mirror_selection() {
    // The check buttons' mirrors take the saved flags; the traces attach only
    // after every flag exists, so these first values save nothing.
    std::shared_ptr<const SettingsModel> saved = state_->settings();
    for (const auto& [key, selected] : saved->selection) {
        std::string variable = "tidora_selected_" + key;
        interp_.set_var(variable, selected ? 1 : 0);
        category_variables_.emplace(key, variable);
    }
    for (const auto& [key, variable] : category_variables_)
        interp_.trace_writes(variable, [this, key = key] { on_selection_changed(key); });
}

TidoraApp::~TidoraApp() {
    // The dialog first: its window lies inside the main window, which may be
    // gone already when the user closed it with the dialog open.
    settings_dialog_.reset();
    // Callbacks that point back at this controller must not outlive it.
    cancel_timers();
    for (const auto& [key, variable] : category_variables_)
        interp_.untrace_writes(variable);
    window_.reset();
    frame_.reset();
}

void TidoraApp::build_window() {
    MainWindowContent content{*state_->categories.get(), category_variables_, state_->admin};
    window_ = std::make_unique<MainWindow>(
        interp_,
        MainWindowActions{
            [this] { open_settings_dialog(); },
            [this](bool selected) { set_all_selected(selected); },
            [this] { on_clean_clicked(); },
            [this] { on_rescan_clicked(); },
            [this](const std::string& message, const std::string& tag) { log(message, tag); },
            system_.frame.own_frame ? std::function<void()>([this] { frame_->build_title_bar(); })
                                    : std::function<void()>(),
        },
        content, log_flash_counter_);
    update_lifetime_label();
}

// ------------------------------------------------------------------ controller

void TidoraApp::on_selection_changed(const std::string& key) {
    bool selected = tcl_true(interp_.get_var(category_variables_.at(key)));
    state_->update_settings([&](SettingsModel& settings) { settings.set_selected(key, selected); });
    save_settings();
}

void TidoraApp::save_settings() {
    state_->save_settings_file();
}

void TidoraApp::update_lifetime_label() {
    std::shared_ptr<const SettingsModel> settings = state_->settings();
    std::string text;
    if (settings->lifetime_freed <= 0 && settings->last_cleaned.empty()) {
        text = t("lifetime_none");
    } else {
        std::string when =
            settings->last_cleaned.empty() ? t("lifetime_unknown") : settings->last_cleaned;
        text = t("lifetime_known",
                 {{"size", human_readable_size(settings->lifetime_freed)}, {"when", when}});
    }
    if (window_)
        window_->show_lifetime(text);
}

void TidoraApp::rebuild_window() {
    // The old window goes first, then whatever else the root holds (the
    // Windows title bar), so the new one starts from an empty root.
    window_.reset();
    for (const std::string& child : interp_.call_list({"winfo", "children", "."}))
        interp_.try_call({"destroy", child});
    state_->categories.set(build_categories(state_->elevation()));
    build_window();
    frame_->schedule_rounded_corners();
    scan_status(false);
}

void TidoraApp::set_all_selected(bool selected) {
    // Written as a click would write them: each trace saves the file.
    for (const Category& category : *state_->categories.get())
        interp_.set_var(category_variables_.at(category.key), selected ? 1 : 0);
    log(t(selected ? "select_all" : "select_none"), "info");
}

void TidoraApp::on_close_clicked() {
    if (std::exchange(closing_, true))
        return;
    // Every line posted before the close reaches the activity log, in order;
    // what workers post afterwards is never applied.
    drain_queue();
    cancel_timers();
    save_settings();
    // A save that failed says so in the activity log before the window goes.
    drain_queue();
    interp_.try_call({"destroy", "."});
}

// ------------------------------------------------------------------ update queue

void TidoraApp::log(const std::string& message, const std::string& tag) {
    state_->log(message, tag);
}

void TidoraApp::poll_queue() {
    // One drain works for a bounded time: a burst of hundreds of log lines is
    // applied in slices, with the window's own events and timers served in
    // between, so the window stays responsive.
    const auto deadline = std::chrono::steady_clock::now() + DRAIN_TIME_BUDGET;
    bool more = false;
    // A failing effect is reported and ends this drain; the messages behind it
    // stay queued for the next drain, which is scheduled regardless, so one
    // bad message never stops the window from updating.
    try {
        while (std::optional<UiMessage> message = state_->ui_queue.try_take()) {
            apply(*message);
            if (std::chrono::steady_clock::now() >= deadline) {
                more = state_->ui_queue.size() > 0;
                break;
            }
        }
    } catch (...) {
        interp_.report_failure(describe_exception(std::current_exception()));
    }
    poll_timer_ = interp_.after(more ? 1 : POLL_INTERVAL_MS, [this] { poll_queue(); });
}

void TidoraApp::drain_queue() {
    while (std::optional<UiMessage> message = state_->ui_queue.try_take()) {
        try {
            apply(*message);
        } catch (...) {
            interp_.report_failure(describe_exception(std::current_exception()));
        }
    }
}

void TidoraApp::cancel_timers() {
    interp_.after_cancel(poll_timer_);
    for (tk::TimerId timer : start_timers_)
        interp_.after_cancel(timer);
    start_timers_.clear();
}

namespace {

// One handler per kind of message, chosen by overload: a kind without one
// does not compile.
template <typename... Handlers> struct MessageHandlers : Handlers... {
    using Handlers::operator()...;
};

} // namespace

void TidoraApp::apply(const UiMessage& message) {
    MainWindow& w = *window_;
    std::visit(MessageHandlers{
                   [&](const LogMessage& m) {
                       // The file first: a line the pane cannot show is still kept.
                       append_log_entry(m.message);
                       w.append_log(m.message, m.tag);
                   },
                   [&](const CategoryMessage& m) { w.show_category(m.key, m.level, m.size_text); },
                   [&](const OverallMessage& m) { w.show_overall(m.level, m.title, m.sub); },
                   [&](const StatusMessage& m) { w.show_status(m.text); },
                   [&](const ButtonsMessage& m) { w.set_buttons_enabled(m.enabled); },
                   [&](const ProgressShowMessage& m) { w.show_progress(m.count); },
                   [&](const ProgressStepMessage& m) { w.step_progress(m.value); },
                   [&](const ProgressHideMessage&) { w.hide_progress(); },
                   [&](const LifetimeUpdatedMessage&) { update_lifetime_label(); },
               },
               message);
}

// ------------------------------------------------------------------ runs

void TidoraApp::scan_status(bool manual) {
    tidora::scan_status(state_, manual);
}

void TidoraApp::on_rescan_clicked() {
    scan_status(true);
}

void TidoraApp::on_clean_clicked() {
    start_clean_run(state_);
}

// ------------------------------------------------------------------ window

// ------------------------------------------------------------------ administrator

void TidoraApp::maybe_show_admin_recommendation() {
    if (!system_.recommends_relaunch)
        return;
    switch (admin_notice(state_->admin, system_.admin_token())) {
    case AdminNotice::recommend_relaunch:
        show_admin_recommendation_popup(interp_, [this] { on_relaunch_admin(); });
        break;
    case AdminNotice::categories_skipped:
        show_admin_categories_skipped_notice(interp_);
        break;
    case AdminNotice::none:
        break;
    }
}

void TidoraApp::on_relaunch_admin() {
    log(t("log_relaunch_admin"), "info");
    // The prompt belongs to the main window, so that it comes up in front of it.
    switch (system_.relaunch(frame_->native_window())) {
    case platform::ElevatedStart::started:
        start_timers_.push_back(
            interp_.after(RELAUNCH_CLOSE_DELAY_MS, [this] { close_for_relaunch(); }));
        break;
    case platform::ElevatedStart::declined:
        log(t("log_relaunch_declined"), "info");
        break;
    case platform::ElevatedStart::failed:
        log(t("log_relaunch_failed"), "err");
        break;
    }
}

void TidoraApp::close_for_relaunch() {
    // The settings stay as the file has them: the elevated copy reads it.
    // Every line shown so far still reaches the activity log.
    cancel_timers();
    drain_queue();
    interp_.try_call({"destroy", "."});
}

// ------------------------------------------------------------------ settings dialog

void TidoraApp::open_settings_dialog() {
    if (settings_dialog_ && settings_dialog_->is_open()) {
        settings_dialog_->raise();
        return;
    }
    settings_dialog_ = std::make_unique<SettingsDialog>(
        interp_, ".", *state_->settings(), state_->admin,
        SettingsDialogActions{
            [this] { commit_settings(); },
            [this](const std::string& message, const std::string& tag) { log(message, tag); }});
}

void TidoraApp::commit_settings() {
    SettingsDialog& dialog = *settings_dialog_;
    SettingsDraft draft = dialog.pending();
    std::optional<Thresholds> thresholds =
        committed_thresholds(draft.threshold_yellow_text, draft.threshold_red_text);
    std::optional<int> keep_recent_hours = committed_keep_recent_hours(draft.keep_recent_text);
    std::optional<std::int64_t> low_space_gb = committed_low_space_gb(draft.low_space_text);
    // Each value refused says so, and the dialog stays open for the user to
    // put it right.
    if (!thresholds)
        log(t("settings_invalid_threshold"), "warn");
    if (!keep_recent_hours)
        log(t("settings_invalid_keep_recent", {{"max", MAX_KEEP_RECENT_HOURS}}), "warn");
    if (!low_space_gb)
        log(t("settings_invalid_low_space", {{"max", MAX_AUTO_CLEAN_LOW_SPACE_GB}}), "warn");
    if (!thresholds || !keep_recent_hours || !low_space_gb) {
        dialog.take_grab();
        return;
    }
    // The system's task first: a task it refuses leaves the settings as they
    // were, so that they never name a schedule that does not run.
    const std::shared_ptr<const SettingsModel> saved = state_->settings();
    platform::Scheduler& scheduler = platform::system_scheduler();
    const platform::TaskDefinition task = platform::scheduled_clean_task(state_->admin);
    const bool schedule_changed =
        draft.auto_clean != saved->auto_clean || *low_space_gb != saved->auto_clean_low_space_gb;
    std::optional<platform::TaskDefinition> task_before;
    if (schedule_changed) {
        task_before = scheduler.registered(task);
        const platform::SchedulerResult result =
            apply_auto_clean(scheduler, task, draft.auto_clean);
        if (!result.done()) {
            const std::string line = scheduler_failure_line(result);
            log(line, "err");
            dialog.show_problem(line);
            dialog.take_grab();
            return;
        }
    }
    // Against what is in force, not against the state at the opening.
    const bool language_changed = draft.language != CURRENT_LANG();
    const bool theme_changed = draft.theme != CURRENT_THEME();
    if (language_changed)
        set_language(draft.language);
    if (theme_changed)
        apply_theme(draft.theme);
    state_->update_settings([&](SettingsModel& settings) {
        settings.language = std::string(CURRENT_LANG());
        settings.theme = std::string(CURRENT_THEME());
        settings.exclusions = draft.exclusions;
        settings.threshold_yellow_mb = thresholds->yellow_mb;
        settings.threshold_red_mb = thresholds->red_mb;
        settings.keep_recent_hours = *keep_recent_hours;
        settings.auto_clean = draft.auto_clean;
        settings.auto_clean_low_space_gb = *low_space_gb;
    });
    if (!state_->save_settings_file() && schedule_changed) {
        // The rest waits in memory for the next save; the schedule goes back
        // to how it was, so that the system never runs what the file does
        // not name.
        restore_task(scheduler, task, task_before);
        state_->update_settings([&](SettingsModel& settings) {
            settings.auto_clean = saved->auto_clean;
            settings.auto_clean_low_space_gb = saved->auto_clean_low_space_gb;
        });
        log(t("schedule_not_saved"), "warn");
    }
    log(t("settings_saved_log"), "info");
    dialog.close();
    if (language_changed || theme_changed)
        rebuild_window();
    // Refused while a clean run is under way; its own final scan then uses
    // the new settings.
    scan_status(true);
}

} // namespace tidora
