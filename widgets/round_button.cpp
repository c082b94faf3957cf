#include "widgets/round_button.h"

#include <utility>

#include "core/theme.h"
#include "widgets/focus.h"
#include "widgets/look.h"

namespace tidora {

std::vector<double> rounded_shape_points(double x1, double y1, double x2, double y2, double r) {
    // The corner points are control points of the smoothing: Tk rounds each
    // corner off between its two neighbours instead of passing through it.
    return {x1 + r, y1,     x2 - r, y1,     x2, y1, //
            x2,     y1 + r, x2,     y2 - r, x2, y2, //
            x2 - r, y2,     x1 + r, y2,     x1, y2, //
            x1,     y2 - r, x1,     y1 + r, x1, y1};
}

RoundButton::RoundButton(tk::Interp& interp, const std::string& master, std::string text,
                         std::function<void()> command, const RoundButtonStyle& style)
    : command(std::move(command)), bg(style.bg.value_or(COLOR_ACCENT())),
      hover(style.hover.value_or(COLOR_ACCENT_HOVER())), fg(style.fg),
      width(interp.px(style.width)), height(interp.px(style.height)),
      font(tidora::font(style.font_size, true)), text_(std::move(text)) {
    canvas_ = tk::Widget::create(interp, "canvas", master, "roundbutton",
                                 {"-width", width, "-height", height, "-bg",
                                  style.outer_bg.value_or(COLOR_BG()), "-highlightthickness", 0,
                                  "-bd", 0, "-takefocus", 1});
    draw(bg);
    canvas_.bind("<Enter>", [this](const tk::Args&) { on_enter(); });
    canvas_.bind("<Leave>", [this](const tk::Args&) { on_leave(); });
    canvas_.bind("<Button-1>", [this](const tk::Args&) { press(); });
    bind_press_keys(canvas_, [this] { press(); });
    add_focus_ring(canvas_, FocusRingShape::pill);
}

RoundButton::~RoundButton() {
    canvas_.destroy();
}

void RoundButton::set_enabled(bool enabled) {
    enabled_ = enabled;
    canvas_.configure({"-takefocus", enabled_ ? 1 : 0});
    // The disabled fill comes from the theme at drawing time, not from the
    // button's own colours, so every disabled button looks the same.
    draw(enabled_ ? bg : COLOR_ACCENT_DISABLED());
}

void RoundButton::set_text(std::string text) {
    text_ = std::move(text);
    draw(enabled_ ? bg : COLOR_ACCENT_DISABLED());
}

std::string RoundButton::round_rect(double x1, double y1, double x2, double y2, double r,
                                    const tk::Words& options) {
    tk::Words args{"polygon", rounded_shape_points(x1, y1, x2, y2, r), "-smooth", 1};
    args.insert(args.end(), options.begin(), options.end());
    return canvas_.call("create", args);
}

void RoundButton::draw(const std::string& color) {
    canvas_.call("delete", {"all"});
    // Half the full height, not of the inset shape: the straight sides overlap
    // and the smoothing turns both ends into full half circles.
    double r = height / 2.0;
    const int inset = canvas_.interp().px(2);
    round_rect(inset, inset, width - inset, height - inset, r, {"-fill", color, "-outline", ""});
    canvas_.call("create", {"text", width / 2.0, height / 2.0, "-text", text_, "-font", font,
                            "-fill", enabled_ ? fg : std::string("#ffffff"), "-anchor", "center"});
    refresh_focus_ring(canvas_, FocusRingShape::pill);
}

void RoundButton::on_enter() {
    if (enabled_)
        draw(hover);
}

void RoundButton::on_leave() {
    if (enabled_)
        draw(bg);
}

void RoundButton::press() {
    if (!enabled_ || !command)
        return;
    // The command may destroy this button (closing a dialog does): run a copy
    // and touch nothing of ours afterwards.
    std::function<void()> run = command;
    run();
}

} // namespace tidora
