#include "app/tidora_app.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "app/size_text.h"
#include "core/app_constants.h"
#include "core/messages.h"
#include "core/theme.h"
#include "platform/platform.h"

namespace tidora {

namespace {

constexpr int POLL_INTERVAL_MS = 150;
constexpr auto DRAIN_TIME_BUDGET = std::chrono::milliseconds(40);
constexpr int FIRST_SCAN_DELAY_MS = 300;
constexpr int ADMIN_POPUP_DELAY_MS = 500;

std::vector<std::string> keys_of(const std::vector<Category>& categories) {
    std::vector<std::string> keys;
    for (const Category& category : categories)
        keys.push_back(category.key);
    return keys;
}

// A number from the settings as a whole number, cut toward zero and held
// inside the 64-bit range; nullopt for anything that is not a number.
std::optional<std::int64_t> whole_number(const Settings& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            auto number = value.get<std::uint64_t>();
            return static_cast<std::int64_t>(
                std::min<std::uint64_t>(number, std::numeric_limits<std::int64_t>::max()));
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        double number = std::trunc(value.get<double>());
        if (std::isnan(number))
            return std::nullopt;
        constexpr double limit = 9.2e18;
        return static_cast<std::int64_t>(std::clamp(number, -limit, limit));
    }
    return std::nullopt;
}

std::int64_t threshold_bytes(const Settings& settings, const char* key, std::int64_t fallback) {
    std::optional<std::int64_t> mb = settings_whole_number(settings, key);
    if (!mb)
        return fallback;
    // MB values past what a 64-bit byte count holds are held at its limit.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / BYTES_PER_MB;
    return std::clamp(*mb, -limit, limit) * BYTES_PER_MB;
}

bool tcl_true(const std::string& value) {
    std::string lower = value;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return !(lower.empty() || lower == "0" || lower == "false" || lower == "no" ||
             lower == "off");
}

} // namespace

bool is_admin() { return platform::is_user_an_admin(); }

std::optional<std::int64_t> settings_whole_number(const Settings& settings, const char* key) {
    if (!settings.is_object() || !settings.contains(key))
        return std::nullopt;
    return whole_number(settings.at(key));
}

// ------------------------------------------------------------------ start-up

TidoraApp::TidoraApp(tk::Interp& root_window) : root(root_window) {
    Settings settings = load_settings();

    // A language of any other type than text counts as absent.
    const Settings* language = settings.contains("language") ? &settings["language"] : nullptr;
    if (language && language->is_string())
        set_language(language->get<std::string>());
    else
        set_language(detect_system_language());

    apply_theme(settings.contains("theme") && settings["theme"].is_string()
                    ? settings["theme"].get<std::string>()
                    : std::string("dark"));

    std::vector<Category> categories = build_categories();
    state = std::make_shared<SharedState>(keys_of(categories), is_admin());
    state->categories.set(categories);

    // Selection flags: the saved choice where it is a boolean, else the default
    // (everything but the shader cache). The traces attach only after every
    // flag exists, so the first values save nothing.
    const Settings* saved = settings.contains("selected_categories") &&
                                    settings["selected_categories"].is_object()
                                ? &settings["selected_categories"]
                                : nullptr;
    for (const Category& category : categories) {
        bool selected = category.key != "shader_cache";
        if (saved && saved->contains(category.key) && (*saved)[category.key].is_boolean())
            selected = (*saved)[category.key].get<bool>();
        std::string variable = "tidora_selected_" + category.key;
        root.set_var(variable, selected ? 1 : 0);
        state->set_selected(category.key, selected);
        category_vars.emplace(category.key, variable);
    }
    for (const auto& [key, variable] : category_vars) {
        root.trace_writes(variable, [this, key = key, variable = variable] {
            state->set_selected(key, tcl_true(root.get_var(variable)));
            _on_selection_changed();
        });
    }

    SharedState::Lifetime lifetime;
    lifetime.freed = std::max<std::int64_t>(0, settings_whole_number(settings, "lifetime_freed")
                                                   .value_or(0));
    if (settings.contains("last_cleaned") && settings["last_cleaned"].is_string())
        lifetime.last_cleaned = settings["last_cleaned"].get<std::string>();
    state->set_lifetime(lifetime);

    // Exclusions keep their text entries; entries of other types are dropped.
    ExclusionList exclusions;
    if (settings.contains("exclusions") && settings["exclusions"].is_array()) {
        for (const Settings& entry : settings["exclusions"])
            if (entry.is_string())
                exclusions.push_back(entry.get<std::string>());
    }
    state->exclusions.set(std::move(exclusions));

    state->threshold_yellow = threshold_bytes(settings, "threshold_yellow_mb", THRESHOLD_YELLOW);
    state->threshold_red = threshold_bytes(settings, "threshold_red_mb", THRESHOLD_RED);
    state->set_settings(std::move(settings));

    root.call({"wm", "withdraw", "."});
    _setup_window();
    window = std::make_unique<MainWindow>(
        root,
        MainWindowActions{
            [this] { _open_settings_dialog(); },
            [this](bool selected) { set_all_selected(selected); },
            [this] { on_clean_clicked(); },
            [this] { on_rescan_clicked(); },
            [this](const std::string& message, const std::string& tag) { log(message, tag); },
            [this] { _update_lifetime_label(); },
            {}, // the own title bar belongs to the Windows frame
        },
        _log_flash_counter);
    build_window();

    root.bind(".", "<Configure>", [this](const tk::Args& args) { _on_root_configure(args.at(0)); },
              {"%W"});
    root.bind(".", "<Map>", [this](const tk::Args& args) { _on_root_map(args.at(0)); }, {"%W"});
    root.call({"wm", "protocol", ".", "WM_DELETE_WINDOW",
               root.make_command([this](const tk::Args&) { _on_close_clicked(); })});

    root.update_idletasks();
    root.call({"wm", "deiconify", "."});

    _poll_timer = root.after(POLL_INTERVAL_MS, [this] { _poll_queue(); });
    _start_timers = {root.after(FIRST_SCAN_DELAY_MS, [this] { scan_status(false); }),
                     root.after(ADMIN_POPUP_DELAY_MS, [this] { _maybe_show_admin_popup(); })};
}

TidoraApp::~TidoraApp() {
    // Callbacks that point back at this controller must not outlive it.
    root.after_cancel(_poll_timer);
    for (tk::TimerId timer : _start_timers)
        root.after_cancel(timer);
    root.try_call({"bind", ".", "<Configure>", ""});
    root.try_call({"bind", ".", "<Map>", ""});
    root.try_call({"wm", "protocol", ".", "WM_DELETE_WINDOW", ""});
    for (const auto& [key, variable] : category_vars)
        root.untrace_writes(variable);
    window.reset();
}

void TidoraApp::build_window() {
    window->_setup_styles();
    window->_build_ui(*state->categories.get(), category_vars, state->admin);
}

// ------------------------------------------------------------------ controller

void TidoraApp::_on_selection_changed() { _save_settings(); }

void TidoraApp::_save_settings() { state->save_settings_file(); }

void TidoraApp::_update_lifetime_label() {
    SharedState::Lifetime lifetime = state->lifetime();
    std::string text;
    if (lifetime.freed <= 0 && lifetime.last_cleaned.empty()) {
        text = t("lifetime_none");
    } else {
        std::string when =
            lifetime.last_cleaned.empty() ? t("lifetime_unknown") : lifetime.last_cleaned;
        text = t("lifetime_known", {{"size", human_readable_size(lifetime.freed)}, {"when", when}});
    }
    if (window && window->lifetime_label && window->lifetime_label.exists())
        window->lifetime_label.configure({"-text", text});
}

void TidoraApp::_rebuild_ui() {
    for (const std::string& child : root.call_list({"winfo", "children", "."}))
        root.try_call({"destroy", child});
    window->clear();
    state->categories.set(build_categories());
    build_window();
    scan_status(false);
}

void TidoraApp::set_all_selected(bool selected) {
    for (const Category& category : *state->categories.get())
        root.set_var(category_vars.at(category.key), selected ? 1 : 0);
    log(t(selected ? "select_all" : "select_none"), "info");
}

void TidoraApp::_on_close_clicked() {
    _save_settings();
    root.try_call({"destroy", "."});
}

// ------------------------------------------------------------------ update queue

void TidoraApp::log(const std::string& message, const std::string& tag) {
    state->log(message, tag);
}

void TidoraApp::_poll_queue() {
    // One drain works for a bounded time: a burst of hundreds of log lines is
    // applied in slices, with the window's own events and timers served in
    // between, so the window stays responsive.
    const auto deadline = std::chrono::steady_clock::now() + DRAIN_TIME_BUDGET;
    bool more = false;
    // A failing effect is reported and ends this drain; the messages behind it
    // stay queued for the next drain, which is scheduled regardless, so one
    // bad message never stops the window from updating.
    try {
        while (std::optional<UiMessage> message = state->ui_queue.try_take()) {
            apply(*message);
            if (std::chrono::steady_clock::now() >= deadline) {
                more = state->ui_queue.size() > 0;
                break;
            }
        }
    } catch (...) {
        root.report_failure(describe_exception(std::current_exception()));
    }
    _poll_timer = root.after(more ? 1 : POLL_INTERVAL_MS, [this] { _poll_queue(); });
}

void TidoraApp::apply(const UiMessage& message) {
    MainWindow& w = *window;
    std::visit(
        [&](const auto& m) {
            using Kind = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<Kind, LogMessage>) {
                w._append_log(m.message, m.tag);
            } else if constexpr (std::is_same_v<Kind, CategoryMessage>) {
                if (auto row = w.category_rows.find(m.key); row != w.category_rows.end())
                    row->second->set_status(m.color, m.size_text);
            } else if constexpr (std::is_same_v<Kind, OverallMessage>) {
                w._animate_overall_dot(m.color);
                w.overall_title.configure({"-text", m.title});
                w.overall_sub.configure({"-text", m.sub});
            } else if constexpr (std::is_same_v<Kind, StatusMessage>) {
                root.set_var(w.status_var, m.text);
            } else if constexpr (std::is_same_v<Kind, ButtonsMessage>) {
                w.clean_btn->set_enabled(m.enabled);
                w.rescan_btn->set_enabled(m.enabled);
            } else if constexpr (std::is_same_v<Kind, ProgressShowMessage>) {
                root.set_var(w.progress_var, 0);
                w.progress_bar.configure(
                    {"-maximum", static_cast<long long>(std::max<std::int64_t>(1, m.count))});
            } else if constexpr (std::is_same_v<Kind, ProgressStepMessage>) {
                root.set_var(w.progress_var, static_cast<long long>(m.value));
            } else if constexpr (std::is_same_v<Kind, ProgressHideMessage>) {
                root.set_var(w.progress_var, 0);
            } else if constexpr (std::is_same_v<Kind, LifetimeUpdatedMessage>) {
                _update_lifetime_label();
            }
        },
        message);
}

// ------------------------------------------------------------------ window

void TidoraApp::_setup_window() {
    root.call({"wm", "title", ".", "Tidora v" + std::string(APP_VERSION)});
    root.call({".", "configure", "-background", COLOR_BG()});
    root.update_idletasks();
    int screen_width = std::stoi(root.call({"winfo", "screenwidth", "."}));
    int screen_height = std::stoi(root.call({"winfo", "screenheight", "."}));
    Settings settings = state->settings();
    Settings saved = settings.contains("window_geometry") ? settings["window_geometry"]
                                                          : Settings();
    WindowPlacement placement = compute_window_placement(screen_width, screen_height, saved);
    root.call({"wm", "minsize", ".", placement.min_width, placement.min_height});
    root.call({"wm", "geometry", ".",
               geometry_text(placement.width, placement.height, placement.left, placement.top)});
    state->set_last_normal_geometry(placement.last_normal);
}

void TidoraApp::_on_root_configure(const std::string& widget) {
    if (widget != "." || _is_maximized)
        return;
    // "WxH+X+Y" as the window manager reports it, the same form that
    // _setup_window applies at the next start.
    std::string geometry = root.try_call({"wm", "geometry", "."});
    long long width = 0, height = 0, left = 0, top = 0;
    if (std::sscanf(geometry.c_str(), "%lldx%lld+%lld+%lld", &width, &height, &left, &top) != 4)
        return;
    if (width > 1 && height > 1) {
        state->set_last_normal_geometry(
            WindowGeometry{static_cast<double>(width), static_cast<double>(height),
                           static_cast<double>(left), static_cast<double>(top)});
    }
}

void TidoraApp::_on_root_map(const std::string& /*widget*/) {
    // The own frame that needs restoring after a minimize exists on Windows only.
}

void TidoraApp::_maybe_show_admin_popup() {
    // The recommendation only exists on Windows without administrator rights;
    // its window arrives with the dialogs.
}

void TidoraApp::_open_settings_dialog() {
    // The settings dialog arrives with the dialogs.
}

} // namespace tidora
