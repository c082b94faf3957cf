#include "widgets/focus.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "core/theme.h"
#include "widgets/round_button.h"

namespace tidora {
namespace {

// Set once a key has moved the focus; read by every ring.
constexpr const char* CUES_VARIABLE = "tidora_focus_cues";
// Sent to the focused widget when the cues start to show.
constexpr const char* CUES_EVENT = "<<FocusCues>>";
constexpr int RING_WIDTH = 2;

// The bind tag that keeps a widget's ring of each shape, bound once for the
// interpreter: the widget's own tag stays free for its other focus bindings
// (a row scrolls into view when it takes the focus).
const char* ring_tag(FocusRingShape shape) {
    return shape == FocusRingShape::pill ? "TidoraFocusPill" : "TidoraFocusEdges";
}

constexpr std::array<const char*, 4> EDGE_NAMES{"focus_top", "focus_bottom", "focus_left",
                                                "focus_right"};

void draw_pill(const tk::Widget& canvas, bool shown) {
    canvas.call("delete", {FOCUS_RING_TAG});
    if (!shown)
        return;
    // The size the button draws its pill for, not the size it was given by
    // its packing: a button stretched across a dialog keeps its pill at the
    // left.
    const double width = std::stod(canvas.cget("-width"));
    const double height = std::stod(canvas.cget("-height"));
    const int line = focus_ring_width(canvas.interp());
    // Tk draws every point at a whole pixel, rounding a half away from zero,
    // and a line covers the pixels whose centres lie within half its width
    // of its path: a path on whole pixels, this far inside each edge, keeps
    // the whole ring on the canvas and as thick below as above.
    const int near_inset = line / 2;
    const int far_inset = (line - 1) / 2 + 1;
    const std::vector<double> path = rounded_shape_points(near_inset, near_inset, width - far_inset,
                                                          height - far_inset, height / 2.0);
    canvas.call("create", {"polygon", path, "-smooth", 1, "-fill", "", "-outline",
                           focus_ring_colour(), "-width", line, "-tags", FOCUS_RING_TAG});
}

void draw_edges(const tk::Widget& widget, bool shown) {
    tk::Interp& interp = widget.interp();
    if (!shown) {
        for (const char* name : EDGE_NAMES)
            interp.try_call({"destroy", widget.path() + "." + name});
        return;
    }
    const int line = focus_ring_width(interp);
    // Where each bar is placed over the widget: top, bottom, left, right.
    const std::array<tk::Words, 4> places{
        tk::Words{"-x", 0, "-y", 0, "-relwidth", 1, "-height", line},
        tk::Words{"-x", 0, "-rely", 1, "-y", -line, "-relwidth", 1, "-height", line},
        tk::Words{"-x", 0, "-y", 0, "-relheight", 1, "-width", line},
        tk::Words{"-relx", 1, "-x", -line, "-y", 0, "-relheight", 1, "-width", line},
    };
    for (std::size_t i = 0; i < EDGE_NAMES.size(); ++i) {
        const std::string bar = widget.path() + "." + EDGE_NAMES[i];
        if (!interp.exists(bar))
            interp.call({"frame", bar, "-background", focus_ring_colour(), "-borderwidth", 0,
                         "-highlightthickness", 0, "-takefocus", 0});
        tk::Words words{"place", bar};
        words.insert(words.end(), places[i].begin(), places[i].end());
        interp.call(words);
        interp.call({"raise", bar});
    }
}

void ensure_ring_bindings(tk::Interp& interp, FocusRingShape shape) {
    const char* tag = ring_tag(shape);
    if (!interp.try_call({"bind", tag, "<FocusIn>"}).empty())
        return;
    // Bound for the interpreter's life: the commands hold nothing but it.
    for (const char* sequence : {"<FocusIn>", "<FocusOut>", CUES_EVENT}) {
        interp.bind(tag, sequence,
                    [&interp, shape](const tk::Args& args) {
                        if (!args.empty())
                            refresh_focus_ring(tk::Widget(interp, args[0]), shape);
                    },
                    {"%W"});
    }
}

bool can_take_focus(const tk::Widget& widget) {
    tk::Interp& interp = widget.interp();
    return widget.exists() && interp.try_call({"winfo", "viewable", widget.path()}) == "1" &&
           interp.try_call({widget.path(), "cget", "-takefocus"}) != "0";
}

void step_focus(tk::Interp& interp, const std::vector<tk::Widget>& order, bool forward) {
    const int count = static_cast<int>(order.size());
    if (count == 0)
        return;
    const std::string current = interp.try_call({"focus"});
    const auto found = std::find_if(order.begin(), order.end(), [&](const tk::Widget& widget) {
        return widget.path() == current;
    });
    const int at = found == order.end() ? -1 : static_cast<int>(found - order.begin());
    for (int step = 1; step <= count; ++step) {
        int index = 0;
        if (at < 0)
            index = forward ? step - 1 : count - step;
        else
            index = ((forward ? at + step : at - step) % count + count) % count;
        if (can_take_focus(order[index])) {
            focus_from_keyboard(order[index]);
            return;
        }
    }
}

} // namespace

std::string focus_ring_colour() {
    return COLOR_TEXT();
}

int focus_ring_width(const tk::Interp& interp) {
    return interp.px(RING_WIDTH);
}

bool focus_cues_shown(tk::Interp& interp) {
    return interp.try_call({"set", CUES_VARIABLE}) == "1";
}

void show_focus_cues(tk::Interp& interp) {
    if (focus_cues_shown(interp))
        return;
    interp.set_var(CUES_VARIABLE, 1);
    const std::string focused = interp.try_call({"focus"});
    if (!focused.empty())
        interp.try_call({"event", "generate", focused, CUES_EVENT});
}

void add_focus_ring(const tk::Widget& widget, FocusRingShape shape) {
    tk::Interp& interp = widget.interp();
    ensure_ring_bindings(interp, shape);
    std::vector<std::string> tags = interp.call_list({"bindtags", widget.path()});
    if (std::find(tags.begin(), tags.end(), ring_tag(shape)) == tags.end()) {
        // Right after the widget's own tag, before its class's.
        tags.insert(tags.begin() + std::min<std::size_t>(1, tags.size()), ring_tag(shape));
        interp.call({"bindtags", widget.path(), tk::Word(tags)});
    }
    refresh_focus_ring(widget, shape);
}

void refresh_focus_ring(const tk::Widget& widget, FocusRingShape shape) {
    if (!widget.exists())
        return;
    tk::Interp& interp = widget.interp();
    const bool shown = focus_cues_shown(interp) && interp.try_call({"focus"}) == widget.path();
    if (shape == FocusRingShape::pill)
        draw_pill(widget, shown);
    else
        draw_edges(widget, shown);
}

std::vector<tk::Widget> focus_ring_edges(const tk::Widget& widget) {
    std::vector<tk::Widget> edges;
    for (const char* name : EDGE_NAMES) {
        const std::string bar = widget.path() + "." + name;
        if (widget.interp().exists(bar))
            edges.emplace_back(widget.interp(), bar);
    }
    return edges;
}

void focus_from_keyboard(const tk::Widget& widget) {
    show_focus_cues(widget.interp());
    // Tk's own step of traversal: an entry tabbed into selects its text, so
    // that typing replaces it.
    widget.interp().call({"tk::TabToWindow", widget.path()});
}

void set_focus_order(tk::Interp& interp, const std::string& window, std::vector<tk::Widget> order,
                     const std::string& owner) {
    auto shared = std::make_shared<const std::vector<tk::Widget>>(std::move(order));
    const std::string& keeper = owner.empty() ? window : owner;
    auto next = [&interp, shared](const tk::Args&) { step_focus(interp, *shared, true); };
    auto previous = [&interp, shared](const tk::Args&) { step_focus(interp, *shared, false); };
    interp.bind_and_break(window, "<Tab>", next, {}, keeper);
    // Shift+Tab is a key of its own on X11 (ISO_Left_Tab), which Tk names
    // <<PrevWindow>> with Shift+Tab elsewhere.
    interp.bind_and_break(window, "<Shift-Tab>", previous, {}, keeper);
    interp.bind_and_break(window, "<<PrevWindow>>", previous, {}, keeper);
    // A text's class takes both keys for itself (Tab inserts, Shift+Tab does
    // nothing so that Tab cannot), and on Windows, where Shift+Tab is Tab
    // with Shift, the focus would stop at a text: its own tag steps first.
    for (const tk::Widget& widget : *shared) {
        if (interp.try_call({"winfo", "class", widget.path()}) != "Text")
            continue;
        widget.bind_and_break("<Tab>", next);
        widget.bind_and_break("<Shift-Tab>", previous);
    }
}

void clear_focus_order(tk::Interp& interp, const std::string& window) {
    for (const char* sequence : {"<Tab>", "<Shift-Tab>", "<<PrevWindow>>"})
        interp.try_call({"bind", window, sequence, ""});
}

void bind_press_keys(const tk::Widget& widget, std::function<void()> press, PressKeys keys) {
    // The press may destroy the widget (closing a dialog does).
    const tk::Callback run = tk::run_on_copy(std::move(press));
    widget.bind_and_break("<Key-space>", run);
    if (keys == PressKeys::space_and_enter) {
        widget.bind_and_break("<Return>", run);
        widget.bind_and_break("<KP_Enter>", run);
    }
    // More particular than the space above, and without a break: Alt+Space
    // goes on to the window's binding.
    widget.bind("<Alt-Key-space>", [](const tk::Args&) {});
}

} // namespace tidora
