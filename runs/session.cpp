/*
 * Builds a front's starting state in a fixed order: the catalogue first, since its default
 * selection is needed to read the settings, and the language last, since it comes from them.
 */
#include "runs/session.h"

#include "core/messages.h"
#include "core/settings_file.h"

namespace tidora {

Session open_session(bool admin) {
    Session session;
    session.admin = admin;
    session.categories = build_categories(admin ? Elevation::elevated : Elevation::standard);
    LoadedSettings loaded = load_settings_keeping_unusable();
    session.settings =
        read_settings(loaded.data, default_selection(session.categories), detect_system_language());
    session.unusable_settings_kept_as = std::move(loaded.kept_as);
    session.settings_left_alone = loaded.left_alone;
    set_language(session.settings.language);
    return session;
}

} // namespace tidora
