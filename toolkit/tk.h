// Our thin layer over the Tcl/Tk C API.
//
// Every Tk command is built as a list of words and run with Tcl_EvalObjv, so a
// path, a log line or a category name holding braces, brackets, "$" or quotes
// reaches the widget exactly as it is: no script is ever pasted together from
// data. C++ callbacks become Tcl commands whose lifetime can be tied to a
// widget; timers, variables and traces have small typed wrappers. A C++
// exception or a Tcl error escaping a callback goes to the failure hook and the
// event loop goes on.
//
// Texts on the C++ side are UTF-8, whatever they hold: emoji, NUL, or bytes
// that are no UTF-8 at all come back from Tcl exactly as they went in, and
// Tcl's own texts (a chooser's path, a widget's contents) arrive as UTF-8.
//
// Everything here runs on the interface thread only.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/stack_trace.h"

struct Tcl_Interp;
struct Tcl_Obj;

namespace tidora::tk {

// A Tcl command that failed; what() is the interpreter's result.
class TclError : public std::runtime_error {
public:
    TclError(const std::string& message, std::string error_info)
        : std::runtime_error(message), error_info_(std::move(error_info)) {}
    const std::string& error_info() const { return error_info_; }

private:
    std::string error_info_;
};

// One word of a Tcl command: a text, a number or a list of words.
class Word {
public:
    Word(const char* text);
    Word(std::string_view text);
    Word(const std::string& text);
    Word(int number);
    Word(long number);
    Word(long long number);
    Word(unsigned long number);
    Word(unsigned long long number);
    Word(double number);
    Word(const std::vector<double>& numbers);
    Word(const std::vector<std::string>& texts);
    Word(const Word& other);
    Word& operator=(const Word& other);
    ~Word();

    Tcl_Obj* obj() const { return obj_; }

private:
    explicit Word(Tcl_Obj* obj);
    friend Word list(std::initializer_list<Word> words);
    Tcl_Obj* obj_;
};

// A Tcl list made of `words`, passed as one word: list(10, 0) for "-padx {10 0}".
Word list(std::initializer_list<Word> words);

using Words = std::vector<Word>;
using Args = std::vector<std::string>;
using Callback = std::function<void(const Args& args)>;
using TimerCallback = std::function<void()>;

// A callback that runs a copy of `action`, so that the action may destroy
// what holds the callback (a dialog's button that closes the dialog) while
// it runs. An empty action does nothing.
Callback run_on_copy(std::function<void()> action);
using FailureHook = std::function<void(const FailureInfo& failure)>;

// A pending timer; cancelling a timer that has run or was cancelled does nothing.
struct TimerId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
};

// `design_pixels` on a screen `factor` times as dense as 96 DPI, rounded to
// the nearest whole pixel.
inline int scaled_pixels(double design_pixels, double factor) {
    return static_cast<int>(std::lround(design_pixels * factor));
}

class Interp {
public:
    // Creates an interpreter with Tk loaded; the root window "." exists.
    Interp();
    ~Interp();
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;

    Tcl_Interp* raw() const { return interp_; }

    // The interface is laid out in pixels of a 96-DPI screen; this factor
    // turns them into the screen's pixels (1.5 on a 144-DPI screen). px() is
    // the one conversion every size handed to Tk goes through, rounded to the
    // nearest pixel. 1 until set.
    void set_display_scale(double factor) { display_scale_ = factor; }
    double display_scale() const { return display_scale_; }
    int px(double design_pixels) const { return scaled_pixels(design_pixels, display_scale_); }

    // Runs one command given as words and returns its result as text.
    // Throws TclError when the command fails.
    std::string call(const Words& words);
    std::string call(std::initializer_list<Word> words) { return call(Words(words)); }

    // Like call, with the result read as a list of texts.
    std::vector<std::string> call_list(const Words& words);

    // Like call, returning an empty text instead of throwing on failure.
    std::string try_call(const Words& words) noexcept;

    // Registers `fn` as a new Tcl command and returns its name. With an owner
    // widget path the command is deleted when that widget is destroyed, so a
    // rebuilt window leaks neither commands nor closures.
    std::string make_command(Callback fn, const std::string& owner = {});
    void delete_command(const std::string& name);

    // Binds `sequence` on a widget path or bind tag to `fn`; `fields` are Tk's
    // % substitutions ("%W", "%X", "%D", ...) handed to `fn` as its arguments.
    // Replaces any earlier binding of the same sequence on that tag.
    void bind(const std::string& tag, std::string_view sequence, Callback fn,
              std::initializer_list<std::string_view> fields = {}, const std::string& owner = {});
    // Like bind, and the event then goes no further: the bind tags after
    // `tag` (the class's, the toplevel's, "all") do not see it, as after
    // Tk's `break`. A key the widget handles itself so never also reaches
    // the window's or the toolkit's binding of the same key.
    void bind_and_break(const std::string& tag, std::string_view sequence, Callback fn,
                        std::initializer_list<std::string_view> fields = {},
                        const std::string& owner = {});

    // Timers on the event loop. An owned timer is cancelled with its widget.
    TimerId after(int milliseconds, TimerCallback fn, const std::string& owner = {});
    TimerId after_idle(TimerCallback fn, const std::string& owner = {});
    void after_cancel(TimerId id);
    std::size_t pending_timers() const { return timers_.size(); }

    // Global Tcl variables.
    void set_var(const std::string& name, const Word& value);
    std::string get_var(const std::string& name) const;
    // Calls `fn` after every write of the variable, for the life of the
    // interpreter (or until the owner widget is destroyed).
    void trace_writes(const std::string& name, TimerCallback fn, const std::string& owner = {});
    // Ends every write trace on the variable.
    void untrace_writes(const std::string& name);

    // Where failures in callbacks go: C++ exceptions caught at the trampoline
    // and Tcl errors reported through the background-error handler.
    void set_failure_hook(FailureHook hook) { failure_hook_ = std::move(hook); }
    void report_failure(const FailureInfo& failure);

    // A fresh widget path below `parent` ("." for the root).
    std::string new_path(const std::string& parent, std::string_view hint);

    bool exists(const std::string& path);
    // A number Tk reports about the window at `path`: `winfo width .`,
    // `winfo reqheight .card.canvas`, ... Throws TclError when the query fails.
    int winfo(std::string_view query, const std::string& path = ".");
    void update();
    void update_idletasks();
    // Runs the event loop until every main window is gone.
    void run_event_loop();

private:
    struct Timer;
    struct Trace;
    static void on_timer(void* client_data);
    Timer* keep_timer(std::unique_ptr<Timer> timer);
    void run_guarded(const std::function<void()>& fn);
    void on_owner_destroyed(const std::string& path);
    void own(const std::string& owner, const std::string& command);

    Tcl_Interp* interp_ = nullptr;
    double display_scale_ = 1;
    FailureHook failure_hook_;
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, std::unique_ptr<Timer>> timers_;
    std::vector<std::unique_ptr<Trace>> traces_;
    // Widgets carrying the bind tag that reports their destruction.
    std::set<std::string> tagged_owners_;
    // Commands and timers that die with a widget, by widget path.
    std::map<std::string, std::vector<std::string>> owned_commands_;
    std::map<std::string, std::vector<std::uint64_t>> owned_timers_;
    std::map<std::string, std::vector<Trace*>> owned_traces_;

    friend struct CommandTrampoline;
    friend struct InterpAccess;
};

// A widget path with the interpreter it lives in, for short calls.
class Widget {
public:
    Widget() = default;
    Widget(Interp& interp, std::string path) : interp_(&interp), path_(std::move(path)) {}

    // Creates a widget of `type` ("canvas", "ttk::label", ...) below `parent`.
    static Widget create(Interp& interp, std::string_view type, const std::string& parent,
                         std::string_view hint, std::initializer_list<Word> options = {});

    const std::string& path() const { return path_; }
    Interp& interp() const { return *interp_; }
    explicit operator bool() const { return interp_ != nullptr; }

    // `path subcommand args...`
    std::string call(std::string_view subcommand, std::initializer_list<Word> args = {}) const;
    std::string call(std::string_view subcommand, const Words& args) const;
    void configure(std::initializer_list<Word> options) const;
    std::string cget(std::string_view option) const;
    void pack(std::initializer_list<Word> options = {}) const;
    void grid(std::initializer_list<Word> options = {}) const;
    void bind(std::string_view sequence, Callback fn,
              std::initializer_list<std::string_view> fields = {}) const;
    void bind_and_break(std::string_view sequence, Callback fn,
                        std::initializer_list<std::string_view> fields = {}) const;
    // A command owned by this widget.
    std::string command(Callback fn) const;
    TimerId after(int milliseconds, TimerCallback fn) const;
    bool exists() const;
    void destroy() const;

private:
    Interp* interp_ = nullptr;
    std::string path_;
};

} // namespace tidora::tk
