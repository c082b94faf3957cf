// The main window's share-out of its height: the fixed parts keep their
// sizes, the log keeps a few lines, and the list of categories gives up
// height first and scrolls, so a small screen at a large scaling still shows
// every part and reaches every row.
#include <algorithm>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "window/main_window.h"

namespace tidora {
namespace {

int to_int(const std::string& text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A packer's -pady value: one distance for both edges, or the top's and the
// bottom's.
std::pair<int, int> vertical_padding(const std::string& pady) {
    std::vector<int> parts;
    std::size_t start = 0;
    while (start < pady.size()) {
        const std::size_t end = std::min(pady.find(' ', start), pady.size());
        if (end > start)
            parts.push_back(to_int(pady.substr(start, end - start)));
        start = end + 1;
    }
    if (parts.size() == 1)
        return {parts[0], parts[0]};
    if (parts.size() == 2)
        return {parts[0], parts[1]};
    return {0, 0};
}

} // namespace

int MainWindow::log_minimum_height() const {
    const std::string line =
        interp_.call({"font", "metrics", widgets_.log_text.cget("-font"), "-linespace"});
    return LOG_MINIMUM_LINES * to_int(line) + 2 * px(LOG_TEXT_PADDING) + 2 * px(LOG_MARGIN) +
           2 * widgets_.log_frame->content_inset();
}

int MainWindow::list_minimum_height() const {
    int row = 0;
    for (const auto& [key, category_row] : widgets_.category_rows)
        row = std::max(row, interp_.winfo("reqheight", category_row->widget().path()));
    // The row's own gap above and below it too, so it shows whole.
    return row + 2 * px(ROW_GAP) + 2 * px(LIST_MARGIN) + 2 * widgets_.detail_card->content_inset();
}

void MainWindow::wire_height_fit() {
    widgets_.outer.bind("<Configure>", [this](const tk::Args&) { fit_list_to_height(); });
    fit_list_to_height();
}

void MainWindow::fit_list_to_height() {
    if (!widgets_.outer || !widgets_.detail_card || !widgets_.log_frame || !widgets_.log_text)
        return;
    const std::string& outer = widgets_.outer.path();
    const std::string detail = widgets_.detail_card->widget().path();
    const std::string log = widgets_.log_frame->widget().path();
    // Before the first layout the frame has no height of its own yet: its
    // request stands for it.
    int height = interp_.winfo("height", outer);
    if (height <= 1)
        height = interp_.winfo("reqheight", outer);

    // The gaps between the parts as the layout has them, read once: later
    // calls may have narrowed them.
    if (normal_gaps_.empty()) {
        for (const std::string& part : interp_.call_list({"pack", "slaves", outer})) {
            if (part == detail || part == log)
                continue;
            const std::vector<std::string> info = interp_.call_list({"pack", "info", part});
            std::pair<int, int> gap{0, 0};
            for (std::size_t i = 0; i + 1 < info.size(); i += 2) {
                if (info[i] == "-pady")
                    gap = vertical_padding(info[i + 1]);
            }
            normal_gaps_.push_back({part, gap.first, gap.second});
        }
    }

    // What every other part asks for, with the frame's own padding.
    const std::vector<std::string> padding = interp_.call_list({outer, "cget", "-padding"});
    int taken = padding.size() == 4 ? to_int(padding[1]) + to_int(padding[3]) : 0;
    int gaps = 0;
    for (const PackedGap& gap : normal_gaps_) {
        taken += interp_.winfo("reqheight", gap.path);
        gaps += gap.top + gap.bottom;
    }

    const int log_minimum = log_minimum_height();
    const int list_minimum = list_minimum_height();
    // A window too short for the list's one row and the log's few lines at
    // the usual gaps narrows the gaps between the parts, as far as needed.
    const int shortfall = taken + gaps + list_minimum + log_minimum - height;
    const double gap_share =
        shortfall <= 0 || gaps == 0 ? 1.0 : std::max(0.0, 1.0 - double(shortfall) / gaps);
    int used_gaps = 0;
    for (const PackedGap& gap : normal_gaps_) {
        const int top = static_cast<int>(gap.top * gap_share);
        const int bottom = static_cast<int>(gap.bottom * gap_share);
        used_gaps += top + bottom;
        if (gap_share < 1 || gap.narrowed) {
            interp_.try_call({"pack", "configure", gap.path, "-pady", tk::list({top, bottom})});
        }
    }
    for (PackedGap& gap : normal_gaps_)
        gap.narrowed = gap_share < 1;

    const int list_height = std::clamp(height - taken - used_gaps - log_minimum, list_minimum,
                                       std::max(list_minimum, px(CATEGORY_LIST_HEIGHT)));
    if (interp_.winfo("reqheight", widgets_.detail_card->canvas.path()) != list_height)
        widgets_.detail_card->canvas.configure({"-height", list_height});
    // The log takes whatever height is left; asking for no more than its few
    // lines keeps the packer from squeezing it first.
    if (interp_.winfo("reqheight", widgets_.log_frame->canvas.path()) != log_minimum)
        widgets_.log_frame->canvas.configure({"-height", log_minimum});
}

void MainWindow::fit_labels() {
    for (const tk::Widget* label :
         {&widgets_.subtitle, &widgets_.lifetime_label, &widgets_.overall_title,
          &widgets_.overall_sub, &widgets_.status_label}) {
        widgets_.fitted_labels[label->path()] =
            std::make_unique<FittedLabel>(interp_, *label, label->cget("-text"));
    }
}

void MainWindow::show_fitted(const tk::Widget& label, const std::string& text) {
    auto fitted = widgets_.fitted_labels.find(label.path());
    if (fitted != widgets_.fitted_labels.end())
        fitted->second->set_text(text);
    else
        label.configure({"-text", text});
}

void MainWindow::scroll_row_into_view(const std::string& key) {
    auto row = widgets_.category_rows.find(key);
    if (row == widgets_.category_rows.end() || !widgets_.list_canvas)
        return;
    interp_.update_idletasks();
    const std::string& canvas = widgets_.list_canvas.path();
    const tk::Widget& row_widget = row->second->widget();
    const int total = interp_.winfo("reqheight", widgets_.detail_inner.path());
    if (total <= 0)
        return;
    // The row with its packing gap, so its edges are not left under the card's.
    const int gap = px(ROW_GAP);
    const int top = std::max(0, interp_.winfo("y", row_widget.path()) - gap);
    const int bottom = std::min(total, interp_.winfo("y", row_widget.path()) +
                                           interp_.winfo("reqheight", row_widget.path()) + gap);
    const int shown_top = static_cast<int>(std::stod(interp_.call({canvas, "canvasy", 0})));
    const int shown_height = interp_.winfo("height", canvas);
    int new_top = shown_top;
    if (top < shown_top)
        new_top = top;
    else if (bottom > shown_top + shown_height)
        new_top = bottom - shown_height;
    if (new_top != shown_top)
        interp_.call({canvas, "yview", "moveto", static_cast<double>(new_top) / total});
}

} // namespace tidora
