# The Debian packages the project needs, by use (sourced by the scripts).
BUILD_PACKAGES=(cmake g++ make pkg-config tcl8.6-dev tk8.6-dev nlohmann-json3-dev
                libboost-stacktrace-dev libgtest-dev fonts-dejavu-core)
RUN_PACKAGES=(xvfb xauth)
# python3 reads the settings file in the end-to-end test; msitools' msiinfo
# reads the installer's tables.
TEST_PACKAGES=(xvfb xauth xdotool x11-utils python3 mingw-w64 wine wine64 msitools)
# The format check: one version of clang-format, since their layouts differ.
FORMAT_PACKAGES=(clang-format-14)
# The fuzz targets: clang with its libFuzzer and sanitizers.
FUZZ_PACKAGES=(clang libfuzzer-14-dev libclang-rt-14-dev)
# Tcl/Tk cross-built for Windows from Debian's sources (scripts/build-tk-windows).
WINDOWS_TK_PACKAGES=(mingw-w64 dpkg-dev make)
# The portable folder and its zip (scripts/build-windows).
WINDOWS_PACKAGES=(mingw-w64 zip unzip cmake)
# The installer (scripts/build-msi): wixl builds it, python3 lists its files.
MSI_PACKAGES=(wixl python3)
