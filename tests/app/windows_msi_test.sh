#!/usr/bin/env bash
# windows_msi_test.sh MSI WORK
#
# The installer as an administrator deploys it, silently, in a wine prefix of
# its own in WORK. MSI is the installer scripts/build-windows builds from
# out/windows/Tidora; the installed tree must be that folder, file for file,
# and the test packs the same folder again (scripts/build-msi) as a newer
# version and as that version once more.
#
# After `msiexec /i MSI /qn`: Program Files\Tidora holds bin\ and lib\, with
# every DLL the programs need; the Start-menu shortcut "Tidora" starts
# tidora.exe from bin\, whose window shows; "Apps & features" has one Tidora
# entry with the version, the publisher and the program's icon. A newer
# version, and the same version built again, each replace what is there: one
# entry, one copy; the older one then refuses to install. `msiexec /x`
# removes the program, the shortcut and the daily task that `tidora-cli
# schedule daily` registered, and leaves the user's settings in
# %APPDATA%\Tidora, with the automatic clean saved as off. The installed
# tidora.exe --scheduled-clean cleans as the task would start it.
set -euo pipefail
if [[ $# -ne 2 ]]; then
    echo "usage: $0 MSI WORK" >&2
    exit 2
fi
msi=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mkdir -p "$2" && cd "$2" && pwd)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 96" "$0" "$@"
fi
source "$root/tests/app/script_support.sh"
[[ -f "$msi" ]] || fail "no $msi"
folder="$root/out/windows/Tidora"
[[ -f "$folder/bin/tidora.exe" ]] || fail "no $folder/bin/tidora.exe; run scripts/build-windows"

# The installer's own tables, before anything is installed.
version=$("$root/scripts/version")
upgrade_code=$(sed -n 's/.*UpgradeCode="\([0-9A-F-]*\)".*/\1/p' "$root/packaging/tidora.wxs")
# The rows of table `$2` in the installer `$1`, a tab between fields.
table() { msiinfo export "$1" "$2" | tr -d '\r'; }
# The value of property `$2` in the installer `$1`.
property() { table "$1" Property | awk -F '\t' -v name="$2" '$1 == name { print $2 }'; }
[[ "$(property "$msi" ProductVersion)" == "$version" ]] ||
    fail "ProductVersion is '$(property "$msi" ProductVersion)', not $version"
[[ "$(property "$msi" UpgradeCode)" == "{$upgrade_code}" ]] ||
    fail "UpgradeCode is '$(property "$msi" UpgradeCode)', not {$upgrade_code} of packaging/tidora.wxs"
[[ "$(property "$msi" ARPPRODUCTICON)" == icon.ico ]] || fail "no ARPPRODUCTICON icon.ico"
# The shortcut "Tidora" in the Start menu: the file it targets must be bin's
# tidora.exe, and its icon the program's.
read -r shortcut_target shortcut_icon < <(table "$msi" Shortcut |
    awk -F '\t' '$2 == "ProgramMenuFolder" && $3 == "Tidora" { print $5, $9 }') ||
    fail "no shortcut named Tidora in the Start menu's folder"
target_file=${shortcut_target#'[#'}
target_file=${target_file%]}
table "$msi" File | awk -F '\t' -v id="$target_file" '$1 == id && $3 == "tidora.exe" { found = 1 }
    END { exit !found }' || fail "the shortcut targets $shortcut_target, not tidora.exe"
[[ "$shortcut_icon" == icon.ico ]] || fail "the shortcut's icon is '$shortcut_icon', not icon.ico"
# The removal of the user's task: before the files go, and neither at an
# install nor when an upgrade removes the older version, for which Windows
# Installer sets UPGRADINGPRODUCTCODE. wine's upgrade removes the older
# version with REMOVE=ALL alone, so only the table shows that an upgrade
# keeps the task.
sequence() { table "$msi" InstallExecuteSequence | awk -F '\t' -v action="$1" '$1 == action { print $2 "\t" $3 }'; }
IFS=$'\t' read -r removal_condition removal_number < <(sequence RemoveScheduledClean) ||
    fail "no action RemoveScheduledClean in InstallExecuteSequence"
[[ "$removal_condition" == 'REMOVE="ALL" AND NOT UPGRADINGPRODUCTCODE' ]] ||
    fail "RemoveScheduledClean runs on '$removal_condition'"
(( removal_number < $(sequence RemoveFiles | cut -f2) && removal_number > $(sequence InstallInitialize | cut -f2) )) ||
    fail "RemoveScheduledClean ($removal_number) is not between InstallInitialize and RemoveFiles"

start_private_wine "$work"
# The user's data, from before the install: English titles, and a file the
# uninstall must leave.
echo '{"language": "en"}' >"$settings"

drive_c="$WINEPREFIX/drive_c"
installed="$drive_c/Program Files/Tidora"
# wine puts a per-machine install's shortcut in the user's Start menu, where
# Windows puts it in ProgramData's.
shortcuts=("$appdata/Microsoft/Windows/Start Menu/Programs/Tidora.lnk"
    "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tidora.lnk")
shortcut_file() {
    local file
    for file in "${shortcuts[@]}"; do
        [[ -f "$file" ]] && { echo "$file"; return 0; }
    done
    return 1
}
# "Apps & features": the product code and DisplayVersion of each uninstall
# entry named Tidora, one a line.
uninstall_entries() {
    local listed
    listed=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
        tr -d '\r') || return 0
    awk '
        function flush() { if (name == "Tidora") print key, version, publisher; name = "" }
        /^HKEY_/ { flush(); key = $0; sub(/.*\\/, "", key); next }
        $1 == "DisplayName" { name = $3 }
        $1 == "DisplayVersion" { version = $3 }
        $1 == "Publisher" { publisher = $3 }
        END { flush() }' <<<"$listed"
}
# msiexec COMMAND INSTALLER: installs (/i) or removes (/x) without a window.
msiexec_quiet() {
    local status=0 output="$work/msiexec.out"
    wine msiexec "$1" "$(winepath -w "$2" 2>/dev/null)" /qn >"$output" 2>&1 || status=$?
    # On a loaded machine wine now and then fails to start the program at all
    # ("ShellExecuteEx failed"): msiexec never ran, so it is started once more.
    if [[ $status -ne 0 ]] && grep -q "ShellExecuteEx failed" "$output"; then
        echo "wine could not start msiexec $1; starting it again" >&2
        status=0
        wine msiexec "$1" "$(winepath -w "$2" 2>/dev/null)" /qn >"$output" 2>&1 || status=$?
    fi
    cat "$output" >&2
    [[ $status -eq 0 ]] || fail "msiexec $1 $(basename "$2") ended with $status"
}
# Whether the tree below Program Files\Tidora is the laid-out folder and the
# drive holds one tidora.exe.
one_copy() {
    diff -r "$folder" "$installed" >"$work/diff" || fail "the installed tree is not $folder: $(head -n 5 "$work/diff")"
    local copies
    copies=$(find "$drive_c" -iname tidora.exe | wc -l)
    [[ $copies == 1 ]] || fail "$copies copies of tidora.exe on drive C:"
}

msiexec_quiet /i "$msi"
one_copy
product_code=$(property "$msi" ProductCode)
[[ "$(uninstall_entries)" == "$product_code $version Tidora" ]] ||
    fail "uninstall entries '$(uninstall_entries)', expected one: $product_code $version Tidora"
# ARPPRODUCTICON: the icon "Apps & features" shows is the program's.
cmp -s "$drive_c/windows/Installer/$product_code/icon.ico" "$root/resources/icon.ico" ||
    fail "the product's icon is not resources/icon.ico"
shortcut=$(shortcut_file) || fail "no Tidora.lnk in the Start menu"
grep -aqF 'C:\Program Files\Tidora\bin\tidora.exe' "$shortcut" ||
    fail "the shortcut does not lead to C:\\Program Files\\Tidora\\bin\\tidora.exe"
"$root/scripts/check-windows-dlls" "$installed/bin" >/dev/null || fail "the installed bin lacks a DLL"

# The program, started through its shortcut as from the Start menu.
window_shown() { xdotool search --onlyvisible --name "^${1//./\\.}\$" >/dev/null 2>&1; }
window_gone() { ! window_shown "$1"; }
title="Tidora v$version"
wine start /unix "$shortcut"
wait_for 30 window_shown "$title" || fail "the shortcut opened no window named '$title'"
wine taskkill /f /im tidora.exe >/dev/null 2>&1 || true
wait_for 30 window_gone "$title" || fail "tidora.exe did not end"

# This user's daily task, as the installed tidora-cli registers it. wine keeps
# a registered task as a file below system32\tasks.
wine "$installed/bin/tidora-cli.exe" schedule daily >"$work/schedule.out" 2>&1 ||
    fail "tidora-cli schedule daily ended with $?: $(cat "$work/schedule.out")"
task_files() { find "$drive_c/windows/system32" -maxdepth 3 -ipath '*/tasks/*' -type f -iname 'Tidora clean for *'; }
[[ -n "$(task_files)" ]] || fail "tidora-cli schedule daily left no task below system32\Tasks"
# What the task starts, started as the task would (wine's scheduler runs no
# task): the installed tidora.exe --scheduled-clean cleans without a window,
# says why in the activity log and adds what it freed to the settings. A
# scheduled clean keeps the last day's changes.
temp="$(dirname "$appdata")/Local/Temp"
mkdir -p "$temp"
head -c 3000 /dev/zero >"$temp/old-scheduled.tmp"
touch -d '3 days ago' "$temp/old-scheduled.tmp"
head -c 10 /dev/zero >"$temp/new-scheduled.tmp"
wine "$installed/bin/tidora.exe" --scheduled-clean || fail "tidora.exe --scheduled-clean ended with $?"
[[ ! -e "$temp/old-scheduled.tmp" && -e "$temp/new-scheduled.tmp" ]] ||
    fail "the scheduled clean did not delete the old file and keep the new one"
grep -qF "Automatic clean on schedule; files changed in the last 24 hours stay." \
    "$appdata/Tidora/cleaner_log.txt" || fail "the activity log has no line for the scheduled clean"
python3 - "$settings" <<'PYTHON' || fail "the scheduled clean's counters are not in $settings: $(cat "$settings")"
import json, sys
settings = json.load(open(sys.argv[1], encoding="utf-8"))
assert settings["lifetime_freed"] >= 3000 and settings["last_auto_clean"], settings
PYTHON

# A newer version replaces it, and so does that version built again, a new
# product of the same version.
IFS=. read -r major minor build <<<"$version"
newer="$major.$minor.$((${build:-0} + 1))"
for again in 1 2; do
    newer_msi="$work/Tidora-$newer-x64-$again.msi"
    "$root/scripts/build-msi" --version "$newer" --out "$newer_msi" >/dev/null
    msiexec_quiet /i "$newer_msi"
    one_copy
    product_code=$(property "$newer_msi" ProductCode)
    [[ "$(uninstall_entries)" == "$product_code $newer Tidora" ]] ||
        fail "after installing $newer (build $again): uninstall entries '$(uninstall_entries)'," \
            "expected one: $product_code $newer Tidora"
done
# Set up again, since wine's upgrades took it (see above).
wine "$installed/bin/tidora-cli.exe" schedule daily >"$work/schedule.out" 2>&1 ||
    fail "tidora-cli schedule daily ended with $?: $(cat "$work/schedule.out")"
[[ -n "$(task_files)" ]] || fail "tidora-cli schedule daily left no task below system32\Tasks"
# The older version refuses to install over the newer one and leaves it.
if wine msiexec /i "$(winepath -w "$msi" 2>/dev/null)" /qn; then
    fail "$version installed over $newer"
fi
[[ "$(uninstall_entries)" == "$product_code $newer Tidora" ]] ||
    fail "the refused $version changed the uninstall entries to '$(uninstall_entries)'"

msiexec_quiet /x "$newer_msi"
[[ ! -e "$installed" ]] || fail "the uninstall left $installed: $(find "$installed" | head -n 5)"
! shortcut_file >/dev/null || fail "the uninstall left the shortcut $(shortcut_file)"
[[ -z "$(uninstall_entries)" ]] || fail "the uninstall left the entry $(uninstall_entries)"
[[ -z "$(task_files)" ]] || fail "the uninstall left the task $(task_files)"
python3 - "$settings" <<'PYTHON' || fail "the uninstall did not keep $settings: $(cat "$settings")"
import json, sys
settings = json.load(open(sys.argv[1], encoding="utf-8"))
assert settings["language"] == "en" and settings["auto_clean"] == "off", settings
PYTHON

echo "PASS: the MSI installs Tidora $version silently into Program Files with its DLLs, a" \
    "Start-menu shortcut whose window shows and one uninstall entry; $newer and $newer again" \
    "each replace it, $version does not replace them; tidora.exe --scheduled-clean cleans;" \
    "msiexec /x removes all, the daily task included, and leaves %APPDATA%\\Tidora"
