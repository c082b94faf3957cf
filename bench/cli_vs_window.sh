#!/usr/bin/env bash
# Times `tidora-cli clean` against the window's clean run on the same freshly
# generated tree, and prints both medians and their ratio:
#   tidora-cli clean --only user_temp   the whole program: start, settings,
#                                       lock, log file, counters saved
#   tidora-bench clean-run              the window's run over the same folder
#                                       (its interface thread excepted)
#
# usage: bench/cli_vs_window.sh [BUILD_DIR] [WORK_DIR]
#   BUILD_DIR  build folder holding cli/tidora-cli and bench/ (default: ./build)
#   WORK_DIR   where the trees are made (default: /dev/shm, else $TMPDIR or /tmp)
# environment: FILES (default 100000), RUNS (default 5), SEED (default 1)
set -euo pipefail

BUILD_DIR=${1:-build}
if [[ -d /dev/shm && -w /dev/shm ]]; then
    DEFAULT_WORK=/dev/shm
else
    DEFAULT_WORK=${TMPDIR:-/tmp}
fi
WORK_DIR=${2:-$DEFAULT_WORK}
FILES=${FILES:-100000}
RUNS=${RUNS:-5}
SEED=${SEED:-1}

CLI=$BUILD_DIR/cli/tidora-cli
BENCH=$BUILD_DIR/bench/tidora-bench
GENTREE=$BUILD_DIR/bench/tidora-gentree
for program in "$CLI" "$BENCH" "$GENTREE"; do
    [[ -x $program ]] || { echo "missing $program: build the default targets first" >&2; exit 2; }
done

WORK=$(mktemp -d "$WORK_DIR/tidora-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
TREE=$WORK/tree
# The command line's own settings and log, away from the user's.
export APPDATA=$WORK/appdata LOCALAPPDATA=$WORK/localappdata TEMP=$TREE
mkdir -p "$APPDATA" "$LOCALAPPDATA"

generate() {
    rm -rf "$TREE"
    "$GENTREE" "$TREE" --files "$FILES" --seed "$SEED" >/dev/null
    du -sb "$TREE" >/dev/null # warm the cache for whichever runs next
}

# run_timed FILE CMD...: appends the wall seconds of one run of CMD to FILE.
run_timed() {
    local out=$1 start end
    shift
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }' >>"$out"
}

median() {
    sort -n "$1" | awk '{ v[NR] = $1 } END {
        if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "tree: $FILES files, seed $SEED, in $WORK_DIR; $RUNS runs each; load: $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo '?')"
: >"$WORK/cli.txt"
: >"$WORK/window.txt"
for run in $(seq 1 "$RUNS"); do
    generate
    run_timed "$WORK/cli.txt" "$CLI" clean --only user_temp --older-than 0 --quiet
    cli_left=$(find "$TREE" | wc -l)
    generate
    run_timed "$WORK/window.txt" "$BENCH" clean-run "$TREE"
    window_left=$(find "$TREE" | wc -l)
    # Both leave the same: the links to folders, which a clean never follows.
    [[ $cli_left == "$window_left" ]] ||
        { echo "tidora-cli left $cli_left entries, the window's run $window_left" >&2; exit 1; }
done
cli=$(median "$WORK/cli.txt")
window=$(median "$WORK/window.txt")
echo "median wall seconds (goal: ratio <= 1.0, allowing the program's start)"
awk -v c="$cli" -v w="$window" \
    'BEGIN { printf "tidora-cli clean %8s s vs window clean run %8s s  ratio %.2f\n", c, w, c / w }'
