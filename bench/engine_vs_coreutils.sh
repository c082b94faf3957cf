#!/usr/bin/env bash
# Times the engine's walks against the standard tools on the same freshly
# generated tree, warm cache, and prints the median ratios:
#   tidora-bench measure   vs  du -sb   (also with 20 exclusions matching nothing, and
#                                        keeping files of the last 24 hours: all of them)
#   tidora-bench clean     vs  rm -rf   (a fresh tree for every deletion run)
#
# usage: bench/engine_vs_coreutils.sh [BUILD_DIR] [WORK_DIR]
#   BUILD_DIR  build folder holding bench/tidora-bench (default: ./build)
#   WORK_DIR   where the trees are made (default: /dev/shm, else $TMPDIR or /tmp).
#              A memory file system keeps the disk's own costs (journal, discard)
#              out of the comparison; pass a disk folder to include them.
# environment: FILES (default 200000), RUNS (default 5), SEED (default 1),
#   WORKERS (the engine's default when unset: the cores, at most 4),
#   BASELINE (another tidora-bench, an older build, say: timed in the same
#   runs, side by side, so that before and after meet the same machine),
#   SINGLE=1 (also times our own walks with one worker, for the overlap alone)
#
# The figures are wall-clock seconds and, where /usr/bin/time exists, CPU
# seconds (user + system), which stay steadier on a busy machine, and the
# peak resident memory. Each line gives the median and, in brackets, the
# smallest and largest of the runs.
set -euo pipefail

BUILD_DIR=${1:-build}
if [[ -d /dev/shm && -w /dev/shm ]]; then
    DEFAULT_WORK=/dev/shm
else
    DEFAULT_WORK=${TMPDIR:-/tmp}
fi
WORK_DIR=${2:-$DEFAULT_WORK}
FILES=${FILES:-200000}
RUNS=${RUNS:-5}
SEED=${SEED:-1}

BENCH=$BUILD_DIR/bench/tidora-bench
GENTREE=$BUILD_DIR/bench/tidora-gentree
for program in "$BENCH" "$GENTREE"; do
    [[ -x $program ]] || { echo "missing $program: build the default targets first" >&2; exit 2; }
done

WORKERS=${WORKERS:-}
BASELINE=${BASELINE:-}
SINGLE=${SINGLE:-}
WORKER_ARGS=()
[[ -n $WORKERS ]] && WORKER_ARGS=(--workers "$WORKERS")

WORK=$(mktemp -d "$WORK_DIR/tidora-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
TREE=$WORK/tree

TIME_BIN=/usr/bin/time
[[ -x $TIME_BIN ]] || TIME_BIN=

# run_timed FILE CMD...: appends "wall cpu peak_kb" of one run of CMD to FILE.
run_timed() {
    local out=$1
    shift
    if [[ -n $TIME_BIN ]]; then
        "$TIME_BIN" -f '%e %U %S %M' -o "$WORK/time.txt" "$@" >/dev/null
        awk '{ printf "%.3f %.3f %d\n", $1, $2 + $3, $4 }' "$WORK/time.txt" >>"$out"
    else
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f 0 0\n", e - s }' >>"$out"
    fi
}

# median FILE COLUMN
median() {
    sort -n -k"$2,$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
        if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# spread FILE COLUMN: "smallest-largest"
spread() { sort -n -k"$2,$2" "$1" | awk -v c="$2" 'NR == 1 { lo = $c } { hi = $c } END { printf "%s-%s", lo, hi }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

generate() {
    rm -rf "$TREE"
    "$GENTREE" "$TREE" --files "$FILES" --seed "$SEED" >/dev/null
    du -sb "$TREE" >/dev/null # warm the cache for whichever tool runs next
}

EXCLUSIONS=()
for i in $(seq 1 10); do
    EXCLUSIONS+=("$WORK/elsewhere/nothing_$i")
    EXCLUSIONS+=("$TREE/chain/level000000/no_such_folder_$i")
done

echo "tree: $FILES files, seed $SEED, in $WORK_DIR; $RUNS runs each; workers: ${WORKERS:-default}; load: $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo '?')"
generate
"$BENCH" measure "$TREE" >/dev/null
echo "du -sb bytes: $(du -sb "$TREE" | cut -f1), tidora: $("$BENCH" measure "$TREE" | awk '/^bytes|^files/ { printf "%s %s  ", $1, $2 }')"

: >"$WORK/measure.txt"
: >"$WORK/measure_excl.txt"
: >"$WORK/measure_recent.txt"
: >"$WORK/du.txt"
: >"$WORK/base_measure_excl.txt"
: >"$WORK/single_measure_excl.txt"
for run in $(seq 1 "$RUNS"); do
    run_timed "$WORK/measure.txt" "$BENCH" measure "$TREE" "${WORKER_ARGS[@]}"
    run_timed "$WORK/du.txt" du -sb "$TREE"
    run_timed "$WORK/measure_excl.txt" "$BENCH" measure "$TREE" "${WORKER_ARGS[@]}" "${EXCLUSIONS[@]}"
    run_timed "$WORK/measure_recent.txt" "$BENCH" measure "$TREE" "${WORKER_ARGS[@]}" --keep-recent 24
    if [[ -n $BASELINE ]]; then
        run_timed "$WORK/base_measure_excl.txt" "$BASELINE" measure "$TREE" "${EXCLUSIONS[@]}"
    fi
    if [[ -n $SINGLE ]]; then
        run_timed "$WORK/single_measure_excl.txt" "$BENCH" measure "$TREE" --workers 1 "${EXCLUSIONS[@]}"
    fi
done

: >"$WORK/clean.txt"
: >"$WORK/rm.txt"
: >"$WORK/base_clean.txt"
: >"$WORK/single_clean.txt"
for run in $(seq 1 "$RUNS"); do
    generate
    run_timed "$WORK/clean.txt" "$BENCH" clean "$TREE" "${WORKER_ARGS[@]}"
    generate
    run_timed "$WORK/rm.txt" rm -rf "$TREE"
    if [[ -n $BASELINE ]]; then
        generate
        run_timed "$WORK/base_clean.txt" "$BASELINE" clean "$TREE"
    fi
    if [[ -n $SINGLE ]]; then
        generate
        run_timed "$WORK/single_clean.txt" "$BENCH" clean "$TREE" --workers 1
    fi
done

report() { # NAME OURS THEIRS
    local ours_wall ours_cpu theirs_wall theirs_cpu
    ours_wall=$(median "$2" 1)
    ours_cpu=$(median "$2" 2)
    theirs_wall=$(median "$3" 1)
    theirs_cpu=$(median "$3" 2)
    printf '%-38s %7s s [%s] vs %7s s [%s]  ratio %5s   (cpu %6s s vs %6s s  ratio %5s; peak %s kB)\n' "$1" \
        "$ours_wall" "$(spread "$2" 1)" "$theirs_wall" "$(spread "$3" 1)" \
        "$(ratio "$ours_wall" "$theirs_wall")" \
        "$ours_cpu" "$theirs_cpu" "$(ratio "$ours_cpu" "$theirs_cpu")" "$(median "$2" 3)"
}

echo "median wall seconds [min-max] (ratio = tidora / coreutils; goals: measure with exclusions <= 0.60, clean <= 0.90)"
report "measure vs du -sb" "$WORK/measure.txt" "$WORK/du.txt"
report "measure, 20 exclusions vs du -sb" "$WORK/measure_excl.txt" "$WORK/du.txt"
report "measure, keeping 24 h vs du -sb" "$WORK/measure_recent.txt" "$WORK/du.txt"
report "clean vs rm -rf" "$WORK/clean.txt" "$WORK/rm.txt"
if [[ -n $BASELINE ]]; then
    report "baseline: measure, 20 excl. vs du -sb" "$WORK/base_measure_excl.txt" "$WORK/du.txt"
    report "baseline: clean vs rm -rf" "$WORK/base_clean.txt" "$WORK/rm.txt"
fi
if [[ -n $SINGLE ]]; then
    report "1 worker: measure, 20 excl. vs du -sb" "$WORK/single_measure_excl.txt" "$WORK/du.txt"
    report "1 worker: clean vs rm -rf" "$WORK/single_clean.txt" "$WORK/rm.txt"
    report "measure, 20 excl. vs 1 worker" "$WORK/measure_excl.txt" "$WORK/single_measure_excl.txt"
    report "clean vs 1 worker" "$WORK/clean.txt" "$WORK/single_clean.txt"
fi
