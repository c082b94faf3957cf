#!/usr/bin/env bash
# Start-up time to a mapped window and peak memory after the first scan, for
# Tidora and for a minimal window of the same few widgets (minimal_tk.py under
# Python's tkinter, and minimal_tk.tcl under the bare interpreter, wish), in
# the same run on a virtual display. Prints medians over RUNS rounds (default
# 7), each starting the three programs in turn, with the smallest and largest.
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

# One round starts each program once, in turn, so that a change of the
# machine's load falls on all three alike rather than on one of them.
measure_round() {
  rm -rf "$APPDATA"
  "$build/bench/startup_probe" "Tidora v$("$top/scripts/version")" 2 "$build/app/tidora" >>"$work/tidora"
  rm -rf "$APPDATA"
  "$build/bench/startup_probe" "Minimal Tk" 2 /usr/bin/python3 "$top/bench/minimal_tk.py" >>"$work/python"
  rm -rf "$APPDATA"
  "$build/bench/startup_probe" "Minimal Tk" 2 /usr/bin/wish8.6 "$top/bench/minimal_tk.tcl" >>"$work/wish"
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
spread() { sort -n | awk 'NR == 1 {low = $1} {high = $1} END {printf "%s-%s", low, high}'; }
# "median ms [smallest-largest]" of a column of one program's runs.
summary() { # file column
  printf '%s [%s]' "$(cut -d' ' -f"$2" "$1" | median)" "$(cut -d' ' -f"$2" "$1" | spread)"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }

run_all() {
  for _ in $(seq "$runs"); do
    measure_round
  done
  local t_ms p_ms w_ms t_kib p_kib
  t_ms=$(cut -d' ' -f1 "$work/tidora" | median); t_kib=$(cut -d' ' -f2 "$work/tidora" | median)
  p_ms=$(cut -d' ' -f1 "$work/python" | median); p_kib=$(cut -d' ' -f2 "$work/python" | median)
  w_ms=$(cut -d' ' -f1 "$work/wish" | median)
  printf 'load average at the end: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf 'time to mapped window, median of %s [smallest-largest]: Tidora %s ms, minimal tkinter %s ms, the same in bare wish %s ms\n' \
    "$runs" "$(summary "$work/tidora" 1)" "$(summary "$work/python" 1)" "$(summary "$work/wish" 1)"
  printf 'ratios of the medians: Tidora / tkinter %s, Tidora / wish %s\n' \
    "$(ratio "$t_ms" "$p_ms")" "$(ratio "$t_ms" "$w_ms")"
  printf 'peak memory after the first scan (median): Tidora %s KiB, minimal tkinter %s KiB, ratio %s\n' \
    "$t_kib" "$p_kib" "$(ratio "$t_kib" "$p_kib")"
}
run_all
