#!/usr/bin/env bash
# windows_signing_test.sh WORK
#
# The Windows build signed as a release is signed: with a throwaway
# self-signed code-signing certificate made in WORK, scripts/build-windows
# builds out/windows. Every program and DLL of the folder, of the zip and
# inside the installer, and the installer itself, must then carry an intact
# Authenticode signature by that certificate, checked with `osslsigncode
# verify` and the certificate as the trusted root; a byte changed after
# signing must fail the check. The certificate's password, which holds
# characters a shell would expand, must reach no command line and no output.
# A wrong password fails the build, and leaves no folder, zip or installer
# behind; without a certificate, the build says in one line that it is
# unsigned.
#
# The signed build stays in out/windows, where the zip and msi stages run it
# under wine.
set -euo pipefail
if [[ $# -ne 1 ]]; then
    echo "usage: $0 WORK" >&2
    exit 2
fi
work=$(mkdir -p "$1" && cd "$1" && pwd)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tests/app/script_support.sh"
source "$root/scripts/packages.sh"
# msitools unpacks the installer, unzip the zip.
"$root/scripts/ensure-packages" "${SIGN_PACKAGES[@]}" "${MSI_PACKAGES[@]}" unzip
rm -rf "$work"
mkdir -p "$work"
# A certificate or time-stamping server of the caller's plays no part.
unset TIDORA_SIGN_PFX TIDORA_SIGN_PASSWORD TIDORA_SIGN_TIMESTAMP TIDORA_SIGN_UNSIGNED_SAID

# The throwaway certificate: one that only this run trusts.
certificate_name="Tidora throwaway signing test $(openssl rand -hex 4)"
token=$(openssl rand -hex 8)
password="throw away \$HOME 'q\"' \\ $token"
printf '%s' "$password" >"$work/password"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$certificate_name" \
    -addext extendedKeyUsage=codeSigning -keyout "$work/key.pem" -out "$work/certificate.pem" \
    2>"$work/openssl.log" || { cat "$work/openssl.log" >&2; fail "openssl made no certificate"; }
openssl pkcs12 -export -in "$work/certificate.pem" -inkey "$work/key.pem" \
    -out "$work/throwaway.pfx" -passout "file:$work/password" || fail "openssl made no PFX file"

# Every osslsigncode the build starts is recorded with its arguments.
real_osslsigncode=$(command -v osslsigncode)
mkdir -p "$work/bin"
cat >"$work/bin/osslsigncode" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/osslsigncode-arguments"
exec "$real_osslsigncode" "\$@"
EOF
chmod +x "$work/bin/osslsigncode"

version=$("$root/scripts/version")
folder="$root/out/windows/Tidora"
zip_file="$root/out/windows/Tidora-$version-win64.zip"
msi="$root/out/windows/Tidora-$version-x64.msi"

# Without a certificate: unsigned, and one line of the whole build, the
# installer's included, says so.
"$root/scripts/build-windows" >"$work/unsigned.log" 2>&1 ||
    { cat "$work/unsigned.log" >&2; fail "build-windows without a certificate failed"; }
[[ $(grep -c "Unsigned build" "$work/unsigned.log") == 1 ]] ||
    fail "build-windows without a certificate did not say once that it is unsigned: $(cat "$work/unsigned.log")"
for unsigned in "$folder/bin/tidora.exe" "$msi"; do
    if osslsigncode verify -in "$unsigned" >/dev/null 2>&1; then
        fail "$unsigned, built without a certificate, carries a signature"
    fi
done

# A wrong password fails the build, says so without the password, and leaves
# neither a half-signed folder nor a zip or installer.
if TIDORA_SIGN_PFX="$work/throwaway.pfx" TIDORA_SIGN_PASSWORD="not $token" \
    "$root/scripts/build-windows" >"$work/wrong-build.log" 2>&1; then
    fail "build-windows with a wrong password succeeded"
fi
grep -q "Could not sign" "$work/wrong-build.log" ||
    fail "build-windows with a wrong password did not say why it failed: $(tail -n 5 "$work/wrong-build.log")"
! grep -qF "$token" "$work/wrong-build.log" || fail "the failed build printed the password"
for leftover in "$folder" "$zip_file" "$msi"; do
    [[ ! -e "$leftover" ]] || fail "build-windows with a wrong password left $leftover"
done

PATH="$work/bin:$PATH" TIDORA_SIGN_PFX="$work/throwaway.pfx" TIDORA_SIGN_PASSWORD="$password" \
    "$root/scripts/build-windows" 2>&1 | tee "$work/build.log"
grep -q . "$work/osslsigncode-arguments" 2>/dev/null || fail "the build started no osslsigncode"
! grep -qF "$token" "$work/osslsigncode-arguments" ||
    fail "the password is on osslsigncode's command line: $(grep -F "$token" "$work/osslsigncode-arguments")"
! grep -qF "$token" "$work/build.log" || fail "the build printed the password"
! grep -q "Unsigned build" "$work/build.log" || fail "a build with a certificate says it is unsigned"

# check_signed FILE: FILE carries an intact signature by the throwaway
# certificate, which verify takes for the root it chains to.
check_signed() {
    local report="$work/verify.txt"
    osslsigncode verify -CAfile "$work/certificate.pem" -in "$1" >"$report" 2>&1 ||
        fail "$1: osslsigncode verify failed: $(grep -iE 'mismatch|error|failed|no signature' "$report" | head -n 3)"
    grep -q '^Signature verification: ok' "$report" || fail "$1: verify did not report the signature ok"
    grep -qF "Subject: /CN=$certificate_name" "$report" || fail "$1: not signed by the throwaway certificate"
    grep -q 'Text description: Tidora' "$report" || fail "$1: the signature names no program Tidora"
}
# check_folder FOLDER WHAT: every program and DLL in FOLDER is signed, and
# they are those of the laid-out folder.
shipped=$(cd "$folder" && find . -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort)
for name in tidora.exe tidora-cli.exe tcl86.dll tk86.dll zlib1.dll; do
    grep -qx "./bin/$name" <<<"$shipped" || fail "the folder ships no bin/$name"
done
check_folder() {
    local found file
    found=$(cd "$1" && find . -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort)
    [[ "$found" == "$shipped" ]] || fail "$2 holds the programs and DLLs '$found', not '$shipped'"
    while read -r file; do check_signed "$1/$file"; done <<<"$found"
}

check_folder "$folder" "out/windows/Tidora"
mkdir -p "$work/zip"
unzip -q "$zip_file" -d "$work/zip"
check_folder "$work/zip/Tidora" "the zip"
check_signed "$msi"
mkdir -p "$work/msi"
(cd "$work/msi" && msiextract "$msi" >/dev/null)
installed=$(find "$work/msi" -type f -name tidora.exe -path '*/bin/*' | head -n 1)
[[ -n "$installed" ]] || fail "no bin/tidora.exe in the installer"
check_folder "$(dirname "$(dirname "$installed")")" "the installer"

# A byte changed after signing fails the check: it reads the signature, not
# just its presence.
cp "$folder/bin/tidora-cli.exe" "$work/changed.exe"
printf '\x5a' | dd of="$work/changed.exe" bs=1 seek=4096 conv=notrunc status=none
cmp -s "$folder/bin/tidora-cli.exe" "$work/changed.exe" &&
    printf '\x5b' | dd of="$work/changed.exe" bs=1 seek=4096 conv=notrunc status=none
if (check_signed "$work/changed.exe") 2>/dev/null; then
    fail "a signed program changed after signing passes the check"
fi

# A wrong password fails the installer's build on its own too, and leaves no
# installer.
if TIDORA_SIGN_PFX="$work/throwaway.pfx" TIDORA_SIGN_PASSWORD="not $token" \
    "$root/scripts/build-msi" --out "$work/wrong.msi" >"$work/wrong.log" 2>&1; then
    fail "build-msi with a wrong password succeeded"
fi
[[ ! -e "$work/wrong.msi" ]] || fail "build-msi with a wrong password left $work/wrong.msi"

echo "PASS: tidora.exe, tidora-cli.exe and every DLL ($(wc -l <<<"$shipped") files) in the folder," \
    "the zip and the installer, and the installer itself, carry an intact signature by the" \
    "throwaway certificate; the password reached no command line and no output; a changed byte" \
    "fails the check; a wrong password fails the build and leaves nothing; without a certificate" \
    "the build says in one line that it is unsigned"
