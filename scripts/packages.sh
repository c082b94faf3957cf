# The Debian packages the project needs, by use (sourced by the scripts).
# ccache: a second build of the same sources compiles almost nothing.
BUILD_PACKAGES=(cmake g++ make pkg-config tcl8.6-dev tk8.6-dev nlohmann-json3-dev
                libboost-stacktrace-dev libgtest-dev fonts-dejavu-core ccache)
RUN_PACKAGES=(xvfb xauth)
# The interface tests on a virtual display; python3 reads the settings file in
# the end-to-end test, xdotool and x11-utils drive and find its windows;
# systemd-analyze checks the units of the scheduled clean.
TEST_PACKAGES=(xvfb xauth xdotool x11-utils python3 systemd)
# The Windows programs under wine: the tests, the zip and the installer;
# imagemagick finds "Clean now" by its colour in the high-DPI test.
WINE_PACKAGES=(mingw-w64 wine wine64 xvfb xauth xdotool x11-utils python3 imagemagick)
# The format check: one version of clang-format, since their layouts differ.
FORMAT_PACKAGES=(clang-format-14)
# The fuzz targets: clang with its libFuzzer and sanitizers.
FUZZ_PACKAGES=(clang libfuzzer-14-dev libclang-rt-14-dev)
# Tcl/Tk cross-built for Windows from Debian's sources (scripts/build-tk-windows).
WINDOWS_TK_PACKAGES=(mingw-w64 dpkg-dev make)
# The portable folder and its zip (scripts/build-windows), and the cross build
# that scripts/test-windows shares with it: the JSON library is header-only
# and GoogleTest is built from its sources, both taken from the host.
WINDOWS_PACKAGES=(mingw-w64 zip unzip cmake nlohmann-json3-dev googletest)
# The installer: wixl builds it, python3 lists its files (scripts/build-msi),
# msiinfo reads its tables back in the test.
MSI_PACKAGES=(wixl msitools python3)
# Authenticode signatures for the programs, DLLs and installer, when a
# certificate is given (scripts/sign-windows.sh); openssl makes the throwaway
# certificate the signing test signs with.
SIGN_PACKAGES=(osslsigncode openssl)
