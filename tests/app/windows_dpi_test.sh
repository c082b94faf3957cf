#!/usr/bin/env bash
# windows_dpi_test.sh FOLDER WORK
#
# The laid-out Windows program (FOLDER/bin/tidora.exe) under wine at 96, 120
# and 144 DPI, set as Windows sets them (LogPixels), in a prefix of its own in
# WORK on a 1920 x 1080 virtual display. The window must come out 500 x 900
# times the scale, fitted to the screen as its placement rules say: 500 x 900,
# 625 x 980 and 750 x 960. At 144 DPI a real click on "Clean now" must clean
# (a file in the temporary folder goes), one on the title bar's close button
# must end the program, and the settings must keep the window's geometry in
# 96-DPI pixels.
set -euo pipefail
if [[ $# -ne 2 ]]; then
    echo "usage: $0 FOLDER WORK" >&2
    exit 2
fi
folder=$(cd "$1" && pwd)
work=$(mkdir -p "$2" && cd "$2" && pwd)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 96" "$0" "$@"
fi
source "$root/tests/app/script_support.sh"
[[ -f "$folder/bin/tidora.exe" ]] || fail "no $folder/bin/tidora.exe"

start_private_wine "$work"
# The user's temporary folder as the administrator, which wine always is, reads
# it: the local application data's Temp.
temp="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Temp"
mkdir -p "$temp"
title="Tidora v$("$root/scripts/version")"

gone() { [[ ! -e "$1" ]]; }
size_of() { xwininfo -id "$1" | sed -n 's/^ *-geometry \([0-9]*x[0-9]*\).*/\1/p'; }
shows_size() { [[ "$(size_of "$1")" == "$2" ]]; }
# The middle, from the window's top, of the longest run of the accent colour
# (#6366f1, the "Clean now" button) in the window's column `$2`: the button
# is the only large area of that colour.
accent_middle() {
    import -window "$1" "$work/window.png" &&
        convert "$work/window.png" -crop "1x2000+$2+0" +repage txt:- | awk -F'[,:]' '
        /#6366F1/ { if ($2 == last + 1) run++; else { run = 1; start = $2 }
                    last = $2
                    if (run > best) { best = run; middle = start + int(run / 2) } }
        END { if (best < 20) exit 1; print middle }'
}

cd "$folder/bin"
for case in "96 500x900" "120 625x980" "144 750x960"; do
    read -r dpi size <<<"$case"
    wine_set_dpi "$dpi"
    # A first start each time: the window takes its default place. Recent
    # files are not kept, so the file made for the click goes.
    echo '{"language": "en", "theme": "dark", "keep_recent_hours": 0}' >"$settings"
    wine "$folder/bin/tidora.exe" &
    program=$!
    window=$(window_named "$title") || fail "no window at $dpi DPI"
    wait_for 20 shows_size "$window" "$size" ||
        fail "at $dpi DPI the window is $(size_of "$window"), not $size"
    echo "$dpi DPI: $size"
    if [[ $dpi != 144 ]]; then
        kill "$program"
        wait_for 30 ended "$program" || fail "the program at $dpi DPI did not end"
        continue
    fi
    # 1.5 times the layout: "Clean now" starts 27 pixels in; 60 further in is
    # past its rounded end.
    head -c 4096 /dev/zero >"$temp/dpi-test.tmp"
    wait_for 20 accent_middle "$window" 87 >/dev/null || fail "no \"Clean now\" at 144 DPI"
    xdotool mousemove --window "$window" 87 "$(accent_middle "$window" 87)" click 1
    wait_for 60 gone "$temp/dpi-test.tmp" || fail "the click on \"Clean now\" did not clean"
    # The close button: 69 x 54 at the right edge.
    xdotool mousemove --window "$window" 715 27 click 1
    wait_for 30 ended "$program" || fail "the close button did not end the program at 144 DPI"
    # Centred at 144 DPI: 750 x 960 at 585, 40, which is 500 x 640 at 390, 27.
    python3 - "$settings" <<'EOF' || fail "window_geometry is not in 96-DPI pixels"
import json, sys
geometry = json.load(open(sys.argv[1], encoding="utf-8"))["window_geometry"]
sys.exit(geometry != {"w": 500, "h": 640, "x": 390, "y": 27})
EOF
done
echo "PASS: the window is 500 x 900 times the scale at 96, 120 and 144 DPI; at 144 it cleans," \
    "closes and saves its geometry in 96-DPI pixels"
