#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/theme.h"
#include "widgets/round_button.h"
#include "widgets/rounded_card.h"

namespace tidora {

namespace {

// The inset of the content from the edge, so it clears the rounded corners.
int padding_for(int radius) {
    if (radius <= 0)
        return 0;
    return std::max(1, static_cast<int>(std::lround(radius * 0.6)));
}

} // namespace

RoundedCard::RoundedCard(tk::Interp& interp, const std::string& master, std::string bg_color,
                         const RoundedCardStyle& style)
    : bg_color(std::move(bg_color)), outer_bg(style.outer_bg.value_or(COLOR_BG())),
      border_color(style.border_color), radius(interp.px(style.radius)),
      auto_height(style.auto_height) {
    frame_ = tk::Widget::create(interp, "frame", master, "card", {"-bg", outer_bg});
    canvas = tk::Widget::create(interp, "canvas", frame_.path(), "canvas",
                                {"-bg", outer_bg, "-highlightthickness", 0, "-bd", 0});
    canvas.pack({"-fill", "both", "-expand", 1});
    inner = tk::Widget::create(interp, "frame", canvas.path(), "inner", {"-bg", this->bg_color});
    window_id = canvas.call("create", {"window", 0, 0, "-window", inner.path(), "-anchor", "nw"});
    interp.call({"pack", "propagate", inner.path(), auto_height ? 1 : 0});
    canvas.bind("<Configure>", [this](const tk::Args&) { redraw(); });
    if (auto_height)
        inner.bind("<Configure>", [this](const tk::Args&) { sync_height(); });
}

RoundedCard::~RoundedCard() {
    frame_.destroy();
}

void RoundedCard::redraw() {
    tk::Interp& interp = canvas.interp();
    int w = interp.winfo("width", canvas.path());
    int h = interp.winfo("height", canvas.path());
    // An unmapped canvas reports 1 x 1: nothing to draw yet.
    if (w <= 1 || h <= 1)
        return;
    int r = std::max(0, std::min({radius, w / 2, h / 2}));
    canvas.call("delete", {"bg"});
    tk::Words options{"-fill",  bg_color,     "-outline", border_color.value_or(""),
                      "-width", interp.px(1), "-tags",    "bg"};
    if (r == 0) {
        tk::Words args{"rectangle", 0, 0, w, h};
        args.insert(args.end(), options.begin(), options.end());
        canvas.call("create", args);
    } else {
        tk::Words args{"polygon", rounded_shape_points(0, 0, w, h, r), "-smooth", 1};
        args.insert(args.end(), options.begin(), options.end());
        canvas.call("create", args);
    }
    canvas.call("lower", {"bg"});
    int pad = padding_for(r);
    canvas.call("coords", {window_id, pad, pad});
    // With automatic height the window item keeps following the content's
    // requested height (0 means exactly that to Tk). A fixed height would
    // pin `inner`, which then never sees a <Configure> when content is added
    // after the card is laid out, and the card would stop growing.
    int inner_height = auto_height ? 0 : std::max(0, h - 2 * pad);
    canvas.call("itemconfigure",
                {window_id, "-width", std::max(0, w - 2 * pad), "-height", inner_height});
}

int RoundedCard::content_inset() const {
    return padding_for(radius);
}

void RoundedCard::sync_height() {
    tk::Interp& interp = canvas.interp();
    // From the configured radius: the effective one depends on the height
    // being computed here.
    int needed = interp.winfo("reqheight", inner.path()) + 2 * padding_for(radius);
    if (interp.winfo("reqheight", canvas.path()) != needed)
        canvas.configure({"-height", needed});
}

} // namespace tidora
