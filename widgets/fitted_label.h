// Texts that keep to the width they are given: a label whose text is
// shortened with an ellipsis when the language or the font makes it too
// wide, and the small tooltip that then shows the whole text.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/tk.h"

namespace tidora {

// How long the pointer rests on a widget before its tooltip shows.
inline constexpr int TOOLTIP_DELAY_MS = 500;
// What ends a shortened text.
inline constexpr std::string_view ELLIPSIS = "\u2026";

// The longest start of `text` that, followed by the ellipsis, is at most
// `width` pixels wide in `font`; the whole text when it fits as it is. Cuts
// between characters, never inside one, and drops the spaces before the
// ellipsis.
std::string shorten_to_width(tk::Interp& interp, const tk::Word& font, const std::string& text,
                             int width);

// A tooltip in the theme's colours for `target`: shown beside the pointer
// once it has rested on the target for TOOLTIP_DELAY_MS, hidden when it
// leaves or clicks. An empty text shows nothing. Its bindings live on a tag
// of its own, so the target's other bindings stay as they are.
class Tooltip {
public:
    Tooltip(tk::Interp& interp, tk::Widget target);
    ~Tooltip();
    Tooltip(const Tooltip&) = delete;
    Tooltip& operator=(const Tooltip&) = delete;

    void set_text(std::string text);
    const std::string& text() const { return text_; }
    // The tooltip's own window while it shows; empty otherwise.
    const tk::Widget& window() const { return window_; }

private:
    void show(int pointer_x, int pointer_y);
    void hide();

    tk::Interp& interp_;
    tk::Widget target_;
    std::string tag_;
    std::string text_;
    tk::TimerId timer_;
    tk::Widget window_;
    tk::Widget text_label_; // inside window_
};

// A label (Tk's or ttk's) that shows `text` whole when it fits the width it
// is given, else shortened with the ellipsis and whole in its tooltip. The
// label must be placed to fill its space (pack -fill x, grid -sticky we):
// that width is what the text is fitted to, again at every change of size.
class FittedLabel {
public:
    FittedLabel(tk::Interp& interp, tk::Widget label, std::string text);
    FittedLabel(const FittedLabel&) = delete;
    FittedLabel& operator=(const FittedLabel&) = delete;

    void set_text(std::string text);
    // The whole text, whatever the label shows.
    const std::string& text() const { return text_; }
    const tk::Widget& label() const { return label_; }
    const Tooltip& tooltip() const { return tooltip_; }
    // Fits the text to the label's width now.
    void refit();

private:
    tk::Word label_font() const;

    tk::Interp& interp_;
    tk::Widget label_;
    std::string text_;
    Tooltip tooltip_;
};

} // namespace tidora
