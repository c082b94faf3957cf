#!/usr/bin/env bash
# windows_zip_test.sh ZIP WORK STANDARD_USER_EXE WM_CLOSE_REQUEST
#
# The portable zip as a new user meets it: unpacked into a Downloads folder
# whose name holds a non-ASCII Latin letter, a CJK character and a space (as
# under such a user name), in a wine prefix of its own in WORK, its tidora.exe
# is started from there under wine on a virtual display. Its window shows only
# when Tcl and Tk found their scripts in bin/../lib through that path; it must
# be frameless, where it belongs. The settings dialog (the gear) and its
# unsaved-changes confirmation must carry the program's icon, and the own
# close button must end the program after saving the settings. Then
# STANDARD_USER_EXE, put beside tidora.exe, must show the administrator
# recommendation with the icon too: it is the program as a user without
# administrator rights runs it, which wine cannot show, since it runs every
# program as an administrator (see standard_user_main.cpp). Last, tidora-cli.exe
# lists, previews and cleans from there. WM_CLOSE_REQUEST sends a window the
# window manager's close request.
set -euo pipefail
if [[ $# -ne 4 ]]; then
    echo "usage: $0 ZIP WORK STANDARD_USER_EXE WM_CLOSE_REQUEST" >&2
    exit 2
fi
zip_file=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mkdir -p "$2" && cd "$2" && pwd)
standard_user_exe=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
wm_close_request=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 96" "$0" "$@"
fi
source "$root/tests/app/script_support.sh"
[[ -f "$standard_user_exe" ]] || fail "no $standard_user_exe"
[[ -x "$wm_close_request" ]] || fail "no $wm_close_request"

start_private_wine "$work"
# English titles whatever the host's locale; the rest is a first start.
echo '{"language": "en"}' >"$settings"

folder="$WINEPREFIX/drive_c/users/$(id -un)/Downloads/Dösch 下载 folder"
mkdir -p "$folder"
unzip -q "$zip_file" -d "$folder"
bin="$folder/Tidora/bin"
[[ -f "$bin/tidora.exe" ]] || fail "no Tidora/bin/tidora.exe in the zip"
cp "$standard_user_exe" "$bin/"

# The images of icon.ico, one a line: width, height, then each pixel's ARGB
# value from the top row down, as _NET_WM_ICON holds them. Its images are
# 32-bit bitmaps, rows bottom up, each pixel's BGRA bytes one little-endian
# word; a PNG image is left out.
od -An -v -tu1 "$bin/icon.ico" | awk '
    { for (i = 1; i <= NF; i++) byte[count++] = $i }
    function word(at) { return byte[at] + 256 * byte[at + 1] }
    function dword(at) { return word(at) + 65536 * word(at + 2) }
    END {
        for (entry = 0; entry < word(4); entry++) {
            at = 6 + 16 * entry
            width = byte[at] ? byte[at] : 256
            height = byte[at + 1] ? byte[at + 1] : 256
            offset = dword(at + 12)
            if (byte[offset] == 137 && byte[offset + 1] == 80)
                continue
            pixels = offset + dword(offset)
            line = width " " height
            for (y = height - 1; y >= 0; y--)
                for (x = 0; x < width; x++)
                    line = line sprintf(" %.0f", dword(pixels + 4 * (y * width + x)))
            print line
        }
    }' >"$work/icon-images"
# Whether the X window `$1` shows the program's icon: every image wine gives
# it in _NET_WM_ICON is, pixel for pixel, the image of that size in icon.ico.
# A window not given an icon still has one there (Tk's or wine's), so one
# being there proves nothing.
shows_icon() {
    xprop -id "$1" -notype -f _NET_WM_ICON 32c _NET_WM_ICON | awk '
        FNR == NR { image[$1 " " $2] = $0; next }
        {
            if (!sub(/^_NET_WM_ICON = /, "")) exit
            count = split($0, value, /, */)
            for (at = 1; at + 1 <= count; at += 2 + width * height) {
                width = value[at]
                height = value[at + 1]
                shown = width " " height
                for (i = at + 2; i < at + 2 + width * height; i++)
                    shown = shown " " value[i]
                if (!(width " " height in image) || image[width " " height] != shown)
                    exit
            }
            matched = at == count + 1 && count > 0
        }
        END { exit !matched }' "$work/icon-images" -
}
# Clicks at `$2 $3` in the content of the dialog window `$1`, past the frame
# wine draws around it (frame_left and frame_top).
click_in_dialog() {
    xdotool mousemove --window "$1" $((frame_left + $2)) $((frame_top + $3)) click 1
}
# Whether a settings dialog other than "$dialog" shows; it becomes "$dialog".
settings_reopened() {
    local shown
    shown=$(xdotool search --onlyvisible --name '^Settings$' 2>/dev/null | head -n 1)
    [[ -n "$shown" && "$shown" != "$dialog" ]] && dialog=$shown
}

# Each program is started from its own folder, as Explorer starts it.
cd "$bin"
title="Tidora v$("$root/scripts/version")"
wine "$bin/tidora.exe" &
program=$!
window=$(window_named "$title") || fail "no window named '$title' appeared"
# wine shows a window as one X window the size of its whole frame: a frameless
# one is exactly the size and place Tk gave it, with no caption or border.
geometry=$(xwininfo -id "$window" | sed -n 's/^ *-geometry //p')
[[ "$geometry" == 500x900+710+60 ]] ||
    fail "window at $geometry, expected 500x900+710+60 without a frame"
# The own title bar's close button: 46 pixels wide at the right edge, 36 high.
xdotool mousemove --window "$window" 477 18 click 1
wait_for 30 ended "$program" || fail "the close button did not end the program"
grep -q '"window_geometry"' "$settings" || fail "no window_geometry in $settings"

# The dialogs, in a second run: under wine, a click on the window just after
# its dialogs closed was now and then lost, which would fail the close
# button's check above for no fault of the button.
wine "$bin/tidora.exe" &
program=$!
window=$(window_named "$title") || fail "no window named '$title' appeared the second time"
# The gear, 32 x 28 at the right of the header.
xdotool mousemove --window "$window" 463 66 click 1
dialog=$(window_named Settings) || fail "the gear opened no settings dialog"
wait_for 10 shows_icon "$dialog" || fail "the settings dialog does not show the program's icon"
# The frame wine draws around the dialog's content of 420 x 600.
read -r width height < <(xwininfo -id "$dialog" |
    awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
frame_left=$(((width - 420) / 2))
frame_top=$((height - 600 - frame_left))
# An edit, the light theme (the dialog opens anew with it), then the close.
click_in_dialog "$dialog" 297 131
wait_for 10 settings_reopened || fail "choosing the light theme did not open the dialog anew"
"$wm_close_request" "$dialog"
confirmation=$(window_named "Unsaved changes") ||
    fail "closing the settings dialog after an edit asked nothing"
wait_for 10 shows_icon "$confirmation" || fail "the confirmation does not show the program's icon"
kill "$program"
wait "$program" 2>/dev/null || true

wine "$bin/$(basename "$standard_user_exe")" &
program=$!
recommendation=$(window_named "Administrator rights recommended") ||
    fail "no administrator recommendation for a standard user"
wait_for 10 shows_icon "$recommendation" ||
    fail "the administrator recommendation does not show the program's icon"
kill "$program"
wait "$program" 2>/dev/null || true
# The console program beside it: the user's temporary folder as it names it,
# a file there with a non-ASCII name listed in UTF-8 through a pipe, then
# cleaned and counted; a key it does not know is a usage error.
cli="$bin/tidora-cli.exe"
# The first console program of the prefix, right after a window program was
# killed: one CI run saw it end with a failure and no word. The status and
# what it wrote to stderr are shown, and it is tried once more, so that a
# start that wine lost is told apart from a fault of the program.
list_status=0
listed=$(wine "$cli" list --json 2>"$work/list.err") || list_status=$?
if [[ $list_status != 0 ]]; then
    echo "WARN: tidora-cli list ended with status $list_status, stderr: $(cat "$work/list.err")" >&2
    listed=$(wine "$cli" list --json) || fail "tidora-cli list failed again with status $?"
fi
temp_folder=$(python3 -c 'import json, sys
for c in json.load(sys.stdin)["categories"]:
    if c["key"] == "user_temp": print(c["folders"][0])' <<<"$listed")
[[ -n "$temp_folder" ]] || fail "tidora-cli list names no user_temp folder: $listed"
temp_folder=$(winepath -u "$temp_folder" 2>/dev/null)
mkdir -p "$temp_folder"
head -c 5000 /dev/zero >"$temp_folder/Grüße 日本.tmp"
wine "$cli" preview --only user_temp --older-than 0 | grep -q "Grüße 日本.tmp" ||
    fail "tidora-cli preview did not list the file by its name in UTF-8"
wine "$cli" clean --only user_temp --older-than 0 --quiet || fail "tidora-cli clean ended with status $?"
[[ ! -e "$temp_folder/Grüße 日本.tmp" ]] || fail "tidora-cli clean left the file"
python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1]))["lifetime_freed"] < 5000)' \
    "$settings" || fail "tidora-cli clean did not add to lifetime_freed"
status=0
wine "$cli" scan --only no_such_key 2>/dev/null || status=$?
[[ $status == 2 ]] || fail "an unknown key gave status $status, not 2"

echo "PASS: the zip unpacked under '$folder' runs under wine, frameless at $geometry, and" \
    "closes saving its settings; its three dialogs show the icon; tidora-cli lists," \
    "previews and cleans"
