#!/usr/bin/env bash
# check-model-campaign.sh PROGRAM
# A long campaign of the random model test (many seeds) prints a line for every seed it passes,
# so that the runner's stall limit, which ends a test that prints nothing for a while, ends only
# a real hang and never a campaign that is still working.
set -uo pipefail
program=$1
first=700569 seeds=4 steps=3
out=$(VEMO_MODEL_SEED=$first VEMO_MODEL_SEEDS=$seeds VEMO_MODEL_STEPS=$steps "$program" randomSequences 2>&1)
status=$?
echo "$out"
if ((status != 0)); then
    echo "FAIL: the campaign failed (status $status)" >&2
    exit 1
fi
for ((seed = first; seed < first + seeds; ++seed)); do
    if ! grep -qE "seed $seed: $steps steps passed" <<<"$out"; then
        echo "FAIL: no line for seed $seed: a campaign would print nothing between its seeds" >&2
        exit 1
    fi
done
echo "a line for each of $seeds seeds"
