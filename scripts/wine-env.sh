# Sourced: wine_environment FOLDER points wine at a prefix, home and data
# folders of its own below FOLDER. With the real home, wine would link the
# prefix's folders to it and take the real ~/.local/share/Trash for the
# recycle bin, which the program and its tests empty.
wine_environment() {
    local folder=$1
    export WINEPREFIX="$folder/prefix"
    export HOME="$folder/home"
    export XDG_DATA_HOME="$HOME/.local/share"
    export XDG_CONFIG_HOME="$HOME/.config"
    export XDG_CACHE_HOME="$HOME/.cache"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
    unset WAYLAND_DISPLAY
    mkdir -p "$WINEPREFIX" "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
}

# Starts a persistent wine server and fills the prefix on first use. Never
# pipe the output of this: the server keeps the pipe open.
wine_start() {
    wineserver -p
    local log="$WINEPREFIX/../warm-up.log"
    if ! wine cmd /c exit 2>"$log"; then
        cat "$log" >&2
        return 1
    fi
}

wine_stop() { wineserver -k 2>/dev/null || true; }

# The host folder of the wine user's roaming application data.
wine_appdata() { echo "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming"; }

# Leaves this prefix's windows to wine alone, not to an X window manager. The
# virtual display has none, and for a managed window wine waits up to two
# seconds for the manager at every hide or close: most of an interface test's
# time under wine. The program's own frame is drawn by Tk either way.
wine_unmanaged_windows() {
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
}

# The screen's DPI as Windows keeps it (96 at 100 % scaling, 144 at 150 %);
# programs started from then on see it.
wine_set_dpi() {
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
