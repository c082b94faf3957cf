/*
 * Fits a label's text to its pixel width and offers the whole text in a tooltip when it had to be
 * cut. A new text or a change of the label's size leads to refit, which works out the room for
 * text, asks shorten_to_width for what fits and passes the whole text to the tooltip, or an empty
 * one to switch it off. The tooltip starts a timer when the pointer enters, builds its window when
 * the timer fires and destroys it on leaving or a click.
 */
#include "widgets/fitted_label.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "core/theme.h"
#include "widgets/look.h"

namespace tidora {
namespace {

// The tooltip's distance from the pointer, so it does not sit under it.
constexpr int TOOLTIP_OFFSET_X = 12;
constexpr int TOOLTIP_OFFSET_Y = 18;

int measure(tk::Interp& interp, const tk::Word& font, const std::string& text) {
    return std::stoi(interp.call({"font", "measure", font, text}));
}

// The byte offsets where each character of UTF-8 `text` starts, and its end.
std::vector<std::size_t> character_starts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are skipped. For "é" followed by
        // "a", three bytes in all, the result is 0, 2 and the end, 3.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    }
    starts.push_back(text.size());
    return starts;
}

std::string shortened(const std::string& text, std::size_t length) {
    std::string start = text.substr(0, length);
    while (!start.empty() && start.back() == ' ')
        start.pop_back();
    return start + std::string(ELLIPSIS);
}

} // namespace

std::string shorten_to_width(tk::Interp& interp, const tk::Word& font, const std::string& text,
                             int width) {
    if (measure(interp, font, text) <= width)
        return text;
    // The longest start that fits, found by halving: the width grows with
    // every character added.
    const std::vector<std::size_t> starts = character_starts(text);
    // These index starts, not bytes: fitting is the longest cut known to fit, too_long one known
    // not to. With ten characters of which six fit, the pair goes from (0, 10) to (5, 10), (5, 7)
    // and (6, 7), after three measurements.
    std::size_t fitting = 0, too_long = starts.size() - 1;
    while (too_long - fitting > 1) {
        const std::size_t middle = (fitting + too_long) / 2;
        if (measure(interp, font, shortened(text, starts[middle])) <= width)
            fitting = middle;
        else
            too_long = middle;
    }
    // When not even one character fits, fitting is still 0 and the ellipsis stands alone, even if
    // it is wider than the width.
    return shortened(text, starts[fitting]);
}

Tooltip::Tooltip(tk::Interp& interp, tk::Widget target)
    : interp_(interp), target_(std::move(target)) {
    // Each tooltip gets a tag of its own, so the destructor can clear its bindings without
    // touching another tooltip's.
    static std::atomic<unsigned> next_tag{0};
    tag_ = "tidora_tooltip" + std::to_string(next_tag++);
    // At the front of the list, the tag's bindings run before the target's own, so a break in one
    // of those cannot keep a click from hiding the tooltip.
    interp_.call({"bindtags", target_.path(),
                  interp_.call({"linsert", interp_.call({"bindtags", target_.path()}), 0, tag_})});
    interp_.bind(
        tag_, "<Enter>",
        [this](const tk::Args& args) {
            if (text_.empty() || args.size() != 2)
                return;
            interp_.after_cancel(timer_);
            const int x = std::stoi(args[0]), y = std::stoi(args[1]);
            // The position is the one at entry, in screen coordinates; moving within the target
            // does not update it.
            timer_ = interp_.after(
                TOOLTIP_DELAY_MS, [this, x, y] { show(x, y); }, target_.path());
        },
        {"%X", "%Y"}, target_.path());
    for (const char* sequence : {"<Leave>", "<ButtonPress>"})
        interp_.bind(
            tag_, sequence, [this](const tk::Args&) { hide(); }, {}, target_.path());
}

Tooltip::~Tooltip() {
    // The pending callback holds this, so it must not fire once the tooltip is gone.
    interp_.after_cancel(timer_);
    hide();
    // The target may outlive the tooltip (or be gone already).
    for (const char* sequence : {"<Enter>", "<Leave>", "<ButtonPress>"})
        interp_.try_call({"bind", tag_, sequence, ""});
    if (target_.exists()) {
        const std::string tags = interp_.try_call({"bindtags", target_.path()});
        // The search returns every tag except this one, in the same order, so tags added by others
        // since construction survive.
        interp_.try_call(
            {"bindtags", target_.path(),
             interp_.try_call({"lsearch", "-all", "-inline", "-not", "-exact", tags, tag_})});
    }
}

void Tooltip::set_text(std::string text) {
    text_ = std::move(text);
    if (text_.empty()) {
        interp_.after_cancel(timer_);
        hide();
    } else if (window_) {
        // An open tooltip changes its text in place. A pending one reads text_ when its timer
        // fires, but if the text was empty on entry no timer runs and the pointer has to enter
        // again.
        text_label_.configure({"-text", text_});
    }
}

void Tooltip::show(int pointer_x, int pointer_y) {
    // The window's path is fixed, so an earlier one must be gone before it can be created again.
    hide();
    if (text_.empty() || !target_.exists())
        return;
    // A child of the target, so it goes with it.
    window_ = tk::Widget::create(interp_, "toplevel", target_.path(), "tooltip",
                                 {"-bg", COLOR_BORDER(), "-bd", 0, "-highlightthickness", 0});
    interp_.call({"wm", "overrideredirect", window_.path(), 1});
    // Hidden until it has been measured and placed, so it does not flash up elsewhere first.
    interp_.call({"wm", "withdraw", window_.path()});
    text_label_ =
        tk::Widget::create(interp_, "label", window_.path(), "text",
                           {"-text", text_, "-bg", COLOR_CARD(), "-fg", COLOR_TEXT(), "-font",
                            font(9), "-padx", interp_.px(6), "-pady", interp_.px(3), "-bd", 0,
                            "-justify", "left", "-wraplength", interp_.px(420)});
    text_label_.pack({"-padx", interp_.px(1), "-pady", interp_.px(1)});
    // Lets Tk work out the layout; before that the requested width would not yet reflect the text.
    interp_.call({"update", "idletasks"});
    // Kept on the screen: at its right edge the tooltip opens leftwards.
    const int width = interp_.winfo("reqwidth", window_.path());
    const int screen_width = interp_.winfo("screenwidth", target_.path());
    // At scale 1, with a 300 pixel tooltip on a 1920 pixel screen and the pointer at 1800, the
    // left edge is 1620 instead of 1812. A tooltip wider than the screen starts at 0.
    const int x =
        std::max(0, std::min(pointer_x + interp_.px(TOOLTIP_OFFSET_X), screen_width - width));
    const int y = pointer_y + interp_.px(TOOLTIP_OFFSET_Y);
    interp_.call(
        {"wm", "geometry", window_.path(), "+" + std::to_string(x) + "+" + std::to_string(y)});
    interp_.call({"wm", "deiconify", window_.path()});
    interp_.try_call({"raise", window_.path()});
}

void Tooltip::hide() {
    interp_.after_cancel(timer_);
    if (window_)
        interp_.try_call({"destroy", window_.path()});
    window_ = {};
    text_label_ = {};
}

// The label argument has been moved from by the time tooltip_ is built, so that takes the member
// label_, which is declared before it.
FittedLabel::FittedLabel(tk::Interp& interp, tk::Widget label, std::string text)
    : interp_(interp), label_(std::move(label)), tooltip_(interp, label_) {
    label_.bind("<Configure>", [this](const tk::Args&) { refit(); });
    set_text(std::move(text));
}

void FittedLabel::set_text(std::string text) {
    text_ = std::move(text);
    refit();
}

tk::Word FittedLabel::label_font() const {
    std::string font_name = interp_.try_call({label_.path(), "cget", "-font"});
    if (font_name.empty()) {
        // A ttk label without a font of its own takes its style's.
        std::string style = interp_.try_call({label_.path(), "cget", "-style"});
        if (style.empty())
            style = interp_.try_call({"winfo", "class", label_.path()});
        font_name = interp_.try_call({"ttk::style", "lookup", style, "-font"});
    }
    return font_name.empty() ? tk::Word("TkDefaultFont") : tk::Word(font_name);
}

void FittedLabel::refit() {
    if (!label_.exists())
        return;
    const int width = interp_.winfo("width", label_.path());
    std::string shown = text_;
    // Not laid out yet: the whole text, until the label learns its width.
    if (width > 1) {
        const tk::Word font = label_font();
        // What the label adds around its text: its request less the text's width.
        const std::string current = label_.cget("-text");
        // The request belongs to the text now shown, so that text is measured, not text_. A
        // request of 110 with a text of 100 gives 10 of chrome, and a label 90 wide then has 80
        // for its text.
        const int chrome = std::max(0, interp_.winfo("reqwidth", label_.path()) -
                                           (current.empty() ? 0 : measure(interp_, font, current)));
        shown = shorten_to_width(interp_, font, text_, width - chrome);
    }
    // Setting the text can change the label's request and bring another <Configure>; leaving an
    // equal text alone lets that cycle end.
    if (label_.cget("-text") != shown)
        label_.configure({"-text", shown});
    tooltip_.set_text(shown == text_ ? std::string() : text_);
}

} // namespace tidora
