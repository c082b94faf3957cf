// The activity log pane: a read-only text widget that shows every logged line
// with its time, coloured by level and briefly highlighted. The activity log
// file is written by whoever hands the line over, not by the pane, so a line
// reaches the file whether or not a window is there to show it.
#include <algorithm>
#include <charconv>
#include <optional>

#include "core/app_constants.h"
#include "core/log_files.h"
#include "core/theme.h"
#include "widgets/look.h"
#include "window/main_window.h"

namespace tidora {
namespace {

constexpr int FLASH_STEPS = 6;
constexpr int FLASH_STEP_DELAY = 45;
// A view whose bottom is this close to the end counts as following the end.
constexpr double FOLLOW_END_FRACTION = 0.98;

constexpr std::string_view LOG_FONT_FAMILY = IS_WINDOWS ? "Consolas" : "Courier";

// A view fraction as Tk writes it; from_chars, unlike strtod, ignores the
// process locale's decimal comma.
std::optional<double> fraction(const std::string& text) {
    double value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
        return std::nullopt;
    return value;
}

} // namespace

void MainWindow::build_log_pane(const std::string& parent) {
    widgets_.log_text = tk::Widget::create(interp_, "text", parent, "log",
                                           {"-height",
                                            9,
                                            "-bg",
                                            COLOR_LOG_BG(),
                                            "-fg",
                                            COLOR_LOG_TEXT(),
                                            "-insertbackground",
                                            COLOR_LOG_TEXT(),
                                            "-relief",
                                            "flat",
                                            "-highlightthickness",
                                            0,
                                            "-bd",
                                            0,
                                            "-font",
                                            tk::list({LOG_FONT_FAMILY, 9}),
                                            "-wrap",
                                            "word",
                                            "-padx",
                                            px(8),
                                            "-pady",
                                            px(LOG_TEXT_PADDING),
                                            "-state",
                                            "disabled"});
    widgets_.log_scrollbar = tk::Widget::create(
        interp_, "ttk::scrollbar", parent, "log_sb",
        {"-orient", "vertical", "-command", tk::list({widgets_.log_text.path(), "yview"})});
    shown_log_bottom_ = 0;
    const std::string scrollbar = widgets_.log_scrollbar.path();
    const std::string on_view_change =
        widgets_.log_text.command([this, scrollbar](const tk::Args& args) {
            if (args.size() != 2)
                return;
            shown_log_bottom_ = fraction(args[1]).value_or(0);
            interp_.call({scrollbar, "set", args[0], args[1]});
        });
    widgets_.log_text.configure({"-yscrollcommand", on_view_change});

    widgets_.log_text.call("tag", {"configure", "ok", "-foreground", COLOR_LOG_OK()});
    widgets_.log_text.call("tag", {"configure", "warn", "-foreground", COLOR_LOG_WARN()});
    widgets_.log_text.call("tag", {"configure", "err", "-foreground", COLOR_LOG_ERR()});
    widgets_.log_text.call("tag", {"configure", "info", "-foreground", COLOR_LOG_TEXT()});

    // The scrollbar is packed first: the text asks for eighty columns, more
    // than the card is wide, and the packer squeezes whatever comes last.
    widgets_.log_scrollbar.pack(
        {"-side", "right", "-fill", "y", "-pady", px(LOG_MARGIN), "-padx", tk::list({0, px(4)})});
    widgets_.log_text.pack({"-side", "left", "-fill", "both", "-expand", 1, "-padx",
                            tk::list({px(4), 0}), "-pady", px(LOG_MARGIN)});

    widgets_.log_text.bind("<Configure>", [this](const tk::Args&) { on_log_resize(); });
}

void MainWindow::append_log(const std::string& message, const std::string& tag) {
    const std::string time = local_time_text("%H:%M:%S");
    widgets_.log_text.configure({"-state", "normal"});
    // The pane always ends with an empty line; the new line starts there.
    const std::string line_start = widgets_.log_text.call("index", {"end-1c linestart"});
    widgets_.log_text.call("insert", {"end", "[" + time + "] " + message + "\n", tag});
    const std::string line_end = widgets_.log_text.call("index", {"end-1c"});

    const std::string flash = "flash" + std::to_string(log_flash_counter_++);
    widgets_.log_text.call("tag", {"add", flash, line_start, line_end});
    fade_log_flash(flash);

    interp_.update_idletasks();
    widgets_.log_text.call("see", {"end"});
    widgets_.log_text.call("yview", {"moveto", 1.0});
    widgets_.log_text.configure({"-state", "disabled"});
    // Once the window has settled (a first layout, a new line that wrapped),
    // the end may have moved again.
    interp_.after_idle([this] { scroll_log_to_bottom(); }, widgets_.log_text.path());
}

void MainWindow::fade_log_flash(const std::string& tag) {
    fade(widgets_.log_text, FLASH_STEPS, FLASH_STEP_DELAY,
         [log_text = widgets_.log_text, tag](double fraction) {
             // Read at every step, so a theme switch mid-fade ends on the new background.
             const std::string color =
                 blend_color(COLOR_ACCENT_DISABLED(), COLOR_LOG_BG(), fraction);
             try {
                 log_text.call("tag", {"configure", tag, "-background", color});
             } catch (const tk::TclError&) {
                 return false;
             }
             if (fraction >= 1)
                 log_text.interp().try_call({log_text.path(), "tag", "delete", tag});
             return true;
         });
}

void MainWindow::scroll_log_to_bottom() {
    if (!widgets_.log_text)
        return;
    interp_.try_call({widgets_.log_text.path(), "see", "end"});
    interp_.try_call({widgets_.log_text.path(), "yview", "moveto", 1.0});
}

void MainWindow::on_log_resize() {
    if (!widgets_.log_text)
        return;
    std::vector<std::string> view;
    try {
        view = interp_.call_list({widgets_.log_text.path(), "yview"});
    } catch (const tk::TclError&) {
        return;
    }
    if (view.size() != 2)
        return;
    std::optional<double> last = fraction(view[1]);
    if (!last)
        return;
    // By the time <Configure> reaches us the text has already been laid out
    // anew around its top line, so a pane that shrank reads as scrolled up
    // even when the user was at the end. The view as last drawn still tells.
    if (std::max(*last, shown_log_bottom_) < FOLLOW_END_FRACTION)
        return;
    interp_.try_call({widgets_.log_text.path(), "see", "end"});
    interp_.try_call({widgets_.log_text.path(), "yview", "moveto", 1.0});
}

} // namespace tidora
