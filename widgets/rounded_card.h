// Containers of the main window: the RoundedCard and the CategoryRow.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolkit/tk.h"

namespace tidora {

struct RoundedCardStyle {
    std::optional<std::string> outer_bg{};     // COLOR_BG at construction
    std::optional<std::string> border_color{}; // none: no outline
    int radius = 16;                           // in pixels of a 96-DPI screen; the card scales it
    bool auto_height = true;
};

class RoundedCard {
public:
    RoundedCard(tk::Interp& interp, const std::string& master, std::string bg_color,
                const RoundedCardStyle& style = {});
    ~RoundedCard();
    RoundedCard(const RoundedCard&) = delete;
    RoundedCard& operator=(const RoundedCard&) = delete;

    // The outer frame, to be placed by the card's user.
    const tk::Widget& widget() const { return frame_; }

    // Draws the shape over the whole canvas and places `inner` inside it.
    void redraw();
    // With automatic height: makes the canvas as tall as the content plus padding.
    void sync_height();
    // The distance from the card's edge to its content, clear of the corners.
    int content_inset() const;

    std::string bg_color;
    std::string outer_bg;
    std::optional<std::string> border_color;
    int radius; // in the screen's pixels
    bool auto_height;

    tk::Widget canvas;
    tk::Widget inner;
    std::string window_id;

private:
    tk::Widget frame_;
};

class CategoryRow {
public:
    // `variable` is the name of the Tcl variable holding the selection flag.
    CategoryRow(tk::Interp& interp, const std::string& master, const std::string& label,
                std::string variable, std::optional<std::string> note = {},
                std::optional<std::string> note_color = {});
    ~CategoryRow();
    CategoryRow(const CategoryRow&) = delete;
    CategoryRow& operator=(const CategoryRow&) = delete;

    // The row's frame, which takes the keyboard's focus.
    const tk::Widget& widget() const { return frame_; }

    void set_status(const std::string& color, const std::string& size_text);
    void animate_dot(const std::string& target_color, int steps = 6, int delay = 20);

    std::string variable;
    tk::Widget checkbox;
    tk::Widget canvas;
    std::string dot;
    tk::Widget name_frame; // holds name_label and note_label side by side
    tk::Widget name_label;
    std::optional<tk::Widget> note_label;
    tk::Widget size_label;

private:
    tk::Widget frame_;
    // The check box's drawn images, where it shows them (check_box.h).
    std::vector<std::string> check_images_;
};

} // namespace tidora
