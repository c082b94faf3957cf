/*
 * Lays out one row of a card as a grid in a single frame: a check button, a coloured dot, a name
 * with an optional note, and a size text. The ticked state lives in the Tcl variable whose name
 * the caller passes, so a click or Space changes that variable. Later changes come through
 * set_status, which fades the dot to a new colour and replaces the size text. The destructor takes
 * down the frame with all its children, then the images drawn for the check box.
 */
#include <string>
#include <utility>

#include "core/messages.h"
#include "core/theme.h"
#include "widgets/check_box.h"
#include "widgets/focus.h"
#include "widgets/look.h"
#include "widgets/rounded_card.h"

namespace tidora {

CategoryRow::CategoryRow(tk::Interp& interp, const std::string& master, const std::string& label,
                         std::string variable, std::optional<std::string> note,
                         std::optional<std::string> note_color)
    : variable(std::move(variable)) {
    auto px = [&interp](int design_pixels) { return interp.px(design_pixels); };
    std::string card = COLOR_CARD();
    std::string text_color = COLOR_TEXT();
    frame_ = tk::Widget::create(interp, "ttk::frame", master, "row", {"-style", "Card.TFrame"});

    std::string accent = COLOR_ACCENT();
    // The parameter has been moved from and hides the member of the same name, so this->variable
    // is needed to reach the Tcl variable's name.
    checkbox = tk::Widget::create(interp, "checkbutton", frame_.path(), "check",
                                  {"-variable", this->variable, "-onvalue", 1, "-offvalue", 0});
    checkbox.configure({"-bg", card, "-activebackground", card, "-selectcolor", card, "-fg", accent,
                        "-activeforeground", accent, "-highlightthickness", 0, "-bd", 0});
    if (draws_own_check_box(interp)) {
        const std::string off = create_check_box_image(interp, card, accent, false);
        const std::string on = create_check_box_image(interp, card, accent, true);
        // Tk keeps a photo image until it is deleted by name, even when no widget uses it, so both
        // names are kept for the destructor.
        check_images_ = {off, on};
        // Only the image: no indicator, and no relief around it in any state.
        checkbox.configure({"-indicatoron", 0, "-image", off, "-selectimage", on, "-relief", "flat",
                            "-offrelief", "flat", "-overrelief", "flat"});
    }
    checkbox.grid({"-row", 0, "-column", 0, "-padx", tk::list({px(2), px(4)}), "-pady", px(6)});

    canvas = tk::Widget::create(
        interp, "canvas", frame_.path(), "dot",
        {"-width", px(16), "-height", px(16), "-bg", card, "-highlightthickness", 0, "-bd", 0});
    // The canvas returns the new item's id, which animate_dot needs to recolour it. Before
    // scaling, the circle spans 2 to 14 on a canvas of 16, a margin of 2 on each side.
    dot = canvas.call(
        "create", {"oval", px(2), px(2), px(14), px(14), "-fill", COLOR_GREY(), "-outline", ""});
    canvas.grid({"-row", 0, "-column", 1, "-padx", tk::list({0, px(10)}), "-pady", px(6)});

    name_frame = tk::Widget::create(interp, "frame", frame_.path(), "name", {"-bg", card});
    name_frame.grid({"-row", 0, "-column", 2, "-sticky", "w"});
    name_label = tk::Widget::create(interp, "label", name_frame.path(), "label",
                                    {"-text", label, "-bg", card, "-fg", text_color, "-font",
                                     tk::list({FONT_FAMILY, 11, "normal"}), "-anchor", "w",
                                     "-justify", "left"});
    name_label.pack({"-side", "left"});
    if (note) {
        note_label = tk::Widget::create(interp, "label", name_frame.path(), "note",
                                        {"-text", "  \u26a0 " + *note, "-bg", card, "-fg",
                                         note_color.value_or(COLOR_YELLOW()), "-font",
                                         font(9, true), "-anchor", "w", "-justify", "left"});
        note_label->pack({"-side", "left"});
    }

    size_label = tk::Widget::create(interp, "ttk::label", frame_.path(), "size",
                                    {"-style", "CardSub.TLabel", "-text", t("size_checking")});
    size_label.grid({"-row", 0, "-column", 3, "-sticky", "e", "-padx", tk::list({px(10), px(4)})});

    // The name's column takes the spare width, which keeps the size at the right edge.
    interp.call({"grid", "columnconfigure", frame_.path(), 2, "-weight", 1});

    // The whole row takes the focus, not its check button, and Space flips
    // the flag as a click on the box does. The ring's bars lie in the
    // margins around the box and the size.
    frame_.configure({"-takefocus", 1});
    // The closure holds its own copy of the check button's handle and no pointer to the row.
    bind_press_keys(
        frame_, [box = checkbox] { box.call("invoke"); }, PressKeys::space);
    add_focus_ring(frame_, FocusRingShape::edges);
}

// The frame goes first, so the check button has let go of its images before they are deleted.
CategoryRow::~CategoryRow() {
    frame_.destroy();
    for (const std::string& image : check_images_)
        checkbox.interp().try_call({"image", "delete", image});
}

void CategoryRow::set_status(const std::string& color, const std::string& size_text) {
    animate_dot(color);
    size_label.configure({"-text", size_text});
}

void CategoryRow::animate_dot(const std::string& target_color, int steps, int delay) {
    // Owned by the row's canvas: a rebuilt window cancels the remaining steps.
    fade_item_fill(canvas, dot, target_color, steps, delay);
}

} // namespace tidora
