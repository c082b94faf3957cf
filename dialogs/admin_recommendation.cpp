#include "dialogs/admin_recommendation.h"

#include <memory>

#include "core/messages.h"
#include "core/text_flow.h"
#include "core/theme.h"
#include "dialogs/dialog_window.h"
#include "widgets/look.h"
#include "widgets/round_button.h"

namespace tidora {
namespace {

// Sizes are in pixels of a 96-DPI screen: each goes through Interp::px.
constexpr int POPUP_WIDTH = 380;
constexpr int POPUP_HEIGHT = 340;
// The notice has one button where the recommendation has two.
constexpr int NOTICE_HEIGHT = 296;
// The content's margin left and right; the message and the buttons fill the
// width between.
constexpr int CONTENT_PADDING_X = 22;
constexpr int BUTTON_WIDTH = POPUP_WIDTH - 2 * CONTENT_PADDING_X;

// Every way out of the recommendation: the window goes first, so that what
// follows (the restart) runs with the main window sensitive again.
void close_recommendation(tk::Interp& interp, const tk::Widget& window,
                          const std::function<void()>& then) {
    dialog_window::destroy(interp, window);
    if (then)
        then();
}

// What sets the recommendation and the notice apart; the rest of the window
// is the same.
struct PopupContent {
    std::string title, message;
    int height = POPUP_HEIGHT;
    // The restart, for the first button; the notice has none.
    std::function<void()> relaunch;
    std::string continue_text;
};

// The heading, a yellow dot beside the title, and the message below it.
void build_heading(tk::Interp& interp, const tk::Widget& content,
                   const PopupContent& content_texts) {
    const std::string card = COLOR_CARD();
    auto head = tk::Widget::create(interp, "frame", content.path(), "head", {"-bg", card});
    head.pack({"-fill", "x"});
    auto dot = tk::Widget::create(interp, "canvas", head.path(), "dot",
                                  {"-width", interp.px(14), "-height", interp.px(14), "-bg", card,
                                   "-highlightthickness", 0, "-bd", 0});
    dot.call("create", {"oval", interp.px(1), interp.px(1), interp.px(13), interp.px(13), "-fill",
                        COLOR_YELLOW(), "-outline", ""});
    dot.pack({"-side", "left", "-padx", tk::list({0, interp.px(8)})});
    auto title = tk::Widget::create(
        interp, "label", head.path(), "title",
        {"-text", content_texts.title, "-bg", card, "-fg", COLOR_TEXT(), "-font", font(12, true)});
    title.pack({"-side", "left", "-anchor", "w"});

    // The catalogue's line breaks were placed for one language and one font:
    // the label joins its lines and wraps them at the width it has, between
    // the content's scaled margins. Without a border or padding of its own,
    // and anchored left, the text uses all of that width from the margin on,
    // however long its longest line, in line with the buttons below.
    const int text_width = interp.px(POPUP_WIDTH) - 2 * interp.px(CONTENT_PADDING_X);
    auto message = tk::Widget::create(interp, "label", content.path(), "message",
                                      {"-text", flowing_text(content_texts.message), "-bg", card,
                                       "-fg", COLOR_SUBTEXT(), "-font", font(9)});
    message.configure({"-justify", "left", "-anchor", "w", "-wraplength", text_width, "-bd", 0,
                       "-padx", 0, "-highlightthickness", 0});
    message.pack({"-fill", "x", "-pady", tk::list({interp.px(12), interp.px(16)}), "-anchor", "w"});
}

// The buttons live as long as the window: their owner is released when the
// window is destroyed.
struct PopupButtons {
    std::unique_ptr<RoundButton> relaunch, go_on;
};

// "Relaunch as administrator" where the popup offers it, and the button that
// goes on as a standard user.
std::shared_ptr<PopupButtons> build_buttons(tk::Interp& interp, const tk::Widget& content,
                                            const tk::Widget& popup, PopupContent content_texts,
                                            const std::function<void()>& do_continue) {
    auto buttons =
        tk::Widget::create(interp, "frame", content.path(), "buttons", {"-bg", COLOR_CARD()});
    buttons.pack({"-fill", "x", "-side", "bottom"});

    auto kept = std::make_shared<PopupButtons>();

    if (content_texts.relaunch) {
        auto do_relaunch = [&interp, popup, relaunch = std::move(content_texts.relaunch)] {
            close_recommendation(interp, popup, relaunch);
        };
        RoundButtonStyle relaunch_style = dialog_window::button_style(
            BUTTON_WIDTH, 36, 10, COLOR_ACCENT(), COLOR_ACCENT_HOVER(), COLOR_TEXT());
        kept->relaunch = std::make_unique<RoundButton>(
            interp, buttons.path(), t("btn_relaunch_admin"), do_relaunch, relaunch_style);
        kept->relaunch->widget().pack({"-fill", "x", "-pady", tk::list({0, interp.px(8)})});
    }

    RoundButtonStyle continue_style = dialog_window::button_style(
        BUTTON_WIDTH, 32, 8, COLOR_SECONDARY_BG(), COLOR_SECONDARY_HOVER(), COLOR_SUBTEXT());
    kept->go_on = std::make_unique<RoundButton>(interp, buttons.path(), content_texts.continue_text,
                                                do_continue, continue_style);
    kept->go_on->widget().pack({"-fill", "x"});

    return kept;
}

// Escape goes on as "Not now" does; Enter presses the first button.
void bind_popup_keys(tk::Interp& interp, const tk::Widget& popup, const PopupButtons& buttons,
                     const std::function<void()>& do_continue) {
    RoundButton* first = buttons.relaunch ? buttons.relaunch.get() : buttons.go_on.get();
    std::vector<tk::Widget> order;
    for (const RoundButton* button : {buttons.relaunch.get(), buttons.go_on.get()}) {
        if (button)
            order.push_back(button->widget());
    }
    dialog_window::bind_keys(interp, popup, {do_continue, [first] { first->press(); }, order});
}

std::string show_admin_popup(tk::Interp& interp, PopupContent content_texts) {
    const std::string card = COLOR_CARD();
    const tk::Widget popup = dialog_window::create(interp, ".", content_texts.title);
    const std::string& path = popup.path();
    // Centred across the main window, at a third of its free height, from the
    // main window's position as the window manager reports it.
    dialog_window::centre_over(interp, popup, ".",
                               {.width = POPUP_WIDTH,
                                .height = content_texts.height,
                                .height_divisor = 3,
                                .corner = dialog_window::OwnerCorner::position});

    auto content = tk::Widget::create(
        interp, "frame", path, "content",
        {"-bg", card, "-padx", interp.px(CONTENT_PADDING_X), "-pady", interp.px(20)});
    content.pack({"-fill", "both", "-expand", 1});

    build_heading(interp, content, content_texts);

    auto do_continue = [&interp, popup] { close_recommendation(interp, popup, nullptr); };
    auto kept = build_buttons(interp, content, popup, std::move(content_texts), do_continue);

    interp.call({"wm", "protocol", path, "WM_DELETE_WINDOW",
                 popup.command([do_continue](const tk::Args&) { do_continue(); })});
    bind_popup_keys(interp, popup, *kept, do_continue);
    // The buttons go with the window.
    popup.bind("<Destroy>",
               [kept, path](const tk::Args& args) mutable {
                   if (!args.empty() && args[0] == path)
                       kept.reset();
               },
               {"%W"});

    // It comes up on its own, a moment after the start: another program the
    // user turned to keeps the focus.
    dialog_window::show(interp, popup, dialog_window::Focus::if_application_has_it);
    return path;
}

} // namespace

std::string show_admin_recommendation_popup(tk::Interp& interp, std::function<void()> relaunch) {
    return show_admin_popup(interp, {.title = t("admin_popup_title"),
                                     .message = t("admin_popup_msg"),
                                     .height = POPUP_HEIGHT,
                                     .relaunch = std::move(relaunch),
                                     .continue_text = t("btn_continue_no_admin")});
}

std::string show_admin_categories_skipped_notice(tk::Interp& interp) {
    return show_admin_popup(interp, {.title = t("admin_skipped_title"),
                                     .message = t("admin_skipped_msg"),
                                     .height = NOTICE_HEIGHT,
                                     .relaunch = nullptr,
                                     .continue_text = t("btn_admin_skipped_ok")});
}

} // namespace tidora
