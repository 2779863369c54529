#!/usr/bin/env bash
# Runs every fuzz target for a while, one after another on one core.
#   fuzz/run.sh <build folder> <seconds per target> [smoke]
# Two invocations with different FUZZ_TARGETS may run side by side (one per core): each
# target has its own working folder, seeds, corpus and log.
# FUZZ_TARGETS names the targets to run (all four by default: parse run popup interpolate).
# A campaign keeps its corpora in <build folder>/corpus/<target> and grows them run after
# run; a smoke starts from the seeds alone and keeps nothing. Crashing inputs land in
# <build folder>/artifacts/<target>/, and the script fails when any target found one.
set -euo pipefail

build=$(realpath "$1")
seconds=$2
mode=${3:-campaign}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

# A program can import libraries from a lib folder in the working directory: each fuzzer
# runs in an empty one of its own so that none is found.
fresh_work_folder() {
    local work="$build/fuzz-work/$1"
    rm -rf "$work"
    mkdir -p "$work"
    echo "$work"
}

# Seeds: the example programs and the console host's test programs for the targets that
# read whole programs, hand-written fragments for the others.
seed_folder() {
    local target=$1
    local seeds="$build/seeds/$target"
    rm -rf "$seeds"
    mkdir -p "$seeds"
    case $target in
        parse|run)
            cp "$root"/examples/*.ovk "$seeds"/
            for f in "$root"/tests/cli/cases/*.ovk; do
                cp "$f" "$seeds/case_$(basename "$f")"
            done
            ;;
    esac
    if [ -d "$here/seeds/$target" ]; then
        cp "$here/seeds/$target"/* "$seeds"/
    fi
    echo "$seeds"
}

export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1

status=0
for target in ${FUZZ_TARGETS:-parse run popup interpolate}; do
    seeds=$(seed_folder "$target")
    work=$(fresh_work_folder "$target")
    if [ "$mode" = smoke ]; then
        corpus="$work/corpus-$target"
    else
        corpus="$build/corpus/$target"
    fi
    artifacts="$build/artifacts/$target"
    mkdir -p "$corpus" "$artifacts"
    echo "== fuzz_$target: ${seconds}s"
    log="$build/fuzz_$target.log"
    set +e
    (cd "$work" && nice -n 10 "$build/fuzz/fuzz_$target" "$corpus" "$seeds" \
        -dict="$here/vok.dict" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1)
    rc=$?
    set -e
    grep -E '^#[0-9]+ +(INITED|DONE)|^==[0-9]+==ERROR|^SUMMARY|^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)|Test unit written' "$log" || true
    if [ $rc -ne 0 ]; then
        echo "!! fuzz_$target failed (exit $rc): see $log and $artifacts/"
        status=1
    fi
done
exit $status
