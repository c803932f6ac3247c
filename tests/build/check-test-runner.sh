#!/usr/bin/env bash
# check-test-runner.sh RUNNER
# The test runner ends a test that makes no progress (with the stack of its threads) or runs too
# long in all, fails the run for it, leaves a test alone that keeps making progress, ends what a
# test left running, and passes the test's exit status on. Tiny limits keep the check short.
set -uo pipefail
runner=$1
work=$(mktemp -d /tmp/vr.XXXXXX)
trap 'rm -rf "$work"' EXIT
marker=$((900000 + $$ % 90000))
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Each case runs in the background: case NAME RUNNER-ARGS... -- COMMAND...
start_case() {
    local name=$1
    shift
    (
        "$runner" "$@" >"$work/$name.out" 2>&1
        echo $? >"$work/$name.rc"
    ) &
}
start_case silent --stall 2 --timeout 60 -- sleep "$marker"
start_case chatty --stall 2 --timeout 2 -- bash -c 'while :; do echo tick; sleep 0.2; done'
start_case progress --stall 2 --timeout 60 -- bash -c 'for i in 1 2 3 4 5 6; do echo "step $i"; sleep 0.8; done'
start_case leftover --stall 5 -- bash -c "sleep $((marker + 1)) & echo started"
start_case status --stall 5 -- bash -c 'echo failing; exit 3'
(VEMO_TEST_TIME_FACTOR=nonsense "$runner" -- true >"$work/factor.out" 2>&1; echo $? >"$work/factor.rc") &
wait

rc() { cat "$work/$1.rc"; }
has() { grep -qE -- "$2" "$work/$1.out"; }

[[ "$(rc silent)" == 124 ]] || fail "a silent test ended with status $(rc silent), not 124"
has silent 'printed nothing for 2 s' || fail "the runner did not say why it ended a silent test"
if command -v gdb >/dev/null; then
    has silent '^#[0-9]+ .*nanosleep' || fail "no stack of the silent test's thread"
fi
[[ "$(rc chatty)" == 124 ]] || fail "a test that printed for ever ended with status $(rc chatty), not 124"
has chatty 'ran longer than 2 s' || fail "the runner did not say that the test ran too long"
[[ "$(rc progress)" == 0 ]] || fail "a test that kept making progress was ended (status $(rc progress))"
has progress '^step 6$' || fail "the output of a test that kept making progress is incomplete"
[[ "$(rc leftover)" == 0 ]] || fail "a test that left a process running ended with status $(rc leftover)"
has leftover 'ending what the test left running' || fail "the runner did not end what the test left running"
[[ "$(rc status)" == 3 ]] || fail "the test's exit status 3 came back as $(rc status)"
has status '^failing$' || fail "the output of a failing test is missing"
[[ "$(rc factor)" == 2 ]] && grep -q 'VEMO_TEST_TIME_FACTOR=nonsense is not a positive number' "$work/factor.out" \
    || fail "a time factor that is no number was not refused"
if ps -e -o args= | grep -qE "^sleep ($marker|$((marker + 1)))\$"; then
    fail "a process of an ended test is still running"
fi

if ((failures > 0)); then
    for out in "$work"/*.out; do
        echo "--- $(basename "$out" .out):"
        cat "$out"
    done
    exit 1
fi
echo "the runner ends stuck tests with their stacks and leaves working ones alone"
