#!/usr/bin/env bash
# Times the Windows build of the engine's walks under wine, the default number
# of workers against one, on the same freshly generated tree, and prints the
# median ratios:
#   tidora-bench.exe measure (20 exclusions matching nothing)   N workers vs 1
#   tidora-bench.exe clean   (a fresh tree for every run)       N workers vs 1
# wine is no Windows: its file system calls go through wineserver and the
# host's, so the ratios show whether the workers overlap, not what Windows
# gains. The figures are the walk's own seconds as tidora-bench prints them,
# which leave wine's process start out.
#
# usage: bench/engine_under_wine.sh [BUILD_DIR]
#   BUILD_DIR  the cross build of the benchmark programs (default: build-win-bench;
#              configured and built here when missing)
# environment: FILES (default 50000), RUNS (default 5), SEED (default 1),
#   WORKERS (default: the engine's own, the cores at most 4)
#
# wine runs with a prefix, home and data folder of its own below BUILD_DIR
# (scripts/wine-env.sh): with the real home it would take the real Trash for
# the recycle bin.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${1:-$root/build-win-bench}
FILES=${FILES:-50000}
RUNS=${RUNS:-5}
SEED=${SEED:-1}
WORKERS=${WORKERS:-}

cmake -S "$root" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DTIDORA_BUILD_UI=OFF -DTIDORA_BUILD_TESTS=OFF -DTIDORA_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j2 --target tidora-bench >/dev/null
# The tree is made natively: the same generator, the same tree, in far less time.
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" -j2 --target tidora-gentree >/dev/null
BENCH=$BUILD_DIR/bench/tidora-bench.exe
GENTREE=$root/build/bench/tidora-gentree

source "$root/scripts/wine-env.sh"
wine_environment "$BUILD_DIR/wine"
TREE=$WINEPREFIX/drive_c/bench-tree
WIN_TREE='C:\bench-tree'
WORK=$(mktemp -d)
trap 'wine_stop; rm -rf "$WORK" "$TREE"' EXIT
wine_start >/dev/null 2>&1

generate() {
    rm -rf "$TREE"
    "$GENTREE" "$TREE" --files "$FILES" --seed "$SEED" >/dev/null
    du -sb "$TREE" >/dev/null
}

EXCLUSIONS=()
for i in $(seq 1 10); do
    EXCLUSIONS+=("C:\\elsewhere\\nothing_$i")
    EXCLUSIONS+=("$WIN_TREE\\chain\\level000000\\no_such_folder_$i")
done

# timed FILE ARGS...: appends the walk's own seconds of one run to FILE.
timed() {
    local out=$1
    shift
    # Into a file, not a pipe: a pipe would wait for wineserver to let it go.
    wine "$BENCH" "$@" >"$WORK/run.txt" 2>/dev/null
    tr -d '\r' <"$WORK/run.txt" | awk '/^seconds/ { print $2 }' >>"$out"
}

median() {
    sort -n "$1" | awk '{ v[NR] = $1 } END {
        if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
spread() { sort -n "$1" | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s-%s", lo, hi }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

WORKER_ARGS=()
[[ -n $WORKERS ]] && WORKER_ARGS=(--workers "$WORKERS")

echo "tree: $FILES files, seed $SEED; $RUNS runs each; workers: ${WORKERS:-default}"
generate
: >"$WORK/measure.txt"
: >"$WORK/measure1.txt"
for run in $(seq 1 "$RUNS"); do
    timed "$WORK/measure.txt" measure "$WIN_TREE" "${WORKER_ARGS[@]}" "${EXCLUSIONS[@]}"
    timed "$WORK/measure1.txt" measure "$WIN_TREE" --workers 1 "${EXCLUSIONS[@]}"
done
: >"$WORK/clean.txt"
: >"$WORK/clean1.txt"
for run in $(seq 1 "$RUNS"); do
    generate
    timed "$WORK/clean.txt" clean "$WIN_TREE" "${WORKER_ARGS[@]}"
    generate
    timed "$WORK/clean1.txt" clean "$WIN_TREE" --workers 1
done

report() { # NAME OURS SINGLE
    printf '%-34s %7s s [%s] vs %7s s [%s]  ratio %5s\n' "$1" "$(median "$2")" "$(spread "$2")" \
        "$(median "$3")" "$(spread "$3")" "$(ratio "$(median "$2")" "$(median "$3")")"
}
echo "median seconds of the walk [min-max] (ratio = workers / one worker)"
report "measure, 20 exclusions" "$WORK/measure.txt" "$WORK/measure1.txt"
report "clean" "$WORK/clean.txt" "$WORK/clean1.txt"
