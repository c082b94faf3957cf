# Sourced by scripts/build-windows and scripts/build-msi: Authenticode
# signatures, made with osslsigncode, for every program, DLL and installer they
# ship. Without a signature SmartScreen warns at every download, and Smart App
# Control (Windows 11) refuses to run the programs at all.
#
# The certificate comes from the environment:
#   TIDORA_SIGN_PFX        the PKCS#12 file (.pfx, .p12) with the code-signing
#                          key, its certificate and the chain up to the root
#   TIDORA_SIGN_PASSWORD   that file's password; osslsigncode reads it from a
#                          pipe, so it never shows on a command line (ps)
#   TIDORA_SIGN_TIMESTAMP  optional: an RFC 3161 time-stamping server's URL. A
#                          time-stamped signature stays valid after the
#                          certificate expires; without one, it does not.
# Without TIDORA_SIGN_PFX nothing is signed, and the build says so in one line.

# sign_windows_files FILE...: signs each PE file or MSI in place, or says once
# per build (a build-msi started by build-windows stays quiet) that the build
# is unsigned.
sign_windows_files() {
    if [[ -z "${TIDORA_SIGN_PFX:-}" ]]; then
        if [[ -z "${TIDORA_SIGN_UNSIGNED_SAID:-}" ]]; then
            echo "Unsigned build: set TIDORA_SIGN_PFX and TIDORA_SIGN_PASSWORD to sign it" \
                "(README, \"Signing a release\")"
            export TIDORA_SIGN_UNSIGNED_SAID=1
        fi
        return 0
    fi
    if [[ ! -f "$TIDORA_SIGN_PFX" ]]; then
        echo "TIDORA_SIGN_PFX: no file $TIDORA_SIGN_PFX" >&2
        return 1
    fi
    local root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    source "$root/scripts/packages.sh"
    "$root/scripts/ensure-packages" "${SIGN_PACKAGES[@]}" || return 1

    local timestamp=() file signed names=()
    if [[ -n "${TIDORA_SIGN_TIMESTAMP:-}" ]]; then
        timestamp=(-ts "$TIDORA_SIGN_TIMESTAMP")
    fi
    for file in "$@"; do
        signed="$file.signed"
        rm -f "$signed"
        # The description is the program name Windows shows in its elevation
        # prompt. printf is a shell builtin: the password is in no process's
        # arguments.
        if ! osslsigncode sign -pkcs12 "$TIDORA_SIGN_PFX" \
            -readpass <(printf '%s' "${TIDORA_SIGN_PASSWORD-}") \
            -h sha256 -n Tidora "${timestamp[@]}" -in "$file" -out "$signed" >/dev/null; then
            rm -f "$signed"
            echo "Could not sign $file" >&2
            return 1
        fi
        chmod --reference="$file" "$signed" && mv -f "$signed" "$file" || return 1
        names+=("$(basename "$file")")
    done
    echo "Signed: ${names[*]}"
}
