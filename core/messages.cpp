/*
 * Holds the program's user-visible texts in German and English and turns a key into the finished
 * text for the current language. A lookup in t reads the shared table index, searches that table,
 * falls back to the first table and then to the key itself, and finally puts the caller's values
 * into the {name} places. set_language changes that index; until it is called, the fallback
 * language applies. Detecting the system's language is separate: detect_system_language returns a
 * code, and the caller has to hand it to set_language for it to take effect. The tables are
 * compile-time constants, so the atomic index is the one piece of state that threads share here.
 */
#include "core/messages.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <optional>

#include "core/visible_text.h"
#include "platform/environment.h"

namespace tidora {
namespace {

// clang-format off
constexpr MessageEntry GERMAN[] = {
    {"app_title", "Tidora"},
    {"subtitle", "Windows 10 / 11 · {mode}"},
    {"mode_admin", "Administratormodus"},
    {"mode_standard", "Standardmodus"},
    {"lifetime_none", "Noch keine Reinigung durchgeführt."},
    {"lifetime_known", "Lebenszeit: {size} freigegeben · Zuletzt gereinigt: {when}"},
    {"lifetime_unknown", "unbekannt"},
    {"overall_checking", "Status wird ermittelt ..."},
    {"overall_green", "System ist sauber"},
    {"overall_yellow", "Etwas Aufräumbedarf"},
    {"overall_red", "Aufräumen empfohlen"},
    {"overall_sub", "Insgesamt ca. {size} möglicherweise unnötige Daten gefunden."},
    {"overall_sub_after_clean", "Zuletzt gereinigt: {when} · {size} freigegeben"},
    {"details_label", "Details"},
    {"select_all", "Alles auswählen"},
    {"select_none", "Alles abwählen"},
    {"cat_user_temp", "Temporäre Dateien (Benutzer)"},
    {"cat_win_temp", "Temporäre Dateien (System)"},
    {"cat_prefetch", "Prefetch-Dateien"},
    {"cat_recycle_bin", "Papierkorb"},
    {"cat_thumbnails", "Miniaturansichten-Cache"},
    {"cat_wer", "Windows-Fehlerberichte"},
    {"cat_crashdumps", "Absturzberichte (Crash-Dumps)"},
    {"cat_iecache", "Browser-/INet-Cache"},
    {"cat_win_update", "Windows-Update-Reste"},
    {"cat_app_caches", "Anwendungs-Caches (Discord u.a.)"},
    {"cat_shader_cache", "DirectX-Shader-Cache"},
    {"note_shader_rebuild", "Neuaufbau nötig"},
    {"btn_clean", "Jetzt reinigen"},
    {"btn_rescan", "Aktualisieren"},
    {"size_checking", "wird geprüft ..."},
    {"admin_required_suffix", "  (Admin)"},
    {"status_ready", "Bereit."},
    {"log_title", "Protokoll"},
    {"log_started_admin", "Programm gestartet. (Administrator)"},
    {"log_started_std", "Programm gestartet. (Standardbenutzer)"},
    {"status_checking", "Systemstatus wird geprüft ..."},
    {"status_updated", "Erfolgreich aktualisiert."},
    {"msg_no_category_selected", "Keine Kategorie ausgewählt – bitte mindestens eine Checkbox aktivieren."},
    {"log_clean_started", "Reinigung gestartet ..."},
    {"log_clean_busy", "Eine andere Reinigung läuft bereits (in einem anderen Fenster oder über tidora-cli); es wurde nichts gestartet."},
    {"log_skipped_unselected", "{label}: übersprungen (nicht ausgewählt)"},
    {"log_skipped_admin", "{label}: übersprungen (Administratorrechte erforderlich)"},
    {"status_cleaning_cat", "Reinige: {label} ..."},
    {"log_cleaning_cat", "{label} wird gereinigt ..."},
    {"log_shader_note", "  Hinweis: Spiele müssen den Shader-Cache danach neu erstellen – beim nächsten Start bzw. beim ersten Laden neuer Szenen kann es kurzzeitig zu Ruckeln/Nachladen kommen, bis der Cache wieder aufgebaut ist."},
    {"log_recycle_done", "  Papierkorb geleert (~{size})"},
    {"log_cleaned_files", "  {count} Datei(en) gelöscht, {size} freigegeben"},
    {"log_skipped_in_use", ", {count} übersprungen (in Verwendung)"},
    {"log_excluded_suffix", ", {count} ausgeschlossen"},
    {"log_kept_recent_suffix", ", {count} als neu behalten"},
    {"log_kept_special_suffix", ", {count} belassen (Sockets, FIFOs, Geräte)"},
    {"log_refused_protected", "  Abgelehnt: {path} ist oder enthält den geschützten Ordner {place}; dort wird nichts gelöscht."},
    {"log_refused_redirected", "  Abgelehnt: {path} führt über eine Verknüpfung oder einen Junction-Punkt nach {target}; dort wird nichts gelöscht."},
    {"log_refused_unverifiable", "  Abgelehnt: wohin {path} wirklich führt, lässt sich nicht prüfen; dort wird nichts gelöscht."},
    {"log_refused_spelling", "  Abgelehnt: {path} ist kein vollständiger, einfacher Ordnerpfad; dort wird nichts gelöscht."},
    {"log_refused_network", "  Abgelehnt: {path} ist ein Netzwerkordner, den ein Lauf als Administrator nicht bereinigt; dort wird nichts gelöscht."},
    {"log_other_file_system", "  Übersprungen: {path} liegt auf einem anderen Dateisystem; dort wird nichts gemessen oder gelöscht."},
    {"log_other_mount", "  Übersprungen: {path} ist ein eingehängter Ordner; dort wird nichts gemessen oder gelöscht."},
    {"log_moved_out", "  Angehalten in {path}: Der Ordner liegt nicht mehr nachweislich im bereinigten Ordner (verschoben?); dort wird nichts mehr gelöscht."},
    {"log_folder_skipped", "  Übersprungen: {path} ließ sich nicht öffnen oder lesen; sein Inhalt bleibt."},
    {"log_clean_done", "Reinigung abgeschlossen. Insgesamt freigegeben: {size}"},
    {"log_clean_stopped", "Reinigung auf Wunsch angehalten. Bis dahin freigegeben: {size}"},
    {"log_not_found", "  nicht vorhanden, nichts zu tun: {path}"},
    {"log_settings_unreadable", "Die Einstellungsdatei war nicht lesbar; es gelten die Standardwerte. Sie wurde unverändert aufbewahrt als {path}"},
    {"log_settings_left_alone", "Die Einstellungsdatei {path} wurde nicht gelesen: Als Administrator liest das Programm keine Verknüpfung und keine Datei mit mehreren Namen. Es gelten die Standardwerte, ohne Ausschlussliste; die Datei bleibt unverändert."},
    {"log_state_folder_refused", "Der Ordner für Einstellungen und Protokolle {path} wurde abgelehnt (eine Verknüpfung?); Einstellungen gelten nur bis zum Schließen, Protokolle werden nicht gespeichert."},
    {"admin_popup_title", "Administratorrechte empfohlen"},
    {"admin_popup_msg", "Das Programm läuft aktuell im Standardmodus. Ohne Administrator-\nrechte können System-Temp, Prefetch und Windows-Update-Reste nicht\nvollständig gereinigt werden.\n\nEs wird empfohlen, das Programm als Administrator neu zu starten."},
    {"btn_relaunch_admin", "Als Administrator neu starten"},
    {"btn_continue_no_admin", "Ohne Admin fortfahren (nicht empfohlen)"},
    {"log_relaunch_admin", "Starte neu mit Administratorrechten ..."},
    {"log_relaunch_failed", "Neustart als Administrator fehlgeschlagen."},
    {"settings_title", "Einstellungen"},
    {"settings_lang_label", "Sprache"},
    {"settings_lang_de", "Deutsch"},
    {"settings_lang_en", "English"},
    {"settings_theme_label", "Design"},
    {"settings_theme_dark", "Dunkel"},
    {"settings_theme_light", "Hell"},
    {"settings_thresholds_label", "Ampel-Schwellenwerte (MB)"},
    {"settings_threshold_yellow", "Gelb ab"},
    {"settings_threshold_red", "Rot ab"},
    {"settings_keep_recent_before", "Dateien behalten, die in den letzten"},
    {"settings_keep_recent_after", "Stunden geändert wurden"},
    {"settings_exclusions_label", "Ausschlussliste (wird nie bereinigt)"},
    {"settings_add_folder", "Ordner +"},
    {"settings_add_file", "Datei +"},
    {"settings_remove_selected", "Entfernen"},
    {"settings_save", "Speichern"},
    {"settings_saved_log", "Einstellungen gespeichert."},
    {"settings_gear_tooltip", "Einstellungen"},
    {"settings_invalid_threshold", "Ampel-Schwellenwerte: ungültiger Wert (bitte Zahlen in MB eingeben)."},
    {"settings_invalid_keep_recent", "Neue Dateien behalten: ungültiger Wert (bitte eine Zahl von 0 bis {max} Stunden eingeben)."},
    {"unsaved_popup_title", "Ungespeicherte Änderungen"},
    {"unsaved_popup_message", "Du hast Änderungen an den Einstellungen vorgenommen, die noch nicht gespeichert wurden.\n\nMöchtest du sie speichern, bevor du die Einstellungen schließt?"},
    {"unsaved_btn_save_continue", "Speichern und fortfahren"},
    {"unsaved_btn_continue_no_save", "Fortfahren (ohne Änderungen)"},
    {"log_refused_system", "  Abgelehnt: {path} liegt im Systemordner {place}, der Programmen und Diensten gehört; dort wird nichts gelöscht."},
    {"log_refused_shared", "  Abgelehnt: {path} ist ein Ordner, den alle Benutzer teilen, und ein Lauf als root leert ihn nicht; dort wird nichts gelöscht."},
    {"log_clean_lock_refused", "Die Sperrdatei {path} wurde abgelehnt (eine Verknüpfung, eine Pipe, eine Datei mit mehreren Namen oder eines anderen Benutzers, oder sie lässt sich nicht anlegen); ohne sie wurde keine Reinigung gestartet."},
    {"log_state_folder_untrusted", "Der Ordner für Einstellungen und Protokolle {path} wurde abgelehnt: Er oder ein Ordner darüber gehört nicht root oder ist für andere beschreibbar. Einstellungen gelten nur bis zum Schließen, Protokolle werden nicht gespeichert."},
    {"log_exclusions_unusable", "Ausschlüsse ohne Wirkung werden übergangen (kein vollständiger Pfad oder eine nicht gesetzte Variable): {paths}"},
    {"settings_exclusion_refused", "Ausschluss nicht hinzugefügt: {path} ist kein vollständiger Pfad oder enthält eine nicht gesetzte Variable."},
    {"overall_sub_kept_recent", "Dateien, die in den letzten {hours} Stunden geändert wurden, bleiben erhalten."},
    {"log_skipped_update_running", "{label}: nicht bereinigt, solange Windows Update läuft (nur gemessen)"},
    {"log_skipped_update_restart", "{label}: nicht bereinigt, solange ein Neustart zum Abschließen von Updates aussteht (nur gemessen)"},
    {"log_skipped_update_unknown", "{label}: nicht bereinigt, da sich nicht feststellen lässt, ob Windows Update gerade arbeitet oder ein Neustart aussteht (nur gemessen)"},
    {"admin_skipped_title", "Administratorkategorien werden übersprungen"},
    {"admin_skipped_msg", "Dieses Konto hat keine Administratorrechte. System-Temp, Prefetch und\nWindows-Update-Reste werden gemessen, aber beim Reinigen übersprungen.\n\nEin Neustart als Administrator liefe unter einem anderen Konto, mit\ndessen Ordnern und Einstellungen, und wird daher nicht angeboten."},
    {"btn_admin_skipped_ok", "Verstanden"},
    {"log_relaunch_declined", "Neustart als Administrator abgebrochen; das Programm läuft im Standardmodus weiter."},
    {"log_settings_not_saved", "Die Einstellungen konnten nicht in {path} gespeichert werden (vielleicht hält ein anderes Programm die Datei offen); sie bleiben erhalten und werden beim nächsten Speichern geschrieben."},
    {"log_skipped_denied", ", {count} übersprungen (Zugriff verweigert)"},
    {"log_kept_placeholders", "  Belassen in {path}: {count} Cloud- oder ausgelagerte Dateien; sie werden nie geöffnet oder gelöscht, denn sonst würden sie heruntergeladen oder in der Cloud gelöscht."},
    {"log_refused_sync_root", "  Abgelehnt: {path} liegt in einem Ordner, den ein Cloud-Speicherprogramm abgleicht, und was dort gelöscht wird, wird auch in der Cloud gelöscht; dort wird nichts gelöscht."},
    {"log_folder_in_use", "  Übersprungen: {path} wird gerade von einem Programm verwendet; sein Inhalt bleibt bis zum nächsten Mal."},
    {"log_browser_running", "{browser} läuft noch (vielleicht im Hintergrund); sein Cache blieb erhalten."},
    {"log_browser_profiles_unusable", "Die Profilliste von {browser} ({path}) ist nicht lesbar; die Caches seiner Profile bleiben unberührt."},
    {"log_browser_policy_unknown", "{browser}: Die Richtlinie {policy} nennt {value} mit einer hier unbekannten Variablen; der Cache dieses Browsers bleibt unberührt."},
    {"log_auto_clean_scheduled", "Automatische Reinigung nach Zeitplan; Dateien, die in den letzten {hours} Stunden geändert wurden, bleiben erhalten."},
    {"log_auto_clean_low_space", "Automatische Reinigung: Auf dem Laufwerk des temporären Ordners sind nur noch {free} frei, weniger als {limit}; Dateien, die in den letzten {hours} Stunden geändert wurden, bleiben erhalten."},
    {"schedule_task", "Geplante Aufgabe: {location}"},
    {"schedule_not_registered", "Es ist keine geplante Aufgabe eingerichtet."},
    {"schedule_runs", "Läuft täglich um {time}: {command}"},
    {"schedule_without_elevation", "Sie läuft ohne Administratorrechte: Die Kategorien, die Administratorrechte brauchen, werden übersprungen."},
    {"schedule_period", "Automatisch bereinigen: {period}"},
    {"schedule_period_off", "aus"},
    {"schedule_period_daily", "täglich"},
    {"schedule_period_weekly", "wöchentlich"},
    {"schedule_period_monthly", "monatlich"},
    {"schedule_low_space", "Auch wenn der freie Speicher unter {gb} GB fällt"},
    {"schedule_low_space_off", "Bei wenig freiem Speicher: nicht zusätzlich"},
    {"schedule_refused", "Das System hat die geplante Aufgabe abgelehnt: {message}"},
    {"schedule_no_user_manager", "Hier antwortet kein systemd-Benutzerdienst, daher wurde nichts eingerichtet; tragen Sie stattdessen mit crontab -e diese Zeile ein: {line}"},
    {"schedule_unusable_program", "systemd startet kein Programm, dessen Pfad ein Anführungszeichen, einen Apostroph, einen Backslash oder ein Steuerzeichen enthält: {path}"},
    {"settings_auto_clean_label", "Automatisch bereinigen"},
    {"settings_low_space_before", "Auch wenn der freie Speicher unter"},
    {"settings_low_space_after", "GB fällt (0 = aus)"},
    {"settings_invalid_low_space", "Wenig freier Speicher: ungültiger Wert (bitte eine ganze Zahl von 0 bis {max} GB eingeben)."},
    {"settings_auto_clean_off", "Aus"},
    {"settings_auto_clean_daily", "Täglich"},
    {"settings_auto_clean_weekly", "Wöchentlich"},
    {"settings_auto_clean_monthly", "Monatlich"},
    {"schedule_not_saved", "Da sich die Einstellungen nicht speichern ließen, bleibt die automatische Reinigung, wie sie war."},
    {"log_recycle_bin_unreachable", "  Papierkorb konnte nicht geleert werden: {reason}"},
    {"log_recycle_bin_code", "  Papierkorb: Rückgabecode {code}"},
    {"log_recycle_bin_windows_only", "  Papierkorb-Reinigung nur unter Windows verfügbar."},
    {"log_clean_failed", "Reinigung wegen eines unerwarteten Fehlers abgebrochen (Details in {file})."},
    {"cli_progress_cleaning", "Reinige {number} von {total}, {label}: {files} Dateien, {size}"},
    {"cli_progress_listing", "Erfasse {number} von {total}, {label}: {files} Dateien, {size}"},
    {"cli_every_recycle_bin", "(der Papierkorb jedes Laufwerks)"},
    {"cli_freed", "Freigegeben: {size}"},
    {"window_menu_restore", "Wiederherstellen"},
    {"window_menu_minimize", "Minimieren"},
    {"window_menu_maximize", "Maximieren"},
    {"window_menu_close", "Schließen"},
};

// Lookups go by key, so the order of the entries does not matter, but a new message needs an entry
// in both tables. The {name} places must carry the same names as in GERMAN, because a caller
// passes one set of values whatever the language is; their order within a sentence is free.
// Leading spaces and commas belong to the text: ", {count} excluded" continues a line rather than
// starting one. The two settings_lang entries read the same in both tables, so each language is
// offered under its own name.
constexpr MessageEntry ENGLISH[] = {
    {"app_title", "Tidora"},
    {"subtitle", "Windows 10 / 11 · {mode}"},
    {"mode_admin", "administrator mode"},
    {"mode_standard", "standard mode"},
    {"lifetime_none", "No cleanup performed yet."},
    {"lifetime_known", "Lifetime: {size} freed · Last cleaned: {when}"},
    {"lifetime_unknown", "unknown"},
    {"overall_checking", "Checking status ..."},
    {"overall_green", "System is clean"},
    {"overall_yellow", "Some cleanup recommended"},
    {"overall_red", "Cleanup strongly recommended"},
    {"overall_sub", "Found approx. {size} of possibly unnecessary data in total."},
    {"overall_sub_after_clean", "Last cleaned: {when} · {size} freed"},
    {"details_label", "Details"},
    {"select_all", "Select all"},
    {"select_none", "Deselect all"},
    {"cat_user_temp", "Temporary files (user)"},
    {"cat_win_temp", "Temporary files (system)"},
    {"cat_prefetch", "Prefetch files"},
    {"cat_recycle_bin", "Recycle bin"},
    {"cat_thumbnails", "Thumbnail cache"},
    {"cat_wer", "Windows error reports"},
    {"cat_crashdumps", "Crash dumps"},
    {"cat_iecache", "Browser/INet cache"},
    {"cat_win_update", "Windows update leftovers"},
    {"cat_app_caches", "App caches (Discord, etc.)"},
    {"cat_shader_cache", "DirectX shader cache"},
    {"note_shader_rebuild", "rebuild needed"},
    {"btn_clean", "Clean now"},
    {"btn_rescan", "Refresh"},
    {"size_checking", "checking ..."},
    {"admin_required_suffix", "  (Admin)"},
    {"status_ready", "Ready."},
    {"log_title", "Log"},
    {"log_started_admin", "Program started. (Administrator)"},
    {"log_started_std", "Program started. (Standard user)"},
    {"status_checking", "Checking system status ..."},
    {"status_updated", "Successfully refreshed."},
    {"msg_no_category_selected", "No category selected – please check at least one box."},
    {"log_clean_started", "Cleanup started ..."},
    {"log_clean_busy", "Another cleanup is already running (in another window or through tidora-cli); nothing was started."},
    {"log_skipped_unselected", "{label}: skipped (not selected)"},
    {"log_skipped_admin", "{label}: skipped (administrator rights required)"},
    {"status_cleaning_cat", "Cleaning: {label} ..."},
    {"log_cleaning_cat", "Cleaning {label} ..."},
    {"log_shader_note", "  Note: games rebuild their shader cache automatically afterwards - expect brief stutter/reloading on next launch or when loading new scenes until the cache is rebuilt."},
    {"log_recycle_done", "  Recycle bin emptied (~{size})"},
    {"log_cleaned_files", "  {count} file(s) deleted, {size} freed"},
    {"log_skipped_in_use", ", {count} skipped (in use)"},
    {"log_excluded_suffix", ", {count} excluded"},
    {"log_kept_recent_suffix", ", {count} kept as recent"},
    {"log_kept_special_suffix", ", {count} left in place (sockets, FIFOs, devices)"},
    {"log_refused_protected", "  Refused: {path} is or contains the protected folder {place}; nothing is deleted there."},
    {"log_refused_redirected", "  Refused: {path} leads to {target} through a link or junction; nothing is deleted there."},
    {"log_refused_unverifiable", "  Refused: where {path} really leads cannot be checked; nothing is deleted there."},
    {"log_refused_spelling", "  Refused: {path} is not a plain, complete folder path; nothing is deleted there."},
    {"log_refused_network", "  Refused: {path} is a network folder, which a run as administrator does not clean; nothing is deleted there."},
    {"log_other_file_system", "  Skipped: {path} is on another file system; nothing there is measured or deleted."},
    {"log_other_mount", "  Skipped: {path} is a folder mounted there; nothing there is measured or deleted."},
    {"log_moved_out", "  Stopped in {path}: the folder can no longer be confirmed inside the cleaned folder (moved away?); nothing more is deleted there."},
    {"log_folder_skipped", "  Skipped: {path} could not be opened or listed; what it holds stays."},
    {"log_clean_done", "Cleanup finished. Total freed: {size}"},
    {"log_clean_stopped", "Cleanup stopped on request. Freed until then: {size}"},
    {"log_not_found", "  not present, nothing to do: {path}"},
    {"log_settings_unreadable", "The settings file could not be read; defaults are in use. It was kept unchanged as {path}"},
    {"log_settings_left_alone", "The settings file {path} was not read: as administrator the program reads no link and no file with several names. Defaults are in use, without the exclusion list; the file stays as it is."},
    {"log_state_folder_refused", "The folder for settings and logs {path} was refused (a link?); settings last only until the program closes, and logs are not saved."},
    {"admin_popup_title", "Administrator rights recommended"},
    {"admin_popup_msg", "The program is currently running in standard mode. Without administrator\nrights, system temp files, prefetch and Windows update leftovers cannot\nbe fully cleaned.\n\nIt is recommended to restart the program as administrator."},
    {"btn_relaunch_admin", "Restart as administrator"},
    {"btn_continue_no_admin", "Continue without admin (not recommended)"},
    {"log_relaunch_admin", "Restarting with administrator rights ..."},
    {"log_relaunch_failed", "Restart as administrator failed."},
    {"settings_title", "Settings"},
    {"settings_lang_label", "Language"},
    {"settings_lang_de", "Deutsch"},
    {"settings_lang_en", "English"},
    {"settings_theme_label", "Theme"},
    {"settings_theme_dark", "Dark"},
    {"settings_theme_light", "Light"},
    {"settings_thresholds_label", "Traffic-light thresholds (MB)"},
    {"settings_threshold_yellow", "Yellow from"},
    {"settings_threshold_red", "Red from"},
    {"settings_keep_recent_before", "Keep files changed in the last"},
    {"settings_keep_recent_after", "hours"},
    {"settings_exclusions_label", "Exclusion list (never cleaned)"},
    {"settings_add_folder", "Folder +"},
    {"settings_add_file", "File +"},
    {"settings_remove_selected", "Remove"},
    {"settings_save", "Save"},
    {"settings_saved_log", "Settings saved."},
    {"settings_gear_tooltip", "Settings"},
    {"settings_invalid_threshold", "Traffic-light thresholds: invalid value (please enter numbers in MB)."},
    {"settings_invalid_keep_recent", "Keeping recent files: invalid value (please enter a number of hours from 0 to {max})."},
    {"unsaved_popup_title", "Unsaved changes"},
    {"unsaved_popup_message", "You have made changes to the settings that haven't been saved yet.\n\nDo you want to save them before closing settings?"},
    {"unsaved_btn_save_continue", "Save and continue"},
    {"unsaved_btn_continue_no_save", "Continue (without changes)"},
    {"log_refused_system", "  Refused: {path} lies in the system folder {place}, which belongs to programs and services; nothing is deleted there."},
    {"log_refused_shared", "  Refused: {path} is a folder that all users share, which a run as root does not empty; nothing is deleted there."},
    {"log_clean_lock_refused", "The lock file {path} was refused (a link, a pipe, a file with several names or another user's, or it cannot be created); no cleanup was started without it."},
    {"log_state_folder_untrusted", "The folder for settings and logs {path} was refused: it, or a folder above it, does not belong to root or may be written by others. Settings last only until the program closes, and logs are not saved."},
    {"log_exclusions_unusable", "Exclusions that can never match are ignored (not a complete path, or a variable that is not set): {paths}"},
    {"settings_exclusion_refused", "Exclusion not added: {path} is not a complete path or holds a variable that is not set."},
    {"overall_sub_kept_recent", "Files changed in the last {hours} hours are kept."},
    {"log_skipped_update_running", "{label}: not cleaned while Windows Update is running (measured only)"},
    {"log_skipped_update_restart", "{label}: not cleaned while a restart to finish updates is pending (measured only)"},
    {"log_skipped_update_unknown", "{label}: not cleaned, as it cannot be told whether Windows Update is at work or a restart is pending (measured only)"},
    {"admin_skipped_title", "Administrator categories are skipped"},
    {"admin_skipped_msg", "This account has no administrator rights. System temp files, prefetch\nand Windows update leftovers are measured, but skipped when cleaning.\n\nA restart as administrator would run as another account, with its\nfolders and settings, so it is not offered."},
    {"btn_admin_skipped_ok", "Understood"},
    {"log_relaunch_declined", "Restart as administrator cancelled; the program goes on in standard mode."},
    {"log_settings_not_saved", "The settings could not be saved to {path} (another program may hold the file open); they are kept and written at the next save."},
    {"log_skipped_denied", ", {count} skipped (access denied)"},
    {"log_kept_placeholders", "  Left in {path}: {count} cloud or offline files; they are never opened or deleted, which would download them or delete them in the cloud."},
    {"log_refused_sync_root", "  Refused: {path} lies in a folder that a cloud storage program keeps in sync, where a deletion deletes in the cloud too; nothing is deleted there."},
    {"log_folder_in_use", "  Skipped: {path} is in use by a program; its contents stay until next time."},
    {"log_browser_running", "{browser} is still running (perhaps in the background); its cache was left."},
    {"log_browser_profiles_unusable", "The list of profiles of {browser} ({path}) cannot be read; its profiles' caches are left."},
    {"log_browser_policy_unknown", "{browser}: the policy {policy} names {value}, with a variable that is not known here; that browser's cache is left."},
    {"log_auto_clean_scheduled", "Automatic clean on schedule; files changed in the last {hours} hours stay."},
    {"log_auto_clean_low_space", "Automatic clean: only {free} is free on the drive of the temporary folder, less than {limit}; files changed in the last {hours} hours stay."},
    {"schedule_task", "Scheduled task: {location}"},
    {"schedule_not_registered", "No scheduled task is set up."},
    {"schedule_runs", "Runs daily at {time}: {command}"},
    {"schedule_without_elevation", "It runs without administrator rights: the categories that need them will be skipped."},
    {"schedule_period", "Clean automatically: {period}"},
    {"schedule_period_off", "off"},
    {"schedule_period_daily", "daily"},
    {"schedule_period_weekly", "weekly"},
    {"schedule_period_monthly", "monthly"},
    {"schedule_low_space", "Also when free space falls below {gb} GB"},
    {"schedule_low_space_off", "When free space runs low: nothing more"},
    {"schedule_refused", "The system refused the scheduled task: {message}"},
    {"schedule_no_user_manager", "No systemd user manager answers here, so nothing was set up; add this line with crontab -e instead: {line}"},
    {"schedule_unusable_program", "systemd starts no program whose path holds a quote, an apostrophe, a backslash or a control character: {path}"},
    {"settings_auto_clean_label", "Clean automatically"},
    {"settings_low_space_before", "Also when free space falls below"},
    {"settings_low_space_after", "GB (0 = off)"},
    {"settings_invalid_low_space", "Low free space: invalid value (please enter a whole number of GB from 0 to {max})."},
    {"settings_auto_clean_off", "Off"},
    {"settings_auto_clean_daily", "Daily"},
    {"settings_auto_clean_weekly", "Weekly"},
    {"settings_auto_clean_monthly", "Monthly"},
    {"schedule_not_saved", "Since the settings could not be saved, the automatic clean was left as it was."},
    {"log_recycle_bin_unreachable", "  The recycle bin could not be emptied: {reason}"},
    {"log_recycle_bin_code", "  Recycle bin: return code {code}"},
    {"log_recycle_bin_windows_only", "  Emptying the recycle bin is only available on Windows."},
    {"log_clean_failed", "Cleanup stopped by an unexpected error (details in {file})."},
    {"cli_progress_cleaning", "Cleaning {number} of {total}, {label}: {files} files, {size}"},
    {"cli_progress_listing", "Listing {number} of {total}, {label}: {files} files, {size}"},
    {"cli_every_recycle_bin", "(the recycle bin of every drive)"},
    {"cli_freed", "Freed: {size}"},
    {"window_menu_restore", "Restore"},
    {"window_menu_minimize", "Minimize"},
    {"window_menu_maximize", "Maximize"},
    {"window_menu_close", "Close"},
};
// clang-format on

constexpr std::array<LanguageTable, 2> TABLES{{
    {"de", GERMAN},
    {"en", ENGLISH},
}};

// Stops the build when a message is added to one table and forgotten in the other. It compares the
// number of entries, not their keys: a key spelled differently in the two tables still compiles,
// and t then shows the fallback language's text or the bare key.
static_assert(std::size(GERMAN) == std::size(ENGLISH));
// The fallback's table comes first: the current table starts there, and t
// and set_language fall back to index 0.
static_assert(TABLES[0].code == FALLBACK_LANGUAGE);

// An index into TABLES; a plain atomic, so any thread reads a whole value.
std::atomic<std::size_t> current_table{0};

// The index of the table for `code`; the fallback's where there is none.
std::size_t table_index(std::string_view code) {
    // The comparison is exact, with no change of case and no cutting of regions: "en" gives 1,
    // while "EN" and "en-US" match nothing and give 0. A locale name therefore has to go through
    // language_for_locale_names before it is used as a code.
    for (std::size_t i = 0; i < TABLES.size(); ++i) {
        if (TABLES[i].code == code)
            return i;
    }
    // 0 is also the result for the fallback's own code, so a caller cannot tell an unknown code
    // from that one by the index. In return the result is always a valid index into TABLES, which
    // lets the other functions use it without a range check.
    return 0;
}

// Returns a pointer rather than the text so that "no such key" (nullptr) stays distinct from an
// entry whose text is empty. For the tables in TABLES the pointer stays valid for the whole run,
// as they are constants with static storage.
const std::string_view* find_text(const LanguageTable& table, std::string_view key) {
    // The loop variable has to stay a reference: the address of its text is returned, and with a
    // copy that address would point at a variable that is gone after the return. Should a key
    // stand twice in a table, the earlier entry wins.
    for (const MessageEntry& entry : table.entries) {
        if (entry.key == key)
            return &entry.text;
    }
    return nullptr;
}

// Decides whether what stands between two braces can be a placeholder's name: one or more letters,
// digits or underscores. "count" passes; "a b" and "a{b" do not, which makes fill_placeholders
// give up on the whole text.
bool is_placeholder_name(std::string_view name) {
    // std::all_of is true for an empty range, so without this check "{}" would count as a name.
    if (name.empty())
        return false;
    // The parameter is unsigned char because std::isalnum is undefined for negative values other
    // than EOF, and a plain char holding a byte of a UTF-8 umlaut can be negative.
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '_'; });
}

// The result points into the array behind the caller's braced list, which lives until the end of
// the full expression that called t. It has to be used within that call and not kept. Copying the
// initializer_list itself copies no values.
const Placeholder* find_value(std::initializer_list<NamedValue> values, std::string_view name) {
    // When a name is given twice, the first value is used. Values whose name does not occur in the
    // text are never looked up, so passing more than a text needs does no harm to the result.
    for (const NamedValue& value : values) {
        if (value.first == name)
            return &value.second;
    }
    return nullptr;
}

// Fills every {name} of `text`; nullopt when a name has no value or a brace
// stands alone, so the caller can fall back to the unfilled text.
std::optional<std::string> fill_placeholders(std::string_view text,
                                             std::initializer_list<NamedValue> values) {
    // Collects the result apart from `text`. On a bad brace or a missing value it is dropped as a
    // whole, so a caller gets either a completely filled text or nullopt, never a half-filled one.
    std::string filled;
    // The extra 32 bytes are room for the values and merely save reallocations; longer values let
    // the string grow as usual.
    filled.reserve(text.size() + 32);
    std::size_t position = 0;
    // For "  {count} file(s) deleted, {size} freed" with the values 3 and 12 MB, the first brace
    // is at 2 and its partner at 8, so two spaces and "3" are added and the search goes on at 9.
    // The second pair is at 27 and 32, which adds " file(s) deleted, " and "12 MB". From 33 on no
    // brace is left, and " freed" ends the text. An empty text skips the loop and gives an empty
    // string.
    while (position < text.size()) {
        // Searches for both kinds of brace, so that a closing brace standing before the next
        // opening one is noticed instead of being copied as ordinary text.
        std::size_t brace = text.find_first_of("{}", position);
        if (brace == std::string_view::npos) {
            filled.append(text.substr(position));
            break;
        }
        // An opening brace consumes its partner further down, so a closing brace met here has
        // none. There is no escape for a literal brace either: a message that needs one cannot be
        // filled and comes back from t as it stands in the table.
        if (text[brace] == '}')
            return std::nullopt;
        filled.append(text.substr(position, brace - position));
        // Looks for the closing brace alone. A second opening brace in between ends up inside the
        // name, as in "{a{b}", whose name would be "a{b"; is_placeholder_name then refuses it.
        std::size_t close = text.find('}', brace + 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        // The length leaves out both braces: with the opening one at 2 and the closing one at 8,
        // it takes 8 - 2 - 1 = 5 characters from index 3, which is "count".
        std::string_view name = text.substr(brace + 1, close - brace - 1);
        if (!is_placeholder_name(name))
            return std::nullopt;
        const Placeholder* value = find_value(values, name);
        // A missing value is not replaced by an empty string. That would leave a sentence with a
        // silent gap, whereas the unfilled text that t returns instead shows which name was not
        // supplied.
        if (value == nullptr)
            return std::nullopt;
        // A value is a name, a number or a text made elsewhere, never a line
        // of its own: a file name holding a line break must not forge a log line.
        filled += visible_name(value->text());
        // Goes on behind the closing brace in `text`, not in `filled`. Inserted values are
        // therefore not searched for placeholders again: a folder actually named "{size}" is not
        // replaced by the size, and braces in a file name do not make the filling fail.
        position = close + 1;
    }
    return filled;
}

// Works byte by byte under the C library's current locale, which is enough for the plain ASCII
// letters that a locale name starts with. It is no general lower-casing of UTF-8 text, where a
// letter such as an umlaut spans several bytes.
std::string lower_case(std::string_view text) {
    std::string lowered(text);
    // The inner cast keeps the argument in the range std::tolower accepts, as it is undefined for
    // negative values other than EOF. The loop needs the reference, since it changes the string in
    // place.
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

} // namespace

// TABLES is local to this file, and this is how other code reaches the complete tables, with the
// fallback language first. The span refers to constants with static storage, so it may be kept for
// the whole run, and reading it needs no lock.
std::span<const LanguageTable> STRINGS() {
    return TABLES;
}

// Returns a string of its own, so the result stays valid when the language changes or the key's
// memory goes away. An unknown key, an unknown name or a malformed text is not reported as an
// error; the caller gets the best text there is. In English, "cli_freed" with size = 3 MB gives
// "Freed: 3 MB"; with the value misnamed "sizes" it gives "Freed: {size}".
std::string t(std::string_view key, std::initializer_list<NamedValue> values) {
    // The index is read once, so a set_language on another thread cannot switch the table in the
    // middle of a call. Two calls in a row may still see different languages. No range check is
    // needed, because set_language stores what table_index returns. Relaxed order suffices: the
    // tables are constants, so no other data has to become visible together with the index.
    const LanguageTable& table = TABLES[current_table.load(std::memory_order_relaxed)];
    const std::string_view* text = find_text(table, key);
    // Second try, in the fallback's table, for a key that the current language lacks. If the
    // fallback is the current language, this repeats the same search and finds nothing again.
    if (text == nullptr)
        text = find_text(TABLES[0], key);
    // A key that neither table holds is shown itself, which names the missing entry on screen
    // instead of leaving a blank. In that case `chosen` refers to the caller's memory, which is
    // one reason why it is copied before the return.
    std::string_view chosen = text != nullptr ? *text : key;
    // Without values the text is not examined at all, so braces in it come back untouched:
    // "log_excluded_suffix" asked for without a count gives ", {count} excluded" in English. This
    // also spares plain labels the scan for placeholders.
    if (values.size() == 0)
        return std::string(chosen);
    // If the filling gives up, the text of the chosen language is returned with its {name} places
    // visible; there is no second attempt with the fallback language's text.
    return fill_placeholders(chosen, values).value_or(std::string(chosen));
}

// The code comes from the table in use, not from what was last passed to set_language: after
// set_language("fr") it is the fallback's code. The view refers to constant text and stays valid
// after a later change of language.
std::string_view CURRENT_LANG() {
    return TABLES[current_table.load(std::memory_order_relaxed)].code;
}

// Maps an arbitrary code to one the catalogue really has, without changing the current language:
// "en" stays "en", and "fr" becomes the fallback's code. The returned view is the table's own, so
// it outlives the string that was passed in.
std::string_view catalogue_language(std::string_view code) {
    return TABLES[table_index(code)].code;
}

// An unknown code switches to the fallback language; it does not keep the one in use. Texts
// fetched earlier are separate strings and do not change, so whatever already shows them has to
// ask t again.
void set_language(std::string_view lang) {
    current_table.store(table_index(lang), std::memory_order_relaxed);
}

// Picks the language from names passed in, without asking the system, so the rule works for any
// pair of locale names. The result is a string of its own and keeps no reference to them.
std::string language_for_locale_names(std::string_view ui_locale, std::string_view default_locale) {
    // The default locale counts only when the user interface's name is empty. With "en-US" for the
    // interface and "de-DE" as default, the interface decides and the result is not German.
    std::string_view name = ui_locale.empty() ? default_locale : ui_locale;
    // Only the beginning is compared, after lower-casing, so "de", "de-AT" and "DE_ch.UTF-8" all
    // give "de". Everything else gives OTHER_SYSTEMS_LANGUAGE, including the case where both names
    // are empty. That choice is separate from FALLBACK_LANGUAGE, which answers for codes and keys
    // missing from the tables.
    return std::string(lower_case(name).starts_with("de") ? "de" : OTHER_SYSTEMS_LANGUAGE);
}

// Reports a language and leaves the current one alone. Both platform functions are called every
// time, even when the first name alone decides, and C++ does not fix which of them runs first, so
// neither may depend on the other.
std::string detect_system_language() {
    return language_for_locale_names(platform::user_interface_locale_name(),
                                     platform::default_locale_name());
}

} // namespace tidora
