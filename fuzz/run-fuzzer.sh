#!/usr/bin/env bash
# run-fuzzer.sh FUZZER SEED_CORPUS SECONDS
# The seed is fixed so that a run under ctest is repeatable: a finding there is a finding of the
# change under test, not of the dice. Longer campaigns set VEMO_FUZZ_SEED=0 (a random seed).
set -euo pipefail
fuzzer=$1 seeds=$2 seconds=$3
work=$(mktemp -d "${VEMO_TEST_TMP:-/tmp}/fz.XXXXXX")
exec "$fuzzer" -seed="${VEMO_FUZZ_SEED:-1}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work" "$seeds"
