#include "cli/cli.h"

#include <nlohmann/json.hpp>

#include "cli/arguments.h"
#include "core/app_constants.h"
#include "core/messages.h"
#include "core/settings_file.h"
#include "core/settings_model.h"
#include "core/size_text.h"
#include "engine/categories.h"
#include "platform/platform.h"
#include "runs/runs.h"
#include "runs/shared_state.h"

namespace tidora::cli {

namespace {

using Json = nlohmann::ordered_json;

std::vector<std::string> keys_of(const std::vector<Category>& categories) {
    std::vector<std::string> keys;
    for (const Category& category : categories)
        keys.push_back(category.key);
    return keys;
}

std::vector<std::string> expanded(const std::vector<std::string>& paths) {
    std::vector<std::string> result;
    for (const std::string& path : paths)
        result.push_back(expand(path));
    return result;
}

// Column text padded to `width` code points, so that names with umlauts line up.
std::string padded(const std::string& text, std::size_t width) {
    std::size_t code_points = 0;
    for (unsigned char c : text)
        code_points += (c & 0xC0) != 0x80;
    return code_points >= width ? text + " " : text + std::string(width - code_points, ' ');
}

// What every command starts from: the catalogue of this process and the
// settings as the file has them, in their language.
struct Session {
    bool admin;
    std::vector<Category> categories;
    SettingsModel settings;
};

Session open_session(bool admin) {
    std::vector<Category> categories =
        build_categories(admin ? Elevation::elevated : Elevation::standard);
    SettingsModel settings =
        read_settings(load_settings(), keys_of(categories), detect_system_language());
    set_language(settings.language);
    return {admin, std::move(categories), std::move(settings)};
}

// The categories a command acts on: --only's in its order, --all's, or the
// saved selection.
std::vector<Category> chosen_categories(const Session& session, const Options& options) {
    std::vector<Category> chosen;
    if (!options.only.empty()) {
        for (const std::string& key : options.only)
            for (const Category& category : session.categories)
                if (category.key == key)
                    chosen.push_back(category);
        return chosen;
    }
    for (const Category& category : session.categories)
        if (options.all || session.settings.is_selected(category.key))
            chosen.push_back(category);
    return chosen;
}

// Measures the chosen categories as the window's status scan does.
int scan(const Session& session, const Options& options, const Console& console) {
    auto state = std::make_shared<SharedState>(chosen_categories(session, options), session.admin,
                                               session.settings);
    _scan_worker(state);
    Json categories = Json::array();
    std::string text;
    for (const Category& category : *state->categories.get()) {
        const std::uint64_t bytes = state->category_size(category.key).value_or(0);
        const Level level = _classify(*state->settings(), bytes);
        const bool needs_admin = category.admin && !session.admin;
        categories.push_back({{"key", category.key},
                              {"name", t(category.label_key)},
                              {"bytes", bytes},
                              {"size", human_readable_size(bytes)},
                              {"level", std::string(level_name(level))},
                              {"administrator_required", needs_admin}});
        text += padded(category.key, 18) + padded(t(category.label_key), 36) +
                padded(human_readable_size(bytes) + (needs_admin ? t("admin_required_suffix") : ""),
                       14) +
                std::string(level_name(level)) + "\n";
    }
    if (options.json)
        console.write_output(Json{{"command", "scan"}, {"categories", categories}}.dump(2) + "\n");
    else if (!options.quiet)
        console.write_output(text);
    return EXIT_DONE;
}

int list(const Session& session, const Options& options, const Console& console) {
    if (options.json) {
        Json categories = Json::array();
        for (const Category& category : session.categories)
            categories.push_back({{"key", category.key},
                                  {"name", t(category.label_key)},
                                  {"administrator", category.admin},
                                  {"folders", expanded(category.paths)}});
        console.write_output(Json{{"categories", categories}}.dump(2) + "\n");
        return EXIT_DONE;
    }
    if (options.quiet)
        return EXIT_DONE;
    std::string text;
    for (const Category& category : session.categories) {
        text += padded(category.key, 18) + t(category.label_key) + "\n";
        if (category.paths.empty())
            text += padded("", 18) + "(the recycle bin of every drive)\n";
        for (const std::string& path : category.paths)
            text += padded("", 18) + expand(path) + "\n";
    }
    console.write_output(text);
    return EXIT_DONE;
}

} // namespace

Console system_console() {
    return {
        [](std::string_view text) { platform::write_text(platform::StandardStream::output, text); },
        [](std::string_view text) { platform::write_text(platform::StandardStream::error, text); },
        platform::is_terminal(platform::StandardStream::error)};
}

int run(const std::vector<std::string>& arguments, const Console& console, bool administrator) {
    const auto parsed = parse_arguments(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        console.write_error(error->message + "\n");
        return EXIT_USAGE;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.command == Command::help) {
        console.write_output(help_text());
        return EXIT_DONE;
    }
    if (options.command == Command::version) {
        console.write_output("tidora-cli " + std::string(APP_VERSION) + "\n");
        return EXIT_DONE;
    }
    const Session session = open_session(administrator);
    if (const std::optional<UsageError> error = check_keys(options, keys_of(session.categories))) {
        console.write_error(error->message + "\n");
        return EXIT_USAGE;
    }
    switch (options.effective_command()) {
    case Command::list:
        return list(session, options, console);
    case Command::scan:
        return scan(session, options, console);
    default:
        console.write_error("tidora-cli: this command is not available yet\n");
        return EXIT_FAILED;
    }
}

} // namespace tidora::cli
