#!/usr/bin/env bash
# check-test-runner.sh RUNNER
# The test runner ends a test that makes no progress (with the stack of its threads) or runs too
# long in all, fails the run for it, leaves a test alone that keeps making progress, ends what a
# test left running, and passes the test's exit status on. Ended itself from outside (TERM, INT,
# HUP) or killed outright while its test hangs, it leaves nothing of that run behind: no test, no
# watchdog, no gdb, no agent. Tiny limits keep the check short.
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
# --timeout 0: no limit on the whole run, a campaign that keeps printing runs past any.
start_case campaign --stall 2 --timeout 0 -- bash -c 'for i in 1 2 3 4 5 6; do echo "seed $i"; sleep 0.8; done'
start_case leftover --stall 5 -- bash -c "sleep $((marker + 1)) & echo started"
# A child that left the test's group: a session of its own.
start_case escaped --stall 5 -- bash -c "setsid sleep $((marker + 2)) & echo started"
start_case status --stall 5 -- bash -c 'echo failing; exit 3'
(VEMO_TEST_TIME_FACTOR=nonsense "$runner" -- true >"$work/factor.out" 2>&1; echo $? >"$work/factor.rc") &
wait

# The runs ended from outside. Every process of such a run carries VEMO_RUNNER_CHECK=<its name>
# in its environment (the runner passes its environment on to the test, the watchdog, gdb and the
# agents), which is how what is left of it is found.
factor=${VEMO_TEST_TIME_FACTOR:-1}
# Polls for up to 30 s (times the factor) until the command succeeds.
poll() {
    local tries
    tries=$(awk -v f="$factor" 'BEGIN { print int(300 * f) }')
    for ((i = 0; i < tries; ++i)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
run_processes() {
    local environ folder
    grep -lsxzF "VEMO_RUNNER_CHECK=$1" /proc/[0-9]*/environ | while read -r environ; do
        folder=${environ%/environ}
        echo "${folder#/proc/} $(tr '\0' ' ' <"$folder/cmdline" 2>/dev/null)"
    done
}
nothing_left() { [[ -z "$(run_processes "$1")" ]]; }
has_process() { grep -qE -- "$2" <<<"$(run_processes "$1")"; }
# A gdb that hangs, to end the runner while its watchdog runs it.
mkdir -p "$work/bin"
printf '#!/bin/sh\nexec sleep %s\n' "$((marker + 2))" >"$work/bin/gdb"
chmod +x "$work/bin/gdb"
# ended NAME SIGNAL STATUS WAIT-FOR -- RUNNER-ARGS... -- COMMAND...: starts the runner, waits
# until one of its processes matches WAIT-FOR, sends it SIGNAL and checks what is left.
ended() {
    local name=$1 signal=$2 status=$3 ready=$4 pid rc
    shift 5
    # Job control: a background job of a script would start with INT ignored.
    set -m
    env VEMO_RUNNER_CHECK="$name.$$" PATH="$work/bin:$PATH" \
        "$runner" "$@" >"$work/$name.out" 2>&1 &
    pid=$!
    set +m
    if ! poll has_process "$name.$$" "$ready"; then
        fail "$name: the run never got to the point to end it at ($ready)"
    fi
    kill "-$signal" "$pid"
    wait "$pid"
    rc=$?
    [[ "$status" == - || "$rc" == "$status" ]] || fail "$name: the runner ended with status $rc, not $status"
    # Killed outright, the runner leaves the cleaning to its watchdog, a moment later.
    [[ "$signal" == KILL ]] && poll nothing_left "$name.$$"
    if ! nothing_left "$name.$$"; then
        fail "$name: processes of the run are left after the runner ended: $(run_processes "$name.$$")"
        run_processes "$name.$$" | while read -r left _; do kill -KILL "$left" 2>/dev/null; done
    fi
    # The test printed its folder first.
    local folder
    folder=$(grep -m1 '^/' "$work/$name.out")
    [[ -n "$folder" && ! -e "$folder" ]] || fail "$name: the run's folder ${folder:-?} is left"
}
hang="echo \"\$VEMO_TEST_TMP\"; exec sleep $marker"
for signal in TERM INT HUP; do
    status=$((128 + $(kill -l "$signal")))
    ended "hang-$signal" "$signal" "$status" "^[0-9]+ sleep $marker" -- --stall 60 -- bash -c "$hang"
done
ended gdb TERM 143 "^[0-9]+ sleep $((marker + 2))" -- --stall 1 -- bash -c "$hang"
ended agent TERM 143 "gpg-agent" -- --stall 60 -- bash -c "gpg-connect-agent /bye >/dev/null 2>&1; $hang"
ended killed KILL - "^[0-9]+ sleep $marker" -- --stall 60 -- bash -c "$hang"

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
[[ "$(rc campaign)" == 0 ]] && has campaign '^seed 6$' || fail "a test without a whole-run limit was ended (status $(rc campaign))"
[[ "$(rc leftover)" == 0 ]] || fail "a test that left a process running ended with status $(rc leftover)"
has leftover 'ending what the test left running' || fail "the runner did not end what the test left running"
[[ "$(rc status)" == 3 ]] || fail "the test's exit status 3 came back as $(rc status)"
has status '^failing$' || fail "the output of a failing test is missing"
[[ "$(rc factor)" == 2 ]] && grep -q 'VEMO_TEST_TIME_FACTOR=nonsense is not a positive number' "$work/factor.out" \
    || fail "a time factor that is no number was not refused"
if ps -e -o args= | grep -qE "^sleep ($marker|$((marker + 1))|$((marker + 2)))\$"; then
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
