#!/usr/bin/env bash
# check-runner-ended.sh RUNNER CTEST CMAKE [STARTS] [SEED]
# The runner ended from outside at any moment leaves nothing of its run behind: no test or agent
# still running, no folder of the run in /tmp.
#   - early: TERM after a random delay (seeded; the seed is printed) within the runner's first
#     tenth of a second, where it makes its folder, installs its traps and starts the test;
#   - ctest: the test's ctest TIMEOUT (ctest kills the runner and every process below it with
#     SIGKILL) while the test hangs with an agent running;
#   - pipe: the reader of the runner's output is gone (ctest killed) when a test that started an
#     agent ends and leaves a child behind.
set -uo pipefail
runner=$1
ctest=${2:-ctest}
cmake=${3:-cmake}
starts=${4:-200}
seed=${5:-$RANDOM}
work=$(mktemp -d /tmp/vl.XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
# left MARK: the processes with MARK in their environment, one line each; ends them.
left() {
    local found
    found=$(grep -lsxzF "$1" /proc/[0-9]*/environ | while read -r environ; do
        p=${environ%/environ}
        echo "${p#/proc/} $(tr '\0' ' ' <"$p/cmdline" 2>/dev/null)"
    done)
    [[ -z "$found" ]] && return 1
    echo "$found"
    echo "$found" | while read -r pid _; do kill -KILL "$pid" 2>/dev/null; done
}

# verdict CASE MARK FOLDER: the run of CASE left no process and no folder.
verdict() {
    if left "$2" >"$work/left"; then
        echo "FAIL: $1: processes of the run are left (ended now):"
        cat "$work/left"
        status=1
    fi
    if [[ -n "$3" && -e "$3" ]]; then
        echo "FAIL: $1: the run's folder $3 is left (removed now)"
        rm -rf "$3"
        status=1
    fi
}

echo "early: seed $seed, $starts starts"
mark="VEMO_RUNNER_ENDED_CHECK=early.$$"
started=$(date +%s.%N)
for ((i = 0; i < starts; ++i)); do
    delay=$(awk -v s="$seed" -v i="$i" 'BEGIN { srand(s * 1000 + i); printf "%.3f", rand() * 0.08 }')
    env "$mark" "$runner" -- bash -c 'exec sleep 1000' >/dev/null 2>&1 &
    pid=$!
    sleep "$delay"
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
done
sleep 3
if left "$mark" >"$work/left"; then
    echo "FAIL: early: tests of runs ended at their start are still running (ended now):"
    cat "$work/left"
    status=1
fi
# Folders of these runs: made after the first start and still empty a while later (another run
# beside this check has its folder empty only for a moment).
find /tmp -maxdepth 1 -name 'vt.*' -newermt "@$started" -empty -print 2>/dev/null >"$work/empty"
sleep 2
mapfile -t empty < <(while read -r folder; do
    [[ -d "$folder" && -z "$(ls -A "$folder" 2>/dev/null)" ]] && echo "$folder"
done <"$work/empty")
if ((${#empty[@]})); then
    echo "FAIL: early: ${#empty[@]} empty run folders are left (removed now): ${empty[*]}"
    rmdir "${empty[@]}" 2>/dev/null
    status=1
fi

mark="VEMO_RUNNER_ENDED_CHECK=ctest.$$"
mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(limit NONE)
enable_testing()
add_test(NAME hang COMMAND $runner -- bash -c "echo \\\$VEMO_TEST_TMP; gpg-connect-agent /bye >/dev/null 2>&1; exec sleep 300")
set_tests_properties(hang PROPERTIES TIMEOUT 5 ENVIRONMENT "$mark")
EOF
"$cmake" -S "$work/project" -B "$work/project/b" >/dev/null || exit 1
(cd "$work/project/b" && "$ctest" -V) >"$work/ctest.out" 2>&1
folder=$(grep -oE '/tmp/vt\.[A-Za-z0-9]+' "$work/ctest.out" | head -n 1)
grep -q 'Timeout' "$work/ctest.out" || echo "note: ctest did not report a timeout"
sleep 3
verdict ctest "$mark" "$folder"
mark="VEMO_RUNNER_ENDED_CHECK=pipe.$$"
(env "$mark" "$runner" -- bash -c 'echo "$VEMO_TEST_TMP"; sleep 5 & gpg-connect-agent /bye >/dev/null 2>&1; sleep 1' 2>&1 \
    | head -n 1) >"$work/pipe.out"
folder=$(cat "$work/pipe.out")
sleep 8
verdict pipe "$mark" "$folder"
((status == 0)) && echo "nothing is left of the runs ended from outside"
exit $status
