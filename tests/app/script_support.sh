# Sourced by the scripted tests of the built Windows programs: how they fail,
# wait with a deadline, and find a window.

fail() { echo "FAIL: $*" >&2; exit 1; }

wait_for() { # seconds, command...
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [[ $SECONDS -lt $deadline ]] || return 1
        sleep 0.1
    done
}

# The id of the visible X window named exactly `$1`, once it shows. A search
# that meets a window as it goes away ends with an X error: it is tried again.
window_named() {
    local deadline=$((SECONDS + 30)) found
    until found=$(xdotool search --onlyvisible --name "^${1//./\\.}\$" 2>/dev/null | head -n 1) &&
        [[ -n "$found" ]]; do
        [[ $SECONDS -lt $deadline ]] || return 1
        sleep 0.1
    done
    echo "$found"
}

# Whether the process `$1` has ended.
ended() { ! kill -0 "$1" 2>/dev/null; }
