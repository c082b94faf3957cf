#include "toolkit/tk.h"

#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <mutex>

namespace tidora::tk {

#if TCL_MAJOR_VERSION < 9
using Tcl_Size = int;
#endif

namespace {

constexpr const char* OWNER_TAG = "TidoraOwned";
constexpr const char* OWNER_DESTROYED_COMMAND = "::tidora::owner_destroyed";
constexpr const char* BACKGROUND_ERROR_COMMAND = "::tidora::background_error";

Tcl_Obj* retained(Tcl_Obj* obj) {
    Tcl_IncrRefCount(obj);
    return obj;
}

// ------------------------------------------------------------------- text
//
// Tcl 8.6 keeps text in a form of its own that differs from UTF-8 in two
// ways: NUL is the two bytes C0 80, and, its characters being 16 bits wide,
// a character above U+FFFF is a pair of surrogates of three bytes each
// (ED A0 BD ED B8 80 for U+1F600). Tcl takes four-byte UTF-8 it is given,
// but the text it makes itself (a folder chooser's path, a widget's contents)
// is in its own form, which would never equal the same name read from the
// disk and which the settings file cannot hold. So every text crosses here:
// C++ holds UTF-8 only, Tcl its own form only.
//
// Bytes that are no UTF-8 (a Linux file name may hold any) must come back
// exactly as they went in, so each becomes the unpaired surrogate
// U+DC00 + byte, which cannot stand for anything else in valid text. Unpaired
// surrogates written in the three-byte form (WTF-8, as the platform layer
// gives Windows names that hold them) cross as themselves, except where that
// would make a pair or look like a byte so kept; those are kept as bytes.
// Every C++ text so comes back from Tcl unchanged, and every text of Tcl's
// own form comes back to Tcl unchanged; a Tcl text's unpaired surrogates
// reach C++ in the three-byte form, the kept bytes as the bytes.

// With 32-bit characters (Tcl 9) four-byte UTF-8 is Tcl's own form too.
constexpr bool TCL_SPLITS_WIDE_CHARACTERS = TCL_UTF_MAX <= 3;

constexpr unsigned char byte_at(std::string_view text, std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
}

constexpr bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

constexpr bool is_high_surrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool is_low_surrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The unpaired surrogates that stand for bytes that are no UTF-8.
constexpr bool is_kept_byte(char32_t unit) {
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

// The surrogate written as three bytes at text[i], or 0.
constexpr char32_t surrogate_at(std::string_view text, std::size_t i) {
    const unsigned char second = byte_at(text, i + 1);
    if (byte_at(text, i) != 0xED || second < 0xA0 || second > 0xBF ||
        !is_continuation(byte_at(text, i + 2)))
        return 0;
    return 0xD000 | static_cast<char32_t>((second & 0x3F) << 6) | (byte_at(text, i + 2) & 0x3F);
}

// The length of the well-formed UTF-8 sequence at text[i], surrogates being
// no UTF-8; 0 for a byte that starts none.
constexpr std::size_t utf8_length_at(std::string_view text, std::size_t i) {
    const unsigned char lead = byte_at(text, i);
    const unsigned char second = byte_at(text, i + 1);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return is_continuation(second) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const bool second_fits = lead == 0xE0   ? second >= 0xA0 && second <= 0xBF
                                 : lead == 0xED ? second >= 0x80 && second <= 0x9F
                                                : is_continuation(second);
        return second_fits && is_continuation(byte_at(text, i + 2)) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const bool second_fits = lead == 0xF0   ? second >= 0x90 && second <= 0xBF
                                 : lead == 0xF4 ? second >= 0x80 && second <= 0x8F
                                                : is_continuation(second);
        return second_fits && is_continuation(byte_at(text, i + 2)) &&
                       is_continuation(byte_at(text, i + 3))
                   ? 4
                   : 0;
    }
    return 0;
}

void append_three_bytes(std::string& out, char32_t unit) {
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
}

// Whether Tcl takes `text` as it is: UTF-8 up to U+FFFF without NUL or
// surrogates, as nearly every text is.
bool is_in_tcl_form(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0x01 && lead < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8_length_at(text, i);
        if (lead == 0 || length == 0 || (length == 4 && TCL_SPLITS_WIDE_CHARACTERS))
            return false;
        i += length;
    }
    return true;
}

std::string to_tcl_form(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2 + 2);
    // Where an unpaired high surrogate passed on as itself starts in `out`:
    // a low surrogate right after it would join it into another character.
    std::size_t lone_high = std::string::npos;
    auto append_low = [&](char32_t unit) {
        if (lone_high != std::string::npos) {
            const std::string high = out.substr(lone_high);
            out.resize(lone_high);
            for (unsigned char byte : high)
                append_three_bytes(out, 0xDC00 | byte);
        }
        append_three_bytes(out, unit);
        lone_high = std::string::npos;
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = utf8_length_at(text, i);
        const char32_t surrogate = surrogate_at(text, i);
        if (lead == 0) {
            out += "\xC0\x80";
            lone_high = std::string::npos;
            i += 1;
        } else if (length == 4 && TCL_SPLITS_WIDE_CHARACTERS) {
            const char32_t offset =
                ((lead & 0x07u) << 18 | (byte_at(text, i + 1) & 0x3Fu) << 12 |
                 (byte_at(text, i + 2) & 0x3Fu) << 6 | (byte_at(text, i + 3) & 0x3Fu)) -
                0x10000;
            append_three_bytes(out, 0xD800 | (offset >> 10));
            append_three_bytes(out, 0xDC00 | (offset & 0x3FF));
            lone_high = std::string::npos;
            i += 4;
        } else if (length > 0) {
            out.append(text.substr(i, length));
            lone_high = std::string::npos;
            i += length;
        } else if (is_high_surrogate(surrogate)) {
            lone_high = out.size();
            out.append(text.substr(i, 3));
            i += 3;
        } else if (is_low_surrogate(surrogate) && !is_kept_byte(surrogate)) {
            append_low(surrogate);
            i += 3;
        } else {
            append_low(0xDC00 | lead);
            i += 1;
        }
    }
    return out;
}

std::string from_tcl_form(std::string_view text) {
    // Only C0 (NUL) and ED (surrogates) start what differs from UTF-8.
    if (std::none_of(text.begin(), text.end(), [](char c) { return c == '\xC0' || c == '\xED'; }))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t unit = surrogate_at(text, i);
        const char32_t next = unit ? surrogate_at(text, i + 3) : 0;
        if (byte_at(text, i) == 0xC0 && byte_at(text, i + 1) == 0x80) {
            out += '\0';
            i += 2;
        } else if (is_high_surrogate(unit) && is_low_surrogate(next)) {
            const char32_t character = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
            out += static_cast<char>(0xF0 | (character >> 18));
            out += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (character & 0x3F));
            i += 6;
        } else if (is_kept_byte(unit)) {
            out += static_cast<char>(unit & 0xFF);
            i += 3;
        } else {
            // Everything else, unpaired surrogates included, is UTF-8 already.
            out += text[i];
            i += 1;
        }
    }
    return out;
}

Tcl_Obj* new_string(std::string_view text) {
    if (is_in_tcl_form(text))
        return Tcl_NewStringObj(text.data(), static_cast<Tcl_Size>(text.size()));
    const std::string converted = to_tcl_form(text);
    return Tcl_NewStringObj(converted.data(), static_cast<Tcl_Size>(converted.size()));
}

// For the C APIs that take a name as a C string.
std::string tcl_name(const std::string& name) {
    return is_in_tcl_form(name) ? name : to_tcl_form(name);
}

std::string obj_text(Tcl_Obj* obj) {
    Tcl_Size length = 0;
    const char* text = Tcl_GetStringFromObj(obj, &length);
    return from_tcl_form(std::string_view(text, static_cast<std::size_t>(length)));
}

std::string error_info(Tcl_Interp* interp) {
    Tcl_Obj* info = Tcl_GetVar2Ex(interp, "errorInfo", nullptr, TCL_GLOBAL_ONLY);
    return info ? obj_text(info) : std::string();
}

} // namespace

// ------------------------------------------------------------------- Word

Word::Word(Tcl_Obj* obj) : obj_(retained(obj)) {}
Word::Word(const char* text) : Word(new_string(text)) {}
Word::Word(std::string_view text) : Word(new_string(text)) {}
Word::Word(const std::string& text) : Word(new_string(text)) {}
Word::Word(int number) : Word(Tcl_NewWideIntObj(number)) {}
Word::Word(long number) : Word(Tcl_NewWideIntObj(number)) {}
Word::Word(long long number) : Word(Tcl_NewWideIntObj(number)) {}
Word::Word(unsigned long number) : Word(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(number))) {}
Word::Word(unsigned long long number) : Word(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(number))) {}
Word::Word(double number) : Word(Tcl_NewDoubleObj(number)) {}

Word::Word(const std::vector<double>& numbers) : Word(Tcl_NewListObj(0, nullptr)) {
    for (double number : numbers)
        Tcl_ListObjAppendElement(nullptr, obj_, Tcl_NewDoubleObj(number));
}

Word::Word(const std::vector<std::string>& texts) : Word(Tcl_NewListObj(0, nullptr)) {
    for (const std::string& text : texts)
        Tcl_ListObjAppendElement(nullptr, obj_, new_string(text));
}

Word::Word(const Word& other) : obj_(retained(other.obj_)) {}

Word& Word::operator=(const Word& other) {
    Tcl_Obj* old = obj_;
    obj_ = retained(other.obj_);
    Tcl_DecrRefCount(old);
    return *this;
}

Word::~Word() {
    Tcl_DecrRefCount(obj_);
}

Word list(std::initializer_list<Word> words) {
    Tcl_Obj* result = Tcl_NewListObj(0, nullptr);
    for (const Word& word : words)
        Tcl_ListObjAppendElement(nullptr, result, word.obj());
    return Word(result);
}

// ------------------------------------------------------------------- commands

// The closure of one registered command. Shared ownership lets a running
// callback finish even when it destroys its own widget, which deletes the
// command (and this holder) while the callback is still on the stack.
struct CommandTrampoline {
    Interp* interp;
    std::shared_ptr<Callback> callback;

    static int invoke(void* client_data, Tcl_Interp* /*raw*/, int objc, Tcl_Obj* const objv[]) {
        auto* self = static_cast<CommandTrampoline*>(client_data);
        Interp* interp = self->interp;
        std::shared_ptr<Callback> keep = self->callback;
        Args args;
        args.reserve(static_cast<std::size_t>(objc > 0 ? objc - 1 : 0));
        for (int i = 1; i < objc; ++i)
            args.push_back(obj_text(objv[i]));
        interp->run_guarded([&] { (*keep)(args); });
        Tcl_ResetResult(interp->raw());
        return TCL_OK;
    }

    static void release(void* client_data) { delete static_cast<CommandTrampoline*>(client_data); }
};

struct Interp::Timer {
    Interp* interp;
    std::uint64_t id;
    TimerCallback fn;
    bool idle;
    Tcl_TimerToken token = nullptr;
    std::string owner;
};

struct Interp::Trace {
    Interp* interp;
    std::string name; // in Tcl's form
    std::shared_ptr<TimerCallback> fn;
    bool active = true;

    static char* on_write(void* client_data, Tcl_Interp* /*raw*/, const char* /*name1*/,
                          const char* /*name2*/, int /*flags*/) {
        auto* self = static_cast<Trace*>(client_data);
        if (!self->active)
            return nullptr;
        std::shared_ptr<TimerCallback> keep = self->fn;
        self->interp->run_guarded([&] { (*keep)(); });
        return nullptr;
    }
};

// Small adapters so the raw Tcl commands can reach private members.
struct InterpAccess {
    static int owner_destroyed(void* client_data, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
        if (objc == 2)
            static_cast<Interp*>(client_data)->on_owner_destroyed(obj_text(objv[1]));
        return TCL_OK;
    }
    static int background_error(void* client_data, Tcl_Interp* raw, int objc,
                                Tcl_Obj* const objv[]) {
        FailureInfo failure;
        failure.kind = "TclError";
        if (objc >= 2)
            failure.message = obj_text(objv[1]);
        if (objc >= 3) {
            Tcl_Obj* key = retained(new_string("-errorinfo"));
            Tcl_Obj* value = nullptr;
            if (Tcl_DictObjGet(raw, objv[2], key, &value) == TCL_OK && value)
                failure.trace = obj_text(value);
            Tcl_DecrRefCount(key);
        }
        static_cast<Interp*>(client_data)->report_failure(failure);
        Tcl_ResetResult(raw);
        return TCL_OK;
    }
};

// ------------------------------------------------------------------- Interp

Interp::Interp() {
    static std::once_flag tcl_initialised;
    // Sets up Tcl's encodings (UTF-8 system encoding) once per process.
    std::call_once(tcl_initialised, [] { Tcl_FindExecutable(nullptr); });

    interp_ = Tcl_CreateInterp();
    if (Tcl_Init(interp_) != TCL_OK || Tk_Init(interp_) != TCL_OK) {
        std::string message = obj_text(Tcl_GetObjResult(interp_));
        Tcl_DeleteInterp(interp_);
        interp_ = nullptr;
        throw TclError("cannot start Tk: " + message, {});
    }
    Tcl_CreateObjCommand(interp_, OWNER_DESTROYED_COMMAND, &InterpAccess::owner_destroyed, this,
                         nullptr);
    Tcl_CreateObjCommand(interp_, BACKGROUND_ERROR_COMMAND, &InterpAccess::background_error, this,
                         nullptr);
    call({"interp", "bgerror", "", BACKGROUND_ERROR_COMMAND});
    call({"bind", OWNER_TAG, "<Destroy>", list({OWNER_DESTROYED_COMMAND, "%W"})});
}

Interp::~Interp() {
    for (auto& [id, timer] : timers_) {
        if (timer->idle)
            Tcl_CancelIdleCall(&Interp::on_timer, timer.get());
        else
            Tcl_DeleteTimerHandler(timer->token);
    }
    timers_.clear();
    if (!interp_)
        return;
    for (auto& trace : traces_) {
        trace->active = false;
        Tcl_UntraceVar2(interp_, trace->name.c_str(), nullptr, TCL_TRACE_WRITES | TCL_GLOBAL_ONLY,
                        &Trace::on_write, trace.get());
    }
    // Destroying "." runs the <Destroy> bindings, which release owned commands.
    if (exists("."))
        try_call({"destroy", "."});
    Tcl_DeleteInterp(interp_);
    interp_ = nullptr;
}

namespace {

// Runs one command given as words; its result, which the caller releases.
Tcl_Obj* evaluate(Tcl_Interp* interp, const Words& words) {
    std::vector<Tcl_Obj*> objv;
    objv.reserve(words.size());
    for (const Word& word : words)
        objv.push_back(word.obj());
    int code = Tcl_EvalObjv(interp, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
    if (code != TCL_OK)
        throw TclError(obj_text(Tcl_GetObjResult(interp)), error_info(interp));
    return retained(Tcl_GetObjResult(interp));
}

} // namespace

std::string Interp::call(const Words& words) {
    Tcl_Obj* obj = evaluate(interp_, words);
    std::string result = obj_text(obj);
    Tcl_DecrRefCount(obj);
    return result;
}

std::vector<std::string> Interp::call_list(const Words& words) {
    Tcl_Obj* obj = evaluate(interp_, words);
    Tcl_Size count = 0;
    Tcl_Obj** elements = nullptr;
    std::vector<std::string> result;
    if (Tcl_ListObjGetElements(interp_, obj, &count, &elements) == TCL_OK) {
        for (Tcl_Size i = 0; i < count; ++i)
            result.push_back(obj_text(elements[i]));
    }
    Tcl_DecrRefCount(obj);
    return result;
}

std::string Interp::try_call(const Words& words) noexcept {
    try {
        return call(words);
    } catch (...) {
        return {};
    }
}

void Interp::run_guarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (...) {
        report_failure(describe_exception(std::current_exception()));
    }
}

void Interp::report_failure(const FailureInfo& failure) {
    if (failure_hook_) {
        try {
            failure_hook_(failure);
        } catch (...) {
            // A failing hook must not take the event loop down with it.
        }
    }
}

void Interp::own(const std::string& owner, const std::string& command) {
    // The owner's bind tag is added once; that call fails for a widget that
    // does not exist, before anything is recorded for it.
    if (!tagged_owners_.contains(owner)) {
        std::vector<std::string> tags = call_list({"bindtags", owner});
        if (std::find(tags.begin(), tags.end(), OWNER_TAG) == tags.end()) {
            tags.emplace_back(OWNER_TAG);
            call({"bindtags", owner, Word(tags)});
        }
        tagged_owners_.insert(owner);
    }
    if (!command.empty())
        owned_commands_[owner].push_back(command);
}

std::string Interp::make_command(Callback fn, const std::string& owner) {
    std::string name = "::tidora::cb" + std::to_string(next_id_++);
    if (!owner.empty())
        own(owner, name);
    auto* trampoline = new CommandTrampoline{this, std::make_shared<Callback>(std::move(fn))};
    Tcl_CreateObjCommand(interp_, name.c_str(), &CommandTrampoline::invoke, trampoline,
                         &CommandTrampoline::release);
    return name;
}

void Interp::delete_command(const std::string& name) {
    Tcl_DeleteCommand(interp_, tcl_name(name).c_str());
}

void Interp::bind(const std::string& tag, std::string_view sequence, Callback fn,
                  std::initializer_list<std::string_view> fields, const std::string& owner) {
    std::string command = make_command(std::move(fn), owner);
    // The script is a list of our own command name and Tk's % fields, which Tk
    // substitutes as properly quoted list elements.
    std::vector<std::string> script{command};
    for (std::string_view field : fields)
        script.emplace_back(field);
    call({"bind", tag, sequence, Word(script)});
}

void Interp::bind_and_break(const std::string& tag, std::string_view sequence, Callback fn,
                            std::initializer_list<std::string_view> fields,
                            const std::string& owner) {
    std::string command = make_command(std::move(fn), owner);
    std::vector<std::string> words{command};
    for (std::string_view field : fields)
        words.emplace_back(field);
    // The command's list as Tcl writes it, then a second command: only our
    // own command name and Tk's % fields are in it, never a text of data.
    const Word call_words(words);
    std::string script = Tcl_GetString(call_words.obj());
    script += "\nbreak";
    call({"bind", tag, sequence, script});
}

Callback run_on_copy(std::function<void()> action) {
    return [action = std::move(action)](const Args&) {
        if (!action)
            return;
        std::function<void()> copy = action;
        copy();
    };
}

void Interp::on_owner_destroyed(const std::string& path) {
    tagged_owners_.erase(path);
    if (auto it = owned_commands_.find(path); it != owned_commands_.end()) {
        std::vector<std::string> commands = std::move(it->second);
        owned_commands_.erase(it);
        for (const std::string& command : commands)
            Tcl_DeleteCommand(interp_, command.c_str());
    }
    if (auto it = owned_timers_.find(path); it != owned_timers_.end()) {
        std::vector<std::uint64_t> ids = std::move(it->second);
        owned_timers_.erase(it);
        for (std::uint64_t id : ids)
            after_cancel(TimerId{id});
    }
    if (auto it = owned_traces_.find(path); it != owned_traces_.end()) {
        for (Trace* trace : it->second) {
            trace->active = false;
            Tcl_UntraceVar2(interp_, trace->name.c_str(), nullptr,
                            TCL_TRACE_WRITES | TCL_GLOBAL_ONLY, &Trace::on_write, trace);
        }
        owned_traces_.erase(it);
    }
}

// ------------------------------------------------------------------- timers

void Interp::on_timer(void* client_data) {
    auto* timer = static_cast<Timer*>(client_data);
    Interp* self = timer->interp;
    auto it = self->timers_.find(timer->id);
    if (it == self->timers_.end())
        return;
    std::unique_ptr<Timer> fired = std::move(it->second);
    self->timers_.erase(it);
    if (!fired->owner.empty()) {
        if (auto owned = self->owned_timers_.find(fired->owner);
            owned != self->owned_timers_.end()) {
            std::erase(owned->second, fired->id);
        }
    }
    self->run_guarded(fired->fn);
}

TimerId Interp::after(int milliseconds, TimerCallback fn, const std::string& owner) {
    Timer* timer = keep_timer(
        std::make_unique<Timer>(Timer{this, next_id_++, std::move(fn), false, nullptr, owner}));
    timer->token = Tcl_CreateTimerHandler(std::max(0, milliseconds), &Interp::on_timer, timer);
    return TimerId{timer->id};
}

TimerId Interp::after_idle(TimerCallback fn, const std::string& owner) {
    Timer* timer = keep_timer(
        std::make_unique<Timer>(Timer{this, next_id_++, std::move(fn), true, nullptr, owner}));
    Tcl_DoWhenIdle(&Interp::on_timer, timer);
    return TimerId{timer->id};
}

// Records a timer before Tcl learns of it, so a failure to tie it to its owner
// leaves nothing behind that could fire.
Interp::Timer* Interp::keep_timer(std::unique_ptr<Timer> timer) {
    if (!timer->owner.empty())
        own(timer->owner, {});
    Timer* kept = timer.get();
    if (!kept->owner.empty())
        owned_timers_[kept->owner].push_back(kept->id);
    timers_.emplace(kept->id, std::move(timer));
    return kept;
}

void Interp::after_cancel(TimerId id) {
    auto it = timers_.find(id.value);
    if (it == timers_.end())
        return;
    Timer* timer = it->second.get();
    if (timer->idle)
        Tcl_CancelIdleCall(&Interp::on_timer, timer);
    else
        Tcl_DeleteTimerHandler(timer->token);
    timers_.erase(it);
}

// ------------------------------------------------------------------- variables

void Interp::set_var(const std::string& name, const Word& value) {
    if (!Tcl_SetVar2Ex(interp_, tcl_name(name).c_str(), nullptr, value.obj(),
                       TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG)) {
        throw TclError(obj_text(Tcl_GetObjResult(interp_)), error_info(interp_));
    }
}

std::string Interp::get_var(const std::string& name) const {
    Tcl_Obj* value = Tcl_GetVar2Ex(interp_, tcl_name(name).c_str(), nullptr, TCL_GLOBAL_ONLY);
    return value ? obj_text(value) : std::string();
}

void Interp::trace_writes(const std::string& name, TimerCallback fn, const std::string& owner) {
    auto trace = std::make_unique<Trace>(
        Trace{this, tcl_name(name), std::make_shared<TimerCallback>(std::move(fn))});
    Tcl_TraceVar2(interp_, trace->name.c_str(), nullptr, TCL_TRACE_WRITES | TCL_GLOBAL_ONLY,
                  &Trace::on_write, trace.get());
    if (!owner.empty()) {
        own(owner, {});
        owned_traces_[owner].push_back(trace.get());
    }
    traces_.push_back(std::move(trace));
}

void Interp::untrace_writes(const std::string& name) {
    const std::string traced = tcl_name(name);
    for (auto& trace : traces_) {
        if (trace->name != traced || !trace->active)
            continue;
        trace->active = false;
        Tcl_UntraceVar2(interp_, traced.c_str(), nullptr, TCL_TRACE_WRITES | TCL_GLOBAL_ONLY,
                        &Trace::on_write, trace.get());
    }
}

// ------------------------------------------------------------------- misc

std::string Interp::new_path(const std::string& parent, std::string_view hint) {
    std::string base = parent == "." ? std::string() : parent;
    return base + "." + std::string(hint) + std::to_string(next_id_++);
}

bool Interp::exists(const std::string& path) {
    return try_call({"winfo", "exists", path}) == "1";
}

int Interp::winfo(std::string_view query, const std::string& path) {
    return std::stoi(call({"winfo", query, path}));
}

void Interp::update() {
    call({"update"});
}

void Interp::update_idletasks() {
    call({"update", "idletasks"});
}

void Interp::run_event_loop() {
    while (Tk_GetNumMainWindows() > 0)
        Tcl_DoOneEvent(0);
}

// ------------------------------------------------------------------- Widget

Widget Widget::create(Interp& interp, std::string_view type, const std::string& parent,
                      std::string_view hint, std::initializer_list<Word> options) {
    std::string path = interp.new_path(parent, hint);
    Words words{Word(type), Word(path)};
    words.insert(words.end(), options.begin(), options.end());
    interp.call(words);
    return Widget(interp, path);
}

std::string Widget::call(std::string_view subcommand, std::initializer_list<Word> args) const {
    return call(subcommand, Words(args));
}

std::string Widget::call(std::string_view subcommand, const Words& args) const {
    Words words{Word(path_), Word(subcommand)};
    words.insert(words.end(), args.begin(), args.end());
    return interp_->call(words);
}

void Widget::configure(std::initializer_list<Word> options) const {
    call("configure", options);
}

std::string Widget::cget(std::string_view option) const {
    return call("cget", {option});
}

void Widget::pack(std::initializer_list<Word> options) const {
    Words words{"pack", Word(path_)};
    words.insert(words.end(), options.begin(), options.end());
    interp_->call(words);
}

void Widget::grid(std::initializer_list<Word> options) const {
    Words words{"grid", Word(path_)};
    words.insert(words.end(), options.begin(), options.end());
    interp_->call(words);
}

void Widget::bind(std::string_view sequence, Callback fn,
                  std::initializer_list<std::string_view> fields) const {
    interp_->bind(path_, sequence, std::move(fn), fields, path_);
}

void Widget::bind_and_break(std::string_view sequence, Callback fn,
                            std::initializer_list<std::string_view> fields) const {
    interp_->bind_and_break(path_, sequence, std::move(fn), fields, path_);
}

std::string Widget::command(Callback fn) const {
    return interp_->make_command(std::move(fn), path_);
}

TimerId Widget::after(int milliseconds, TimerCallback fn) const {
    return interp_->after(milliseconds, std::move(fn), path_);
}

bool Widget::exists() const {
    return interp_ && interp_->exists(path_);
}

void Widget::destroy() const {
    interp_->try_call({"destroy", path_});
}

} // namespace tidora::tk
