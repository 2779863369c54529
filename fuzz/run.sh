#!/usr/bin/env bash
# Runs every fuzz target for a while, one after another on one core.
#   fuzz/run.sh <build folder> <seconds per target> [smoke]
# Two invocations with different FUZZ_TARGETS may run side by side (one per core): each
# target has its own working folder, seeds, corpus and log.
# FUZZ_TARGETS names the targets to run (all by default: parse parse_long run popup interpolate).
# parse_long is fuzz_parse on inputs of up to 512 KiB, tried at full length from the start,
# where the work that grows faster than the text shows.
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
# The run target alone gets the library of fuzz/lib, through which a program hands the
# executor nodes of the core's own kinds with any fields or none.
fresh_work_folder() {
    local work="$build/fuzz-work/$1"
    rm -rf "$work"
    mkdir -p "$work"
    if [ "$1" = run ]; then
        cp -r "$here/lib" "$work/lib"
    fi
    echo "$work"
}

binary_of() {
    case $1 in
        parse_long) echo parse ;;
        *) echo "$1" ;;
    esac
}

# What each target tries besides the defaults.
options_of() {
    case $1 in
        parse_long) echo "-max_len=524288 -len_control=0" ;;
    esac
}

# Seeds: the example programs and the console host's test programs for the targets that
# read whole programs, hand-written fragments for the others.
seed_folder() {
    local target=$1
    local seeds="$build/seeds/$target"
    rm -rf "$seeds"
    mkdir -p "$seeds"
    case $target in
        parse|parse_long|run)
            cp "$root"/examples/*.ovk "$seeds"/
            for f in "$root"/tests/cli/cases/*.ovk; do
                cp "$f" "$seeds/case_$(basename "$f")"
            done
            ;;
    esac
    if [ -d "$here/seeds/$target" ]; then
        cp "$here/seeds/$target"/* "$seeds"/
    fi
    # Every input that once crashed, hung or ran out of memory, generated at its size.
    python3 "$here/regressions.py" "$target" "$seeds"
    echo "$seeds"
}

export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1

status=0
for target in ${FUZZ_TARGETS:-parse parse_long run popup interpolate}; do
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
    # shellcheck disable=SC2046 # the options are words of their own
    (cd "$work" && nice -n 10 "$build/fuzz/fuzz_$(binary_of "$target")" "$corpus" "$seeds" $(options_of "$target") \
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
