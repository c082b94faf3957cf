// The scheduled clean as a task of the Task Scheduler, through its COM
// interface (ITaskService): one task per user, once a day at a quiet hour,
// with the user's interactive token and no stored password. Setting it up
// through the interface, not through a schtasks command line, gives every
// setting its own call and the system's own message on a refusal.
//
// What wine can show of this (tests/platform/scheduler_test.cpp): its
// ITaskService creates folders, registers a task with a daily trigger, finds
// it again by name and deletes it; it keeps neither triggers nor actions in
// the task it stores, refuses weekly and monthly triggers, and runs no task.
#include "platform/scheduler.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>

#include <windows.h>

#include <lmcons.h>
#include <oleauto.h>
#include <taskschd.h>
#define SECURITY_WIN32
#include <security.h>

#include "platform/elevation.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/windows_text.h"

namespace tidora::platform {

using windows::narrow;
using windows::widen;

namespace {

// A COM interface pointer released at the end of its scope.
template <typename Interface> class Com {
public:
    Com() = default;
    ~Com() { reset(); }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;

    Interface** out() {
        reset();
        return &pointer_;
    }
    void** out_void() { return reinterpret_cast<void**>(out()); }
    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

private:
    void reset() {
        if (pointer_ != nullptr)
            pointer_->Release();
        pointer_ = nullptr;
    }

    Interface* pointer_ = nullptr;
};

// A BSTR freed at the end of its scope.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const std::wstring& text) : text_(SysAllocString(text.c_str())) {}
    explicit Bstr(const std::string& text) : Bstr(widen(text)) {}
    ~Bstr() { SysFreeString(text_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    operator BSTR() const { return text_; }
    BSTR* out() {
        SysFreeString(text_);
        text_ = nullptr;
        return &text_;
    }
    std::string utf8() const {
        return text_ == nullptr ? std::string() : narrow(std::wstring(text_, SysStringLen(text_)));
    }

private:
    BSTR text_ = nullptr;
};

VARIANT no_value() {
    VARIANT value;
    VariantInit(&value);
    return value;
}

VARIANT_BOOL variant_bool(bool value) {
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// COM for this thread while one request runs. A thread that already has
// another apartment (the window's) keeps it, and it serves as well.
class ComApartment {
public:
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT result_;
};

// The system's words for `result`: its own table, then the Task Scheduler's.
std::string result_text(HRESULT result) {
    wchar_t* buffer = nullptr;
    const auto format = [&](DWORD source, HMODULE module) {
        return FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | source | FORMAT_MESSAGE_IGNORE_INSERTS, module,
            static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    };
    DWORD length = format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr);
    if (length == 0)
        if (HMODULE module = GetModuleHandleW(L"taskschd.dll"))
            length = format(FORMAT_MESSAGE_FROM_HMODULE, module);
    std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    for (wchar_t& c : text)
        if (c == L'\r' || c == L'\n')
            c = L' ';
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return text.empty() ? std::string("error ") + code : narrow(text) + " (" + code + ")";
}

SchedulerResult refused(HRESULT result) {
    return {SchedulerOutcome::refused, result_text(result)};
}

bool is_missing(HRESULT result) {
    return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
           result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

HRESULT connect(Com<ITaskService>& service) {
    HRESULT result = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_ITaskService, service.out_void());
    if (FAILED(result))
        return result;
    return service->Connect(no_value(), no_value(), no_value(), no_value());
}

// "PT1H", "PT90M": the task's time limit as the schema writes a duration.
std::wstring duration_text(std::chrono::minutes limit) {
    const long minutes = static_cast<long>(limit.count());
    if (minutes % 60 == 0)
        return L"PT" + std::to_wstring(minutes / 60) + L"H";
    return L"PT" + std::to_wstring(minutes) + L"M";
}

std::chrono::minutes duration_minutes(const std::string& text) {
    long minutes = 0, number = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            number = number * 10 + (c - '0');
        } else {
            minutes += c == 'D' ? number * 24 * 60 : c == 'H' ? number * 60 : c == 'M' ? number : 0;
            number = 0;
        }
    }
    return std::chrono::minutes(minutes);
}

// The next `daily_start` ("03:00") in local time, as a trigger's start
// boundary: one in the past would make StartWhenAvailable start the task at
// once, as if a day had been missed.
std::wstring next_start(const std::string& daily_start) {
    const int hour = std::atoi(daily_start.c_str());
    const int minute = std::atoi(daily_start.c_str() + daily_start.find(':') + 1);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    if (local.tm_hour > hour || (local.tm_hour == hour && local.tm_min >= minute))
        ++local.tm_mday;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    const std::time_t start = std::mktime(&local);
    localtime_s(&local, &start);
    wchar_t text[32];
    std::wcsftime(text, 32, L"%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The action's arguments: each word as it is, quoted only where it must be.
std::string arguments_text(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        const bool plain =
            !argument.empty() && argument.find_first_of(" \t\"") == std::string::npos;
        text += (text.empty() ? "" : " ") + (plain ? argument : quote_windows_argument(argument));
    }
    return text;
}

#define TIDORA_CHECK(call)                                                                         \
    do {                                                                                           \
        const HRESULT checked = (call);                                                            \
        if (FAILED(checked))                                                                       \
            return checked;                                                                        \
    } while (false)

// A call the scheduler does not implement counts as done.
HRESULT unless_missing(HRESULT result) {
    return result == E_NOTIMPL ? S_OK : result;
}

HRESULT fill_definition(ITaskDefinition* definition, const TaskDefinition& task) {
    Com<IRegistrationInfo> info;
    TIDORA_CHECK(definition->get_RegistrationInfo(info.out()));
    TIDORA_CHECK(info->put_Author(Bstr(std::wstring(L"Tidora"))));

    Com<IPrincipal> principal;
    TIDORA_CHECK(definition->get_Principal(principal.out()));
    // A scheduler without these calls (wine's are stubs) registers the task
    // with its defaults: the registration below names the interactive token
    // anyway, and the run level is read back for what it is.
    if (!task.user.empty())
        TIDORA_CHECK(unless_missing(principal->put_UserId(Bstr(task.user))));
    TIDORA_CHECK(unless_missing(principal->put_RunLevel(
        task.highest_privileges ? TASK_RUNLEVEL_HIGHEST : TASK_RUNLEVEL_LUA)));
    TIDORA_CHECK(unless_missing(principal->put_LogonType(TASK_LOGON_INTERACTIVE_TOKEN)));

    Com<ITaskSettings> settings;
    TIDORA_CHECK(definition->get_Settings(settings.out()));
    TIDORA_CHECK(settings->put_Enabled(VARIANT_TRUE));
    TIDORA_CHECK(settings->put_StartWhenAvailable(variant_bool(task.start_when_available)));
    TIDORA_CHECK(
        settings->put_DisallowStartIfOnBatteries(variant_bool(task.disallow_start_on_batteries)));
    TIDORA_CHECK(settings->put_StopIfGoingOnBatteries(variant_bool(task.stop_on_batteries)));
    TIDORA_CHECK(settings->put_ExecutionTimeLimit(Bstr(duration_text(task.time_limit))));
    TIDORA_CHECK(settings->put_MultipleInstances(task.one_instance ? TASK_INSTANCES_IGNORE_NEW
                                                                   : TASK_INSTANCES_PARALLEL));
    TIDORA_CHECK(settings->put_WakeToRun(variant_bool(task.wake_to_run)));

    Com<ITriggerCollection> triggers;
    TIDORA_CHECK(definition->get_Triggers(triggers.out()));
    Com<ITrigger> trigger;
    TIDORA_CHECK(triggers->Create(TASK_TRIGGER_DAILY, trigger.out()));
    Com<IDailyTrigger> daily;
    TIDORA_CHECK(trigger->QueryInterface(IID_IDailyTrigger, daily.out_void()));
    TIDORA_CHECK(daily->put_DaysInterval(1));
    TIDORA_CHECK(daily->put_StartBoundary(Bstr(next_start(task.daily_start))));

    Com<IActionCollection> actions;
    TIDORA_CHECK(definition->get_Actions(actions.out()));
    Com<IAction> action;
    TIDORA_CHECK(actions->Create(TASK_ACTION_EXEC, action.out()));
    Com<IExecAction> exec;
    TIDORA_CHECK(action->QueryInterface(IID_IExecAction, exec.out_void()));
    // Quoted: a path with spaces would otherwise start "C:\Program".
    TIDORA_CHECK(exec->put_Path(Bstr("\"" + task.program + "\"")));
    TIDORA_CHECK(exec->put_Arguments(Bstr(arguments_text(task.arguments))));
    return S_OK;
}

bool is_true(VARIANT_BOOL value) {
    return value != VARIANT_FALSE;
}

// The definition of a registered task, as far as the system gives it back.
TaskDefinition read_definition(IRegisteredTask* registered, const std::string& folder,
                               const std::string& name) {
    TaskDefinition task;
    task.folder = folder;
    task.name = name;
    task.daily_start.clear();
    Com<ITaskDefinition> definition;
    if (FAILED(registered->get_Definition(definition.out())))
        return task;
    Com<IPrincipal> principal;
    if (SUCCEEDED(definition->get_Principal(principal.out()))) {
        Bstr user;
        if (SUCCEEDED(principal->get_UserId(user.out())))
            task.user = user.utf8();
        TASK_RUNLEVEL_TYPE level = TASK_RUNLEVEL_LUA;
        if (SUCCEEDED(principal->get_RunLevel(&level)))
            task.highest_privileges = level == TASK_RUNLEVEL_HIGHEST;
    }
    Com<ITaskSettings> settings;
    if (SUCCEEDED(definition->get_Settings(settings.out()))) {
        VARIANT_BOOL value = VARIANT_FALSE;
        if (SUCCEEDED(settings->get_StartWhenAvailable(&value)))
            task.start_when_available = is_true(value);
        if (SUCCEEDED(settings->get_DisallowStartIfOnBatteries(&value)))
            task.disallow_start_on_batteries = is_true(value);
        if (SUCCEEDED(settings->get_StopIfGoingOnBatteries(&value)))
            task.stop_on_batteries = is_true(value);
        if (SUCCEEDED(settings->get_WakeToRun(&value)))
            task.wake_to_run = is_true(value);
        Bstr limit;
        if (SUCCEEDED(settings->get_ExecutionTimeLimit(limit.out())))
            task.time_limit = duration_minutes(limit.utf8());
        TASK_INSTANCES_POLICY instances = TASK_INSTANCES_PARALLEL;
        if (SUCCEEDED(settings->get_MultipleInstances(&instances)))
            task.one_instance = instances == TASK_INSTANCES_IGNORE_NEW;
    }
    Com<ITriggerCollection> triggers;
    LONG count = 0;
    if (SUCCEEDED(definition->get_Triggers(triggers.out())) &&
        SUCCEEDED(triggers->get_Count(&count)))
        for (LONG index = 1; index <= count && task.daily_start.empty(); ++index) {
            Com<ITrigger> trigger;
            TASK_TRIGGER_TYPE2 type = TASK_TRIGGER_EVENT;
            Bstr start;
            if (SUCCEEDED(triggers->get_Item(index, trigger.out())) &&
                SUCCEEDED(trigger->get_Type(&type)) && type == TASK_TRIGGER_DAILY &&
                SUCCEEDED(trigger->get_StartBoundary(start.out())))
                task.daily_start = start.utf8().substr(11, 5); // "2026-12-18T03:00:00"
        }
    Com<IActionCollection> actions;
    Com<IAction> action;
    Com<IExecAction> exec;
    Bstr path, arguments;
    if (SUCCEEDED(definition->get_Actions(actions.out())) &&
        SUCCEEDED(actions->get_Count(&count)) && count > 0 &&
        SUCCEEDED(actions->get_Item(1, action.out())) &&
        SUCCEEDED(action->QueryInterface(IID_IExecAction, exec.out_void())) &&
        SUCCEEDED(exec->get_Path(path.out())) && SUCCEEDED(exec->get_Arguments(arguments.out()))) {
        std::string program = path.utf8();
        if (program.size() >= 2 && program.front() == '"' && program.back() == '"')
            program = program.substr(1, program.size() - 2);
        task.program = program;
        if (auto words = split_windows_command_line("x " + arguments.utf8());
            words && !words->empty())
            task.arguments.assign(words->begin() + 1, words->end());
    }
    return task;
}

// The folder below the root as CreateFolder and DeleteFolder name it.
std::wstring folder_below_root(const std::string& folder) {
    return widen(folder.substr(folder.find_first_not_of('\\')));
}

class TaskSchedulerService : public Scheduler {
public:
    SchedulerResult register_task(const TaskDefinition& task) override {
        ComApartment apartment;
        Com<ITaskService> service;
        HRESULT result = connect(service);
        if (FAILED(result))
            return refused(result);
        Com<ITaskFolder> root;
        result = service->GetFolder(Bstr(std::wstring(L"\\")), root.out());
        if (FAILED(result))
            return refused(result);
        // The task's own folder, made where missing; where a standard user
        // may not make it, the task goes into the root folder.
        Com<ITaskFolder> own_folder;
        ITaskFolder* folder = root.get();
        bool created = false;
        std::string folder_path = "\\";
        if (task.folder != "\\") {
            result = service->GetFolder(Bstr(task.folder), own_folder.out());
            if (FAILED(result)) {
                result = root->CreateFolder(Bstr(folder_below_root(task.folder)), no_value(),
                                            own_folder.out());
                created = SUCCEEDED(result);
            }
            if (SUCCEEDED(result)) {
                folder = own_folder.get();
                folder_path = task.folder;
            } else if (result != E_ACCESSDENIED) {
                return refused(result);
            }
        }
        Com<ITaskDefinition> definition;
        result = service->NewTask(0, definition.out());
        if (SUCCEEDED(result))
            result = fill_definition(definition.get(), task);
        Com<IRegisteredTask> registered;
        if (SUCCEEDED(result))
            result = folder->RegisterTaskDefinition(
                Bstr(task.name), definition.get(), TASK_CREATE_OR_UPDATE, no_value(), no_value(),
                TASK_LOGON_INTERACTIVE_TOKEN, no_value(), registered.out());
        if (FAILED(result)) {
            // Nothing half-done stays: the folder made for the task goes with it.
            if (created)
                root->DeleteFolder(Bstr(folder_below_root(task.folder)), 0);
            return refused(result);
        }
        // A task of the same name that an earlier registration left in the
        // other folder would run as well.
        if (folder_path != "\\")
            root->DeleteTask(Bstr(task.name), 0);
        else if (Com<ITaskFolder> other;
                 task.folder != "\\" &&
                 SUCCEEDED(service->GetFolder(Bstr(task.folder), other.out())))
            other->DeleteTask(Bstr(task.name), 0);
        return {};
    }

    SchedulerResult remove_task(const TaskDefinition& task) override {
        ComApartment apartment;
        Com<ITaskService> service;
        HRESULT result = connect(service);
        if (FAILED(result))
            return refused(result);
        for (const std::string& folder_path : folders(task)) {
            Com<ITaskFolder> folder;
            result = service->GetFolder(Bstr(folder_path), folder.out());
            if (SUCCEEDED(result))
                result = folder->DeleteTask(Bstr(task.name), 0);
            if (FAILED(result) && !is_missing(result))
                return refused(result);
        }
        // The folder goes when it is empty; another user's task keeps it.
        Com<ITaskFolder> root;
        if (task.folder != "\\" &&
            SUCCEEDED(service->GetFolder(Bstr(std::wstring(L"\\")), root.out())))
            root->DeleteFolder(Bstr(folder_below_root(task.folder)), 0);
        return {};
    }

    std::optional<TaskDefinition> registered(const TaskDefinition& task) override {
        ComApartment apartment;
        Com<ITaskService> service;
        if (FAILED(connect(service)))
            return std::nullopt;
        for (const std::string& folder_path : folders(task)) {
            Com<ITaskFolder> folder;
            Com<IRegisteredTask> found;
            if (SUCCEEDED(service->GetFolder(Bstr(folder_path), folder.out())) &&
                SUCCEEDED(folder->GetTask(Bstr(task.name), found.out())))
                return read_definition(found.get(), folder_path, task.name);
        }
        return std::nullopt;
    }

private:
    // The task's folder, then the root folder it falls back to.
    static std::vector<std::string> folders(const TaskDefinition& task) {
        if (task.folder == "\\")
            return {task.folder};
        return {task.folder, "\\"};
    }
};

// The account as the principal names it, with its domain ("PC\max").
std::string user_account() {
    ULONG length = 0;
    GetUserNameExW(NameSamCompatible, nullptr, &length);
    std::wstring account(length, L'\0');
    if (length == 0 || !GetUserNameExW(NameSamCompatible, account.data(), &length))
        return user_name();
    account.resize(length);
    return narrow(account);
}

} // namespace

std::unique_ptr<Scheduler> native_scheduler() {
    return std::make_unique<TaskSchedulerService>();
}

std::string user_name() {
    wchar_t name[UNLEN + 1];
    DWORD length = UNLEN + 1;
    if (!GetUserNameW(name, &length) || length == 0)
        return {};
    return narrow(std::wstring(name, length - 1));
}

TaskDefinition scheduled_clean_task(bool elevated) {
    return windows_clean_task(path_to_utf8(executable_folder()), user_name(), user_account(),
                              elevated);
}

} // namespace tidora::platform
