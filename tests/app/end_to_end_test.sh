#!/usr/bin/env bash
# The built program as a user runs it, on the test run's X display: click
# "Clean now" with real pointer events, close with the window manager's close
# request, and check the folders and files it leaves. A second round closes the
# window while a clean run is still deleting.
set -euo pipefail
tidora=$1
wm_close=$2
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export APPDATA=$work/appdata LOCALAPPDATA=$work/local WINDIR=$work/windows TEMP=$work/temp
state=$APPDATA/Tidora

start_program() {
  "$tidora" &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tidora v1\.1$' | head -n 1)
  [ -n "$window" ] || fail "the window never appeared"
}

# The "Clean now" button is the only 220 x 46 window; click its middle.
click_clean_now() {
  local line x y
  line=$(xwininfo -root -tree | grep -E ' 220x46\+' | head -n 1)
  [ -n "$line" ] || fail "no Clean now button on screen"
  read -r x y < <(sed -E 's/.* \+(-?[0-9]+)\+(-?[0-9]+)$/\1 \2/' <<<"$line")
  xdotool mousemove $((x + 110)) $((y + 23)) click 1
}

wait_for() { # seconds, command...
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

close_and_wait() {
  "$wm_close" "$window"
  wait_for 10 bash -c "! kill -0 $pid 2>/dev/null" || fail "the program did not end after the close request"
  wait "$pid" || fail "the program ended with status $?"
  pid=
}

json_value() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$@"; }

# ---- round 1: clean a small folder
mkdir -p "$TEMP/sub/deeper" "$state"
head -c 3072 /dev/zero >"$TEMP/a.tmp"
head -c 1024 /dev/zero >"$TEMP/sub/deeper/b.tmp"
echo '{"selected_categories": {"user_temp": true, "recycle_bin": false}}' >"$state/settings.json"
start_program
sleep 1 # the first scan
click_clean_now
wait_for 20 bash -c "[ -z \"\$(ls -A '$TEMP')\" ]" || fail "the folder was not emptied"
wait_for 20 grep -q 'Cleanup finished. Total freed: 4.0 KB' "$state/cleaner_log.txt" ||
  fail "the log file lacks the run's end"
sleep 1 # the run saves the settings, then scans once more
close_and_wait
[ "$(json_value "$state/settings.json" lifetime_freed)" = 4096 ] || fail "lifetime_freed not saved"
grep -q '   2 file(s) deleted, 4.0 KB freed' "$state/cleaner_log.txt" || fail "no count line"
grep -q 'Cleaning Temporary files (user) ...' "$state/cleaner_log.txt" || fail "no step line"
[ ! -e "$state/crash_log.txt" ] || fail "a crash was logged: $(cat "$state/crash_log.txt")"
[ -d "$TEMP" ] || fail "the cleaned folder itself was removed"

# ---- round 2: close while a run is deleting many files
for d in $(seq 1 40); do
  mkdir -p "$TEMP/d$d"
  (cd "$TEMP/d$d" && touch $(seq -f 'f%g' 1 1000))
done
start_program
sleep 0.5
click_clean_now
sleep 0.2
close_and_wait
python3 -m json.tool "$state/settings.json" >/dev/null || fail "settings.json is not whole"
[ ! -e "$state/crash_log.txt" ] || fail "a crash was logged: $(cat "$state/crash_log.txt")"
echo "end-to-end: passed"
