#!/usr/bin/env bash
# run-test.sh [--gnupg FIXTURE_HOME] [--timeout SECONDS] -- COMMAND [ARGS...]
#
# Runs one test in isolation: private XDG folders and HOME, an engine home (a copy of the
# fixture with --gnupg, else empty), TZ=UTC, a fixed English locale, the offscreen platform.
# The test runs in a process group of its own. When it ends, or when it has run longer than
# --timeout, whatever is left of that group is ended too: a child that outlives the test (a
# forked engine process that never reached exec, say) would keep ctest's output pipe open and
# make ctest wait for its own time limit. Afterwards every gpg-agent, dirmngr and scdaemon
# started below the test's folder is stopped.
set -u
fixture=
# The limit comes from the test's properties (VEMO_TEST_TIMEOUT) unless given here.
timeout=${VEMO_TEST_TIMEOUT:-0}
while [[ $# -gt 0 ]]; do
    case "$1" in
        --gnupg) fixture=$2; shift 2 ;;
        --timeout) timeout=$2; shift 2 ;;
        --) shift; break ;;
        *) echo "run-test.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

# Short: the agent's sockets live inside the engine home and socket paths are limited.
tmp=$(mktemp -d /tmp/vt.XXXXXX)
stop_agents() {
    local socket
    while IFS= read -r socket; do
        gpgconf --homedir "$(dirname "$socket")" --kill all >/dev/null 2>&1 || true
    done < <(find "$tmp" -name 'S.gpg-agent' 2>/dev/null)
}
cleanup() {
    stop_agents
    rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/home" "$tmp/config" "$tmp/etc" "$tmp/data" "$tmp/state" "$tmp/cache" "$tmp/run"
chmod 700 "$tmp/run"
if [[ -n "$fixture" ]]; then
    if [[ ! -d "$fixture" ]]; then
        echo "run-test.sh: fixture home $fixture is missing" >&2
        exit 1
    fi
    cp -a "$fixture" "$tmp/g"
else
    mkdir -p "$tmp/g"
fi
chmod 700 "$tmp/g"

export HOME="$tmp/home"
export GNUPGHOME="$tmp/g"
export VEMO_TEST_TMP="$tmp"
export VEMO_FIXTURE_HOME="${fixture}"
export XDG_CONFIG_HOME="$tmp/config" XDG_CONFIG_DIRS="$tmp/etc" XDG_DATA_HOME="$tmp/data"
export XDG_DATA_DIRS="/usr/share" XDG_STATE_HOME="$tmp/state" XDG_CACHE_HOME="$tmp/cache"
export XDG_RUNTIME_DIR="$tmp/run"
export TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE=
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES= QT_FORCE_STDERR_LOGGING=1
unset GPG_AGENT_INFO DISPLAY WAYLAND_DISPLAY VEMO_HIGH_CONTRAST_MODE
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
if [[ -n "${VEMO_LSAN_SUPPRESSIONS:-}" ]]; then
    export LSAN_OPTIONS="suppressions=$VEMO_LSAN_SUPPRESSIONS:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi

# Ends the process group of the test: TERM, then KILL for what is still there a moment later.
end_group() {
    local pgid=$1
    kill -TERM -- "-$pgid" 2>/dev/null || return 0
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        kill -0 -- "-$pgid" 2>/dev/null || return 0
        sleep 0.2
    done
    kill -KILL -- "-$pgid" 2>/dev/null || true
}

cd "$tmp"
# Job control gives each background job its own process group, whose id is the job's pid.
set -m
"$@" &
test_pid=$!
watchdog_pid=
if ((timeout > 0)); then
    # The watchdog writes nothing to the test's output, so it never holds ctest's pipe itself.
    (
        sleep "$timeout"
        touch "$tmp/.timed-out"
        end_group "$test_pid"
    ) </dev/null >/dev/null 2>&1 &
    watchdog_pid=$!
fi
wait "$test_pid"
rc=$?
set +m
if [[ -n "$watchdog_pid" ]]; then
    kill -- "-$watchdog_pid" 2>/dev/null
    wait "$watchdog_pid" 2>/dev/null
fi
if [[ -e "$tmp/.timed-out" ]]; then
    echo "run-test.sh: the test ran longer than ${timeout} s and was ended (exit status $rc)" >&2
    rc=124
fi
leftovers=$(ps -e -o pgid=,pid=,args= 2>/dev/null | awk -v g="$test_pid" '$1 == g { $1 = ""; print substr($0, 2) }')
if [[ -n "$leftovers" ]]; then
    echo "run-test.sh: ending what the test left running:" >&2
    printf '  %s\n' "$leftovers" >&2
    end_group "$test_pid"
fi
exit $rc
