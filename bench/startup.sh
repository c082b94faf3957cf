#!/usr/bin/env bash
# Start-up time to a mapped window and peak memory after the first scan, for
# Tidora and for a minimal window of the same few widgets (minimal_tk.py under
# Python's tkinter, and minimal_tk.tcl under the bare interpreter, wish), in
# the same run on a virtual display. Prints medians over RUNS runs (default 7).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  "$top/scripts/ensure-packages" xvfb xauth
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 96" "$0" "$@"
fi
build=${BUILD:-$top/build}
runs=${RUNS:-7}
"$top/scripts/ensure-packages" python3-tk tk8.6
cmake --build "$build" --target tidora startup_probe -j"$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export APPDATA=$work/appdata TEMP=$work/temp
mkdir -p "$TEMP"

measure() { # title program...
  local title=$1; shift
  for _ in $(seq "$runs"); do
    rm -rf "$APPDATA"
    "$build/bench/startup_probe" "$title" 2 "$@"
  done
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

run_all() {
  measure "Tidora v$("$top/scripts/version")" "$build/app/tidora" >"$work/tidora"
  measure "Minimal Tk" /usr/bin/python3 "$top/bench/minimal_tk.py" >"$work/python"
  measure "Minimal Tk" /usr/bin/wish8.6 "$top/bench/minimal_tk.tcl" >"$work/wish"
  local t_ms t_kib p_ms p_kib w_ms
  t_ms=$(cut -d' ' -f1 "$work/tidora" | median); t_kib=$(cut -d' ' -f2 "$work/tidora" | median)
  p_ms=$(cut -d' ' -f1 "$work/python" | median); p_kib=$(cut -d' ' -f2 "$work/python" | median)
  w_ms=$(cut -d' ' -f1 "$work/wish" | median)
  printf 'time to mapped window (median of %s): Tidora %s ms, minimal tkinter %s ms, ratio %s\n' \
    "$runs" "$t_ms" "$p_ms" "$(awk -v a="$t_ms" -v b="$p_ms" 'BEGIN {printf "%.2f", a/b}')"
  printf 'time to mapped window (median of %s): Tidora %s ms, the same in bare wish %s ms, ratio %s\n' \
    "$runs" "$t_ms" "$w_ms" "$(awk -v a="$t_ms" -v b="$w_ms" 'BEGIN {printf "%.2f", a/b}')"
  printf 'peak memory after the first scan (median): Tidora %s KiB, minimal tkinter %s KiB, ratio %s\n' \
    "$t_kib" "$p_kib" "$(awk -v a="$t_kib" -v b="$p_kib" 'BEGIN {printf "%.2f", a/b}')"
}
run_all
