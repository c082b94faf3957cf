/*
 * Draws a title bar button on a canvas and runs its command on a left click. The pointer bindings
 * record whether it is over the button, then repaint everything with the matching fill. Changing
 * the symbol repaints too, using that recorded state, so a hovered button keeps its hover fill.
 */
#include <utility>

#include "core/theme.h"
#include "widgets/round_button.h"

namespace tidora {

TitleBarButton::TitleBarButton(tk::Interp& interp, const std::string& master, std::string symbol,
                               std::function<void()> command,
                               std::optional<std::string> hover_color, int width, int height)
    : command(std::move(command)), symbol(std::move(symbol)),
      hover_color(hover_color.value_or(COLOR_SECONDARY_HOVER())), width(interp.px(width)),
      height(interp.px(height)) {
    // The parameters hide the members of the same name here: this->width is already scaled to the
    // screen, plain width is not.
    canvas_ = tk::Widget::create(interp, "canvas", master, "titlebarbutton",
                                 {"-width", this->width, "-height", this->height, "-bg",
                                  COLOR_TITLEBAR(), "-highlightthickness", 0, "-bd", 0});
    draw(COLOR_TITLEBAR());
    canvas_.bind("<Enter>", [this](const tk::Args&) {
        // Set before drawing, because draw reads it to choose the symbol's colour.
        hovering_ = true;
        draw(this->hover_color);
    });
    canvas_.bind("<Leave>", [this](const tk::Args&) {
        hovering_ = false;
        draw(COLOR_TITLEBAR());
    });
    canvas_.bind("<Button-1>", [this](const tk::Args&) {
        if (!this->command)
            return;
        // The close button's command destroys the whole window, this button too.
        std::function<void()> run = this->command;
        run();
    });
}

TitleBarButton::~TitleBarButton() {
    // The bindings hold a bare pointer to this object, so the canvas goes with it.
    canvas_.destroy();
}

void TitleBarButton::set_symbol(std::string new_symbol) {
    symbol = std::move(new_symbol);
    draw(hovering_ ? hover_color : COLOR_TITLEBAR());
}

void TitleBarButton::draw(const std::string& bg) {
    // Later canvas items lie above earlier ones, so the background must come first. A symbol
    // matching no branch below leaves just that background.
    canvas_.call("delete", {"all"});
    canvas_.call("create", {"rectangle", 0, 0, width, height, "-fill", bg, "-outline", ""});
    const tk::Interp& interp = canvas_.interp();
    double cx = width / 2.0;
    double cy = height / 2.0;
    // The symbols' half size and the restore squares' offset, and their lines.
    const double s = interp.px(5);
    const double o = interp.px(3);
    const int stroke = interp.px(1);
    // White only on the close button's red; on the other hover fills the
    // theme's text colour stays readable.
    std::string color =
        hovering_ && hover_color == COLOR_TITLEBAR_CLOSE_HOVER() ? "#ffffff" : COLOR_TEXT();
    auto line = [&](double x1, double y1, double x2, double y2) {
        canvas_.call("create", {"line", x1, y1, x2, y2, "-fill", color, "-width", stroke});
    };
    auto box = [&](double x1, double y1, double x2, double y2, const std::string& fill) {
        canvas_.call("create", {"rectangle", x1, y1, x2, y2, "-fill", fill, "-outline", color,
                                "-width", stroke});
    };
    if (symbol == "minimize") {
        line(cx - s, cy, cx + s, cy);
    } else if (symbol == "maximize") {
        box(cx - s, cy - s, cx + s, cy + s, "");
    } else if (symbol == "restore") {
        // With the centre at (23, 18), s = 5 and o = 3, the back square spans (20, 13) to (28, 21)
        // and the front one (18, 15) to (26, 23): equal sizes, shifted by s - o.
        box(cx - o, cy - s, cx + s, cy + o, "");
        // The front square is filled so it hides the back square's lines.
        box(cx - s, cy - o, cx + o, cy + s, bg);
    } else if (symbol == "close") {
        line(cx - s, cy - s, cx + s, cy + s);
        line(cx - s, cy + s, cx + s, cy - s);
    }
}

} // namespace tidora
