// Canvas-drawn buttons: the pill-shaped RoundButton and the title bar's
// TitleBarButton.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/tk.h"

namespace tidora {

// The twelve points of the rounded shape over (x1, y1)-(x2, y2) with corner
// radius r, for a polygon with -smooth 1; cards use the same shape.
std::vector<double> rounded_shape_points(double x1, double y1, double x2, double y2, double r);

// Construction arguments after `master`, `text` and `command`; colours left
// empty take the current theme's value when the button is built. Sizes are in
// pixels of a 96-DPI screen; the button scales them (Interp::px).
struct RoundButtonStyle {
    std::optional<std::string> bg{};    // COLOR_ACCENT
    std::optional<std::string> hover{}; // COLOR_ACCENT_HOVER
    std::string fg = "white";
    int width = 220;
    int height = 44;
    int font_size = 12;
    std::optional<std::string> outer_bg{}; // COLOR_BG
};

class RoundButton {
public:
    RoundButton(tk::Interp& interp, const std::string& master, std::string text,
                std::function<void()> command, const RoundButtonStyle& style = {});
    ~RoundButton();
    RoundButton(const RoundButton&) = delete;
    RoundButton& operator=(const RoundButton&) = delete;

    // The canvas the button is drawn on; place it with pack or grid.
    const tk::Widget& widget() const { return canvas_; }

    // What a click does: the command, while the button is enabled. Space
    // and Enter press a focused button so.
    void press();
    // A disabled button leaves the Tab order too.
    void set_enabled(bool enabled);
    void set_text(std::string text);
    bool enabled() const { return enabled_; }
    const std::string& text() const { return text_; }

    // Creates the twelve-point smoothed shape; returns the canvas item id.
    std::string round_rect(double x1, double y1, double x2, double y2, double r,
                           const tk::Words& options);
    // Draws the whole button with fill `color`, and its focus ring where it
    // shows one.
    void draw(const std::string& color);

    std::function<void()> command;
    std::string bg, hover, fg;
    int width, height; // in the screen's pixels
    tk::Word font;

private:
    void on_enter();
    void on_leave();

    tk::Widget canvas_;
    bool enabled_ = true;
    std::string text_;
};

class TitleBarButton {
public:
    // `symbol` is "minimize", "maximize", "restore" or "close"; the hover
    // colour defaults to the current COLOR_SECONDARY_HOVER. `width` and
    // `height` are in pixels of a 96-DPI screen.
    TitleBarButton(tk::Interp& interp, const std::string& master, std::string symbol,
                   std::function<void()> command, std::optional<std::string> hover_color = {},
                   int width = 46, int height = 36);
    ~TitleBarButton();
    TitleBarButton(const TitleBarButton&) = delete;
    TitleBarButton& operator=(const TitleBarButton&) = delete;

    const tk::Widget& widget() const { return canvas_; }
    void set_symbol(std::string symbol);
    void draw(const std::string& bg);

    std::function<void()> command;
    std::string symbol;
    std::string hover_color;
    int width, height; // in the screen's pixels
    // Whether the pointer is over the button.
    bool hovering() const { return hovering_; }

private:
    bool hovering_ = false;
    tk::Widget canvas_;
};

} // namespace tidora
