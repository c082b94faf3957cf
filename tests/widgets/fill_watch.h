// Sees every change of a canvas item's fill as it is made, however many steps
// of a fade one pass of the event loop runs: on a slow system (Windows under
// wine) two 20 ms steps often fall due together, and a test that samples the
// fill between passes would miss one.
#pragma once

#include <functional>
#include <string>

#include "toolkit/tk.h"

namespace tidora {

class FillWatch {
public:
    FillWatch(tk::Interp& interp, std::string canvas, std::string item,
              std::function<void(const std::string& fill)> on_change)
        : interp_(interp), canvas_(std::move(canvas)), item_(std::move(item)),
          on_change_(std::move(on_change)) {
        last_ = fill();
        // Tcl runs the command after every call of the canvas's own command.
        command_ = interp_.make_command([this](const tk::Args&) { check(); });
        interp_.call({"trace", "add", "execution", canvas_, "leave", command_});
    }
    ~FillWatch() {
        interp_.try_call({"trace", "remove", "execution", canvas_, "leave", command_});
        interp_.delete_command(command_);
    }
    FillWatch(const FillWatch&) = delete;
    FillWatch& operator=(const FillWatch&) = delete;

private:
    std::string fill() { return interp_.try_call({canvas_, "itemcget", item_, "-fill"}); }
    void check() {
        if (reading_)
            return; // our own itemcget
        reading_ = true;
        std::string now = fill();
        reading_ = false;
        if (now == last_)
            return;
        last_ = now;
        on_change_(now);
    }

    tk::Interp& interp_;
    std::string canvas_, item_;
    std::function<void(const std::string&)> on_change_;
    std::string command_, last_;
    bool reading_ = false;
};

} // namespace tidora
