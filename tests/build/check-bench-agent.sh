#!/usr/bin/env bash
# check-bench-agent.sh BENCHMARK FIXTURE_HOME
# A benchmark run by hand in a home it is given (--homedir) stops the agent it started there, and
# leaves alone one that was already running.
set -uo pipefail
bench=$1
fixture=$2
work=$(mktemp -d /tmp/vb.XXXXXX)
home=$work/g
agent() { gpg-connect-agent --homedir "$home" --no-autostart 'GETINFO pid' /bye 2>/dev/null | grep -q '^D '; }
trap 'gpgconf --homedir "$home" --kill all >/dev/null 2>&1; rm -rf "$work"' EXIT
cp -a "$fixture" "$home" && chmod 700 "$home" || exit 1
factor=${VEMO_TEST_TIME_FACTOR:-1}
limit=$(awk -v f="$factor" 'BEGIN { print int(120 * f) }')
run() {
    (cd "$work" && env -u VEMO_TEST_TMP -u VEMO_TEST_RUN HOME="$work" timeout -k 10 "$limit" "$bench" --rounds 1 \
        --homedir "$home") >"$work/out" 2>&1 || { echo "FAIL: $bench --homedir ($1) ended with status $?"; cat "$work/out"; exit 1; }
}
status=0
run "no agent before"
if agent; then
    echo "FAIL: the agent the benchmark started in $home is still running"
    status=1
fi
gpgconf --homedir "$home" --launch gpg-agent
run "an agent before"
if ! agent; then
    echo "FAIL: the agent that ran in $home before the benchmark was stopped"
    status=1
fi
((status == 0)) && echo "the benchmark stopped only the agent it started"
exit $status
