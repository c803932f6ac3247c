#!/usr/bin/env bash
# run-test.sh [--gnupg FIXTURE_HOME] [--stall SECONDS] [--timeout SECONDS] -- COMMAND [ARGS...]
#
# Runs one test in isolation: private XDG folders and HOME, an engine home (a copy of the
# fixture with --gnupg, else empty), TZ=UTC, a fixed English locale, the offscreen platform.
#
# A time limit here catches a hang, never a slow machine. The test is ended when its output has
# not grown for --stall seconds (QtTest prints a line for every test function and data row, so a
# silent test is stuck in one of them), or when it has run for --timeout seconds in all (a hung
# test that keeps printing; --timeout 0: no such limit, for a long campaign that tells its
# progress). Both limits are multiplied by VEMO_TEST_TIME_FACTOR (default 1),
# which also scales every wait inside the tests. Before a stuck test is ended, gdb prints the
# stack of each of its threads.
#
# The test runs in a process group of its own. When it ends, or is ended, whatever is left of
# that group is ended too: a child that outlives the test (a forked engine process that never
# reached exec, say) would keep ctest's output pipe open and make ctest wait for its own time
# limit. Afterwards every gpg-agent, dirmngr and scdaemon started below the test's folder is
# stopped. The same happens when the runner itself is ended (TERM, INT or HUP: ^C, a closed
# terminal) or the reader of its output is gone. The watchdog runs in a session of its own, so
# that it outlives a runner killed outright together with its process group or tree (ctest does
# so at a test's TIMEOUT): it then ends the test and cleans up in its place.
#
# The run's folder holds a marker with a token of this run only, also given to the test as
# VEMO_TEST_RUN: a test program knows from the two (tests/support/directstart.cpp) that it runs
# under this runner, not merely with a variable left over in a shell.
set -u
# Until the test and its watchdog are started and known to the cleanup, a signal is only noted
# and acted on once they are: the run is never ended halfway into making something.
pending=
trap 'pending=129' HUP
trap 'pending=130' INT
trap 'pending=143' TERM
# A reader of our output that is gone makes a write fail, never ends the runner before it has
# cleaned up (a handler, not an ignored signal, which the test would inherit).
trap ':' PIPE
fixture=
# The limits come from the test's properties (tests/timeouts.cmake) unless given here.
stall=${VEMO_TEST_STALL:-300}
timeout=${VEMO_TEST_TIMEOUT:-1200}
while [[ $# -gt 0 ]]; do
    case "$1" in
        --gnupg) fixture=$2; shift 2 ;;
        --stall) stall=$2; shift 2 ;;
        --timeout) timeout=$2; shift 2 ;;
        --) shift; break ;;
        *) echo "run-test.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
if [[ $# -eq 0 ]]; then
    echo "usage: run-test.sh [--gnupg FIXTURE_HOME] [--stall SECONDS] [--timeout SECONDS] -- COMMAND [ARGS...]" >&2
    exit 2
fi

factor=${VEMO_TEST_TIME_FACTOR:-1}
if ! [[ "$factor" =~ ^[0-9]*\.?[0-9]+$ ]] || ! awk -v f="$factor" 'BEGIN { exit !(f > 0) }'; then
    echo "run-test.sh: VEMO_TEST_TIME_FACTOR=$factor is not a positive number" >&2
    exit 2
fi
scaled() { awk -v s="$1" -v f="$factor" 'BEGIN { v = int(s * f + 0.5); print (v < 1 ? 1 : v) }'; }
if ! [[ "$stall" =~ ^[0-9]+$ && "$timeout" =~ ^[0-9]+$ ]] || ((stall == 0)); then
    echo "run-test.sh: --stall needs a positive number of seconds, --timeout a number (0: none)" >&2
    exit 2
fi
stall=$(scaled "$stall")
((timeout > 0)) && timeout=$(scaled "$timeout")
# ctest ends the runner itself at the test's TIMEOUT property; stay below it so that this runner
# still gets to print the stack and end the group.
if [[ "${VEMO_CTEST_TIMEOUT:-}" =~ ^[0-9]+$ ]] && ((timeout == 0 || timeout > VEMO_CTEST_TIMEOUT - 30)); then
    timeout=$((VEMO_CTEST_TIMEOUT - 30))
fi
((timeout > 0 && stall > timeout)) && stall=$timeout

# Whether process group $1 has a member that has not ended (a zombie waits only for its parent).
group_alive() {
    ps -e -o pgid=,stat= 2>/dev/null | awk -v g="$1" '$1 == g && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}
# Ends a process group: TERM, then KILL for what is still there a moment later.
end_group() {
    local pgid=$1
    kill -TERM -- "-$pgid" 2>/dev/null || return 0
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        group_alive "$pgid" || return 0
        sleep 0.2
    done
    kill -KILL -- "-$pgid" 2>/dev/null || true
}
# The fields of /proc/PID/stat after the program's name (state, ppid, pgrp, ...).
stat_fields() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    echo "${stat##*) }"
}
# The start time (in clock ticks since boot) of process $1 while it has not ended, empty when
# there is none; with "leader" only while it leads its process group. With the pid it names one
# process: a pid is used again once its process has gone.
start_time() {
    local -a fields
    read -r -a fields <<<"$(stat_fields "$1")"
    # The start time is the 20th field after the name.
    [[ "${fields[0]:-Z}" != Z && ( "${2:-}" != leader || "${fields[2]:-}" == "$1" ) ]] && echo "${fields[19]}"
}

# Once the test itself has ended: the rest of its group, if any is left. Zombies are left out:
# they hold no pipe, and only their new parent can remove them.
end_leftovers() {
    local leftovers
    leftovers=$(ps -e -o pgid=,stat=,pid=,args= 2>/dev/null \
        | awk -v g="$test_pid" '$1 == g && $2 !~ /^Z/ { $1 = ""; $2 = ""; print substr($0, 3) }')
    if [[ -n "$leftovers" ]]; then
        echo "run-test.sh: ending what the test left running:" >&2
        printf '  %s\n' "$leftovers" >&2
        end_group "$test_pid"
    fi
}

tmp=
# Every engine home below the test's folder, with its agent's socket in it or, where the system
# has /run/user/<uid>, in a folder there that gpgconf names.
stop_agents() {
    local home socket
    while IFS= read -r home; do
        socket=$(gpgconf --homedir "$home" --list-dirs agent-socket 2>/dev/null)
        if [[ -S "$socket" || -S "$home/S.gpg-agent" ]]; then
            gpgconf --homedir "$home" --kill all >/dev/null 2>&1 || true
        fi
    done < <(find "$tmp" \( -name 'S.gpg-agent' -o -name 'pubring.kbx' -o -name 'private-keys-v1.d' \
        -o -name 'gpg-agent.conf' -o -name 'trustdb.gpg' \) -printf '%h\n' 2>/dev/null | sort -u)
}
# What escaped the test's group (a child that made a session of its own): every process but this
# runner that carries this run's token in its environment, which only the run's own processes do.
end_escaped() {
    local environ pid
    [[ -n "${run_token:-}" ]] || return 0
    for environ in $(grep -lsxzF "VEMO_TEST_RUN=$run_token" /proc/[0-9]*/environ); do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        [[ "$pid" != "$runner_pid" ]] && kill -KILL "$pid" 2>/dev/null
    done
    return 0
}
test_pid= test_reaped= watchdog_pid= watchdog_started= tail_pid= runner_pid=$$
# The watchdog, while it is still the one this run started.
end_watchdog() {
    if [[ -n "$watchdog_pid" && "$(start_time "$watchdog_pid" leader)" == "$watchdog_started" ]]; then
        end_group "$watchdog_pid"
    fi
    watchdog_pid=
}
cleanup() {
    # A background job that is signalled before it drops the runner's traps: not its business.
    [[ "$BASHPID" == "$runner_pid" ]] || return 0
    [[ -n "$tmp" ]] || return 0
    # Still running when the runner was ended from outside: the watchdog first (it may have gdb
    # attached to the test), then the test's group.
    end_watchdog
    if [[ -n "$test_pid" ]]; then
        if [[ -n "$test_reaped" ]]; then
            end_leftovers
        else
            end_group "$test_pid"
        fi
    fi
    [[ -n "$tail_pid" ]] && kill "$tail_pid" 2>/dev/null
    stop_agents
    end_escaped
    rm -rf "$tmp"
}
trap cleanup EXIT
# Short: the agent's sockets live inside the engine home and socket paths are limited.
tmp=$(mktemp -d /tmp/vt.XXXXXX) || exit 1

run_token=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
(umask 077 && printf '%s\n' "$run_token" >"$tmp/.vemo-run")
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
export VEMO_TEST_TMP="$tmp" VEMO_TEST_RUN="$run_token"
export VEMO_FIXTURE_HOME="${fixture}"
export VEMO_TEST_TIME_FACTOR="$factor"
export XDG_CONFIG_HOME="$tmp/config" XDG_CONFIG_DIRS="$tmp/etc" XDG_DATA_HOME="$tmp/data"
export XDG_DATA_DIRS="/usr/share" XDG_STATE_HOME="$tmp/state" XDG_CACHE_HOME="$tmp/cache"
export XDG_RUNTIME_DIR="$tmp/run"
export TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE=
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES= QT_FORCE_STDERR_LOGGING=1
# QtTest's own limit per test function would abort the test without a stack; leave it to us.
export QTEST_FUNCTION_TIMEOUT=$((timeout > 0 ? (timeout + 60) * 1000 : 2147483647))
unset GPG_AGENT_INFO DISPLAY WAYLAND_DISPLAY VEMO_HIGH_CONTRAST_MODE
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
if [[ -n "${VEMO_LSAN_SUPPRESSIONS:-}" ]]; then
    export LSAN_OPTIONS="suppressions=$VEMO_LSAN_SUPPRESSIONS:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi

# The test writes into a file that is copied to our output as it grows; the file's size is the
# test's progress.
log="$tmp/.output"
: >"$log"
# The test runs in its folder; a program named by a relative path is found from where we started.
if [[ "$1" == */* && "$1" != /* ]]; then
    set -- "$PWD/$1" "${@:2}"
fi
cd "$tmp"
runner_started=$(start_time "$runner_pid")
# The watchdog's loop, run in a shell of its own (see below).
watchdog() {
    # The test is still the process this run started, as a group leader that has not ended.
    still_ours() { [[ -n "$test_started" && "$(start_time "$test_pid" leader)" == "$test_started" ]]; }
    started=$SECONDS last_change=$SECONDS size=0
    while sleep 1; do
        # The runner was killed outright (a signal that cannot be caught): end its test and
        # clean up in its place.
        if [[ -z "$runner_started" || "$(start_time "$runner_pid")" != "$runner_started" ]]; then
            still_ours && end_group "$test_pid"
            stop_agents
            rm -rf "$tmp"
            exit 0
        fi
        still_ours || exit 0
        now_size=$(stat -c %s "$log" 2>/dev/null || echo 0)
        if [[ "$now_size" != "$size" ]]; then
            size=$now_size last_change=$SECONDS
        fi
        reason=
        if ((SECONDS - last_change >= stall)); then
            reason="printed nothing for $stall s"
        elif ((timeout > 0 && SECONDS - started >= timeout)); then
            reason="ran longer than $timeout s"
        fi
        if [[ -n "$reason" ]]; then
            {
                echo "run-test.sh: the test $reason and is ended; its processes:"
                ps -e -o pgid=,pid=,etime=,args= 2>/dev/null \
                    | awk -v g="$test_pid" '$1 == g { $1 = ""; print " " $0 }'
                # In the foreground of this group, so that ending the watchdog ends gdb too.
                if ! still_ours; then
                    echo "run-test.sh: the test has ended meanwhile"
                elif command -v gdb >/dev/null; then
                    echo "run-test.sh: the stack of each thread of process $test_pid:"
                    timeout --foreground 120 gdb -p "$test_pid" -batch -nx -ex 'set pagination off' \
                        -ex 'thread apply all bt' 2>&1 | grep -vE '^\[New LWP|^warning: |libthread_db|^\[Inferior '
                else
                    echo "run-test.sh: gdb is not installed, so there is no stack of the test's threads"
                fi
            } >"$tmp/.ended.tmp" 2>&1
            mv "$tmp/.ended.tmp" "$tmp/.ended"
            still_ours && end_group "$test_pid"
            exit 0
        fi
    done
}
# Job control gives each background job its own process group, whose id is the job's pid.
set -m
"$@" >"$log" 2>&1 </dev/null &
test_pid=$!
test_started=$(start_time "$test_pid" leader)
tail -n +1 -s 0.1 -f --pid="$test_pid" "$log" &
tail_pid=$!
set +m
# The watchdog writes nothing to our output, so it never holds ctest's pipe itself; what it has
# to say goes into files that are printed once the test has ended. It is no descendant of ours
# (ctest kills a test's whole process tree), and its session and group are its own, its pid
# (setsid does not fork a process that leads no group), which it tells in a file.
(setsid bash -c "$(declare -p tmp log stall timeout test_pid test_started runner_pid runner_started)
$(declare -f stat_fields start_time group_alive end_group stop_agents watchdog)
echo \$\$ >\"\$tmp/.watchdog.tmp\" && mv \"\$tmp/.watchdog.tmp\" \"\$tmp/.watchdog\"
watchdog" </dev/null >/dev/null 2>&1 &)
for ((i = 0; i < 600; ++i)); do
    [[ -s "$tmp/.watchdog" ]] && break
    sleep 0.05
done
watchdog_pid=$(cat "$tmp/.watchdog" 2>/dev/null)
if [[ "$watchdog_pid" =~ ^[0-9]+$ ]]; then
    watchdog_started=$(start_time "$watchdog_pid" leader)
else
    echo "run-test.sh: the watchdog did not start; the test runs without its limits" >&2
    watchdog_pid=
fi
# Everything this run started is known to the cleanup now.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
[[ -n "$pending" ]] && exit "$pending"
# Polled, not waited for: a signal that comes just before a wait starts would be acted on only
# once the test has ended, and a hung test never does.
while read -r stat 2>/dev/null <"/proc/$test_pid/stat" && [[ "${stat##*) }" != Z* ]]; do
    sleep 0.2
done
# Job control would report a test ended by a signal on our error channel; the status says it.
wait "$test_pid" 2>/dev/null
rc=$?
# From here on the pid may be another program's: only the test's group, while it has members,
# still carries it.
test_reaped=1
end_watchdog
wait "$tail_pid" 2>/dev/null
tail_pid=
if [[ -e "$tmp/.ended" ]]; then
    cat "$tmp/.ended" >&2
    echo "run-test.sh: the test was ended (exit status $rc); VEMO_TEST_TIME_FACTOR scales the limits" >&2
    rc=124
fi
end_leftovers
test_pid=
exit $rc
