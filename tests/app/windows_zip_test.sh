#!/usr/bin/env bash
# windows_zip_test.sh ZIP WORK: the portable zip as a new user meets it. It is
# unpacked into WORK and its tidora.exe started under wine on a virtual
# display, with a wine prefix of its own in WORK; the frameless window must
# appear where it belongs, and its own close button must end the program
# after saving the settings.
set -euo pipefail
zip_file=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mkdir -p "$2" && cd "$2" && pwd)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
rm -rf "$work"
mkdir -p "$work/unpacked"
unzip -q "$zip_file" -d "$work/unpacked"
exe="$work/unpacked/Tidora/bin/tidora.exe"
[[ -f "$exe" ]] || { echo "FAIL: no Tidora/bin/tidora.exe in the zip" >&2; exit 1; }

source "$root/scripts/wine-env.sh"
wine_environment "$work/wine"
trap wine_stop EXIT
wine_start
settings="$(wine_appdata)/Tidora/settings.json"

wine "$exe" &
program=$!
title="Tidora v$("$root/scripts/version")"
window=$(timeout 60 xdotool search --sync --onlyvisible --name "^${title//./\\.}\$" | head -n 1) ||
    { echo "FAIL: no window named '$title' appeared" >&2; exit 1; }
# wine shows a window as one X window the size of its whole frame: a frameless
# one is exactly the size and place Tk gave it, with no caption or border.
geometry=$(xwininfo -id "$window" | sed -n 's/^ *-geometry //p')
[[ "$geometry" == 500x900+710+60 ]] ||
    { echo "FAIL: window at $geometry, expected 500x900+710+60 without a frame" >&2; exit 1; }

# The own title bar's close button: 46 pixels wide at the right edge, 36 high.
xdotool mousemove --window "$window" 477 18 click 1
for _ in $(seq 1 300); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$program" 2>/dev/null; then
    echo "FAIL: the close button did not end the program" >&2
    exit 1
fi
grep -q '"window_geometry"' "$settings" ||
    { echo "FAIL: no window_geometry in $settings" >&2; exit 1; }
echo "PASS: the unpacked zip runs under wine, frameless at $geometry, and closes saving its settings"
