// The main window from the keyboard: Tab and Shift+Tab in reading order, the
// arrow keys between the rows and through the log, Space on a row, F5.
#include <string>
#include <vector>

#include "widgets/focus.h"
#include "window/main_window.h"

namespace tidora {
namespace {

// How the log pane scrolls for each key: a unit is a line, a page a view.
struct LogKey {
    const char* sequence;
    tk::Words view;
};

} // namespace

void MainWindow::wire_keyboard(const MainWindowContent& content) {
    const std::string& owner = widgets_.outer.path();
    std::vector<const CategoryRow*> rows;
    for (const Category& category : content.categories) {
        auto row = widgets_.category_rows.find(category.key);
        if (row == widgets_.category_rows.end())
            continue;
        rows.push_back(row->second.get());
        // A row that takes the focus, by Tab or an arrow key, is scrolled
        // into the list's view.
        row->second->widget().bind("<FocusIn>", [this, key = category.key](const tk::Args&) {
            scroll_row_into_view(key);
        });
    }

    // Reading order, top to bottom and left to right; the title bar's
    // buttons are left out, the window menu reaches what they do.
    std::vector<tk::Widget> order{widgets_.settings_button->widget(),
                                  widgets_.select_all_button->widget(),
                                  widgets_.select_none_button->widget()};
    for (const CategoryRow* row : rows)
        order.push_back(row->widget());
    order.push_back(widgets_.clean_button->widget());
    order.push_back(widgets_.rescan_button->widget());
    order.push_back(widgets_.log_text);
    set_focus_order(interp_, ".", std::move(order), owner);

    // Up and Down go from row to row, as in a list.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CategoryRow* row = rows[i];
        const CategoryRow* above = i > 0 ? rows[i - 1] : nullptr;
        const CategoryRow* below = i + 1 < rows.size() ? rows[i + 1] : nullptr;
        for (const auto& [sequence, next] :
             {std::pair{"<Up>", above}, std::pair{"<Down>", below}}) {
            row->widget().bind_and_break(sequence, [this, next = next](const tk::Args&) {
                show_focus_cues(interp_);
                if (next)
                    focus_from_keyboard(next->widget());
            });
        }
    }

    // The log takes the focus to be read: the keys scroll it, with no
    // cursor to walk through the lines first.
    const tk::Widget log = widgets_.log_text;
    log.configure({"-takefocus", 1});
    add_focus_ring(log, FocusRingShape::edges);
    const std::vector<LogKey> log_keys{
        {"<Up>", {"scroll", -1, "units"}},
        {"<Down>", {"scroll", 1, "units"}},
        {"<Prior>", {"scroll", -1, "pages"}},
        {"<Next>", {"scroll", 1, "pages"}},
        {"<Home>", {"moveto", 0}},
        {"<End>", {"moveto", 1}},
        {"<Control-Home>", {"moveto", 0}},
        {"<Control-End>", {"moveto", 1}},
    };
    for (const LogKey& key : log_keys) {
        log.bind_and_break(key.sequence, [this, log, view = key.view](const tk::Args&) {
            show_focus_cues(interp_);
            log.call("yview", view);
        });
    }

    // F5 is the refresh button's, refused as the button refuses.
    interp_.bind(
        ".", "<F5>",
        [this](const tk::Args&) {
            if (widgets_.rescan_button)
                widgets_.rescan_button->press();
        },
        {}, owner);
}

void MainWindow::unwire_keyboard() {
    // The root outlives this window: its bindings would call commands that
    // go with the layout.
    clear_focus_order(interp_, ".");
    interp_.try_call({"bind", ".", "<F5>", ""});
}

} // namespace tidora
