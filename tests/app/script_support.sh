# Sourced by the scripted tests of the built Windows programs: how they run
# wine, fail, wait with a deadline, and find a window.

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

# A wine prefix and home of their own in `$1`, emptied first, with a wine
# server that runs until the script ends. Sets `appdata`, the wine user's
# roaming application data, and `settings`, the program's settings file there,
# whose folder it makes.
start_private_wine() {
    rm -rf "$1"
    mkdir -p "$1"
    source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-env.sh"
    wine_environment "$1/wine"
    trap wine_stop EXIT
    wine_start
    # wine then draws each window's frame into its X window itself, so a frame
    # shows in the window's size; and a hidden window costs no wait for a
    # window manager the virtual display does not have. Such windows take no
    # keys.
    wine_unmanaged_windows
    appdata=$(wine_appdata)
    settings="$appdata/Tidora/settings.json"
    mkdir -p "$appdata/Tidora"
}
