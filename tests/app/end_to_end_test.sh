#!/usr/bin/env bash
# The built program as a user runs it, on the test run's X display: click
# "Clean now" with real pointer events, close with the window manager's close
# request, and check the folders and files it leaves. A second round closes the
# window while a clean run is still deleting; a last one runs tidora-cli
# beside the open window.
#
# Usage: end_to_end_test.sh TIDORA WM_CLOSE_REQUEST VERSION TIDORA_CLI
set -euo pipefail
tidora=$1
wm_close=$2
version=$3
cli=$4
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export APPDATA=$work/appdata LOCALAPPDATA=$work/local WINDIR=$work/windows TEMP=$work/temp
# The browsers' caches are found below the home on Linux: the program's clean
# must never reach the machine's own.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
state=$APPDATA/Tidora

start_program() {
  "$tidora" &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name "^Tidora v${version//./\\.}\$" | head -n 1)
  [ -n "$window" ] || fail "the window never appeared"
}

json_value() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$@"; }
export -f json_value

wait_for() { # seconds, command...
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# Clicks the middle of the only window of a size once it is on screen: the
# canvas of a button ("Clean now" is 220 x 46, the gear 32 x 28, "Save" 380 x 36).
click_window_of_size() { # width height what
  local line x y
  wait_for 20 bash -c "xwininfo -root -tree | grep -qE ' $1x$2\+'" || fail "no $3 on screen"
  line=$(xwininfo -root -tree | grep -E " $1x$2\+" | head -n 1)
  read -r x y < <(sed -E 's/.* \+(-?[0-9]+)\+(-?[0-9]+)$/\1 \2/' <<<"$line")
  xdotool mousemove $(($x + $1 / 2)) $(($y + $2 / 2)) click 1
}
click_clean_now() { click_window_of_size 220 46 "Clean now button"; }

close_and_wait() {
  "$wm_close" "$window"
  wait_for 10 bash -c "! kill -0 $pid 2>/dev/null" || fail "the program did not end after the close request"
  wait "$pid" || fail "the program ended with status $?"
  pid=
}

# ---- round 1: clean a small folder
mkdir -p "$TEMP/sub/deeper" "$state"
head -c 3072 /dev/zero >"$TEMP/a.tmp"
head -c 1024 /dev/zero >"$TEMP/sub/deeper/b.tmp"
echo '{"language": "en", "keep_recent_hours": 0, "selected_categories": {"user_temp": true, "recycle_bin": false}}' >"$state/settings.json"
start_program
click_clean_now
wait_for 20 bash -c "[ -z \"\$(ls -A '$TEMP')\" ]" || fail "the folder was not emptied"
wait_for 20 grep -q 'Cleanup finished. Total freed: 4.0 KB' "$state/cleaner_log.txt" ||
  fail "the log file lacks the run's end"
# The run saves the settings at its end.
wait_for 20 bash -c "[ \"\$(json_value '$state/settings.json' lifetime_freed)\" = 4096 ]" ||
  fail "the run did not save lifetime_freed"
close_and_wait
[ "$(json_value "$state/settings.json" lifetime_freed)" = 4096 ] || fail "lifetime_freed not saved"
grep -q '   2 file(s) deleted, 4.0 KB freed' "$state/cleaner_log.txt" || fail "no count line"
grep -q 'Cleaning Temporary files (user) ...' "$state/cleaner_log.txt" || fail "no step line"
[ ! -e "$state/crash_log.txt" ] || fail "a crash was logged: $(cat "$state/crash_log.txt")"
[ -d "$TEMP" ] || fail "the cleaned folder itself was removed"

# ---- round 2: close while a run is deleting many files
for d in $(seq 1 60); do
  mkdir -p "$TEMP/d$d"
  (cd "$TEMP/d$d" && touch $(seq -f 'f%g' 1 1000))
done
start_program
runs_before=$(grep -c 'Cleanup started' "$state/cleaner_log.txt")
click_clean_now
# The log file shows the deleting under way (the window writes it every 150 ms).
wait_for 20 bash -c "[ \$(grep -c 'Cleaning Temporary files (user)' '$state/cleaner_log.txt') -ge 2 ]" ||
  fail "the second run never started"
close_and_wait
[ "$(grep -c 'Cleanup started' "$state/cleaner_log.txt")" = $((runs_before + 1)) ] ||
  fail "the second run is not in the log"
[ "$(grep -c 'Cleanup finished' "$state/cleaner_log.txt")" = 1 ] ||
  fail "the second run finished before the close: nothing proved"
[ -n "$(ls -A "$TEMP")" ] || fail "the folder was emptied before the close"
python3 -m json.tool "$state/settings.json" >/dev/null || fail "settings.json is not whole"
# A run cut short by the close adds nothing to the lifetime counter.
[ "$(json_value "$state/settings.json" lifetime_freed)" = 4096 ] || fail "lifetime_freed changed"
[ ! -e "$state/crash_log.txt" ] || fail "a crash was logged: $(cat "$state/crash_log.txt")"

# ---- round 3: a threshold typed into the settings dialog and saved
start_program
click_window_of_size 32 28 "settings button"
dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Settings$' | head -n 1)
[ -n "$dialog" ] || fail "the settings dialog never appeared"
xdotool windowfocus --sync "$dialog"
# Tab reaches the yellow entry at its fifth stop, after the language and theme
# choices, and selects its text, which typing replaces.
xdotool key --window "$dialog" Tab Tab Tab Tab Tab
xdotool type --window "$dialog" 250
click_window_of_size 380 36 "Save button"
wait_for 10 bash -c "[ \"\$(json_value '$state/settings.json' threshold_yellow_mb)\" = 250 ]" ||
  fail "the typed threshold was not saved"
close_and_wait
[ "$(json_value "$state/settings.json" threshold_yellow_mb)" = 250 ] || fail "the threshold was lost on close"
# ---- round 4: tidora-cli beside the open window
for d in $(seq 1 60); do
  mkdir -p "$TEMP/e$d"
  (cd "$TEMP/e$d" && touch $(seq -f 'f%g' 1 1000))
done
start_program
runs_before=$(grep -c 'Cleaning Temporary files (user)' "$state/cleaner_log.txt")
click_clean_now
wait_for 20 bash -c "[ \$(grep -c 'Cleaning Temporary files (user)' '$state/cleaner_log.txt') -gt $runs_before ]" ||
  fail "the window's run never started"
status=0
"$cli" clean --only user_temp --quiet || status=$?
[ "$status" = 4 ] || fail "tidora-cli cleaned beside the window's run (status $status, not 4)"
wait_for 60 bash -c "[ \$(grep -c 'Cleanup finished' '$state/cleaner_log.txt') = 2 ]" ||
  fail "the window's run never finished"
head -c 2048 /dev/zero >"$TEMP/from-the-command-line.tmp"
# The run's last line is in the file a moment before its lock is let go.
status=4
deadline=$((SECONDS + 10))
while [ "$status" = 4 ] && [ $SECONDS -lt $deadline ]; do
  status=0
  "$cli" clean --only user_temp --quiet || status=$?
done
[ "$status" = 0 ] || fail "tidora-cli clean ended with status $status"
[ "$(json_value "$state/settings.json" lifetime_freed)" = 6144 ] ||
  fail "tidora-cli did not add its bytes to lifetime_freed"
# The window's save on closing keeps the bytes the command line added.
close_and_wait
[ "$(json_value "$state/settings.json" lifetime_freed)" = 6144 ] ||
  fail "closing the window dropped the command line's bytes"
[ "$(json_value "$state/settings.json" threshold_yellow_mb)" = 250 ] || fail "the threshold was lost"
[ ! -e "$state/crash_log.txt" ] || fail "a crash was logged: $(cat "$state/crash_log.txt")"
echo "end-to-end: passed"
