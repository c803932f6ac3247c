#!/usr/bin/env bash
# check-direct-start.sh BUILD_DIR CTEST CMAKE
# A program the build makes never works in the user's own engine home when started by hand.
# The programs are those of the tests ctest knows (`ctest --show-only=json-v1`: test programs,
# the benchmarks' checks, the fuzz targets, whatever their names), each started directly, without
# the runner, in the form ctest runs it:
#   - with HOME at an empty folder and no GNUPGHOME (the engine's default home would be inside it);
#   - with GNUPGHOME at a copy of the fixture home;
#   - the same with the runner's variables left in the shell, naming a folder that looks like a
#     run's (a shell copied from a runner's environment while debugging).
# Each time the empty folder stays empty, the copy stays byte-identical and nothing the program
# started keeps running. A program that ctest runs under the runner and that links the engine's
# library says that it starts itself under the runner. A test program (QtTest, run by ctest
# without arguments) is started with -functions, which lists its functions and ends: the start
# is what is checked; two test functions that write into the engine's home run in full. A
# benchmark's check (run by ctest with arguments) runs in full, and the benchmark is also started
# as a user starts it, without them (ended after a while if it is still timing). A fuzz target
# runs its seeds once.
set -uo pipefail
build=$(realpath "$1")
ctest=${2:-ctest}
cmake=${3:-cmake}
factor=${VEMO_TEST_TIME_FACTOR:-1}
work=$(mktemp -d /tmp/vd.XXXXXX)
trap 'rm -rf "$work"' EXIT
fixture=$build/gnupg-fixture
if [[ ! -d "$fixture" ]]; then
    echo "the fixture home $fixture is missing" >&2
    exit 1
fi
# A folder that looks like one the runner made for a run, with a marker and its token.
leftover=$work/vt.leftover
mkdir -m 700 "$leftover"
echo 0123456789abcdef >"$leftover/.vemo-run"
chmod 600 "$leftover/.vemo-run"
# Marks every process of this check's starts, and only those: another run of the check beside
# this one has a token of its own.
check_token=$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')
export work fixture factor leftover check_token

(cd "$build" && "$ctest" --show-only=json-v1) >"$work/tests.json" || exit 1
"$cmake" -DTESTS_JSON="$work/tests.json" -P "$(dirname "$0")/registered-programs.cmake" 2>"$work/tests.tsv" || exit 1

# Whether the program links library $2, itself or through the libraries it links.
links() { ldd "$1" 2>/dev/null | grep -q "^[[:space:]]*$2"; }
add_start() {
    local IFS=$'\t'
    echo "$*" >>"$work/starts"
}
# One line per start: NAME<TAB>KIND<TAB>SAYS<TAB>PROGRAM<TAB>ARGS... where KIND is start (the
# program's start only), full or bounded, and SAYS whether it must say it starts the runner.
status=0
driven=()
: >"$work/starts"
while IFS=$'\t' read -r -a words; do
    name=${words[0]}
    command=("${words[@]:1}")
    under_runner=0
    if [[ "$(basename "${command[0]}")" == run-test.sh ]]; then
        under_runner=1
        while ((${#command[@]})) && [[ "${command[0]}" != -- ]]; do command=("${command[@]:1}"); done
        command=("${command[@]:1}")
    fi
    index=-1
    for i in "${!command[@]}"; do
        if [[ "${command[i]}" == "$build"/* && -f "${command[i]}" && -x "${command[i]}" ]]; then
            index=$i
            break
        fi
    done
    ((index < 0)) && continue
    program=${command[index]}
    args=("${command[@]:index+1}")
    says=0
    ((under_runner && index == 0)) && links "$program" libgpgme && says=1
    if ((index > 0)); then
        driven+=("$name"$'\t'"${command[0]}"$'\t'"$program"$'\t'"${args[0]:-}")
        continue
    fi
    if ((${#args[@]} == 0)) && links "$program" libQt6Test; then
        add_start "$name" start "$says" "$program" -functions
    else
        add_start "$name" full "$says" "$program" "${args[@]}"
        if ((${#args[@]})); then
            add_start "$name.plain" bounded 0 "$program"
        fi
    fi
done <"$work/tests.tsv"
# Programs that ctest runs through a script of their own: those it also runs directly are started
# in that form already.
for entry in "${driven[@]}"; do
    IFS=$'\t' read -r name driver program first <<<"$entry"
    if awk -F'\t' -v p="$program" '$4 == p { found = 1 } END { exit !found }' "$work/starts"; then
        continue
    elif [[ "$(basename "$driver")" == run-fuzzer.sh ]]; then
        # libFuzzer: run the seeds once, on a copy (new inputs would go into the folder).
        add_start "$name" fuzz 0 "$program" -runs=0 "$first"
    else
        echo "$name: no way known to start $program by hand (ctest runs it through $driver)" >&2
        status=1
    fi
done
for run in "tst_widgets_certcreationdialog generatesKeyWithTheEngine" "tst_qgpgme_cryptoconfig changeSyncReread"; do
    read -r name function <<<"$run"
    program=$(awk -F'\t' -v n="$name" '$1 == n { print $4; exit }' "$work/starts")
    if [[ -z "$program" ]]; then
        echo "the test $name is not registered" >&2
        status=1
        continue
    fi
    add_start "$name.$function" full 1 "$program" "$function"
done
if ! grep -q . "$work/starts"; then
    echo "no program found in the tests of $build" >&2
    exit 1
fi
echo "$(wc -l <"$work/starts") starts of the programs of $(wc -l <"$work/tests.tsv") tests, each four ways"

# Lists a folder byte for byte: every entry's name, type, mode and size, every file's checksum.
manifest() {
    (cd "$1" && find . -printf '%p %y %m %s\n' | sort && find . -type f -exec sha256sum {} + | sort -k 2)
}
# start INDEX WAY: one start (line INDEX of the starts) one way (empty, copy, leftover, xdg: the
# runner's variables left over with HOME and the engine home inside the folder they name, but the
# per-user XDG folders outside it).
start() {
    local index=$1 way=$2 id=$1.$2
    local -a line
    IFS=$'\t' read -r -a line < <(sed -n "${index}p" "$work/starts")
    local name=${line[0]} kind=${line[1]} says=${line[2]} program=${line[3]}
    local -a args=("${line[@]:4}")
    local home=$work/$id.home copy=$work/$id.gnupg log=$work/$id.log cwd=$work/$id.cwd rc
    [[ "$way" == xdg ]] && copy=$leftover/$id.gnupg
    mkdir -p "$home" "$cwd"
    # TMPDIR: what a benchmark ended while timing leaves in its temporary folder stays here.
    local -a environment=(HOME="$home" TMPDIR="$cwd" VEMO_DIRECT_START="$check_token.$id")
    if [[ "$way" != empty ]]; then
        cp -a "$fixture" "$copy"
        manifest "$copy" >"$work/$id.before"
        environment+=(GNUPGHOME="$copy")
    fi
    if [[ "$way" == leftover || "$way" == xdg ]]; then
        environment+=(VEMO_TEST_TMP="$leftover" VEMO_TEST_RUN=0123456789abcdef VEMO_FIXTURE_HOME="$fixture")
    fi
    if [[ "$way" == xdg ]]; then
        mkdir -p "$leftover/$id.home"
        environment+=(HOME="$leftover/$id.home" XDG_CONFIG_HOME="$home" XDG_DATA_HOME="$home" XDG_CACHE_HOME="$home")
    fi
    if [[ "$kind" == fuzz ]]; then
        cp -a "${args[1]}" "$cwd/seeds"
        args=("${args[0]}" "$cwd/seeds")
    fi
    # The environment of a shell outside the test suite: none of the runner's variables.
    local -a clean=(env -u GNUPGHOME -u VEMO_TEST_TMP -u VEMO_TEST_RUN -u VEMO_FIXTURE_HOME -u VEMO_TEST_TIMEOUT
        -u VEMO_TEST_STALL -u VEMO_CTEST_TIMEOUT -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME
        -u XDG_CACHE_HOME -u XDG_RUNTIME_DIR -u XDG_CONFIG_DIRS -u VEMO_SOURCE_DIR "${environment[@]}")
    if [[ "$kind" == bounded ]]; then
        # A benchmark that is still timing after a while has chosen its home long before.
        (cd "$cwd" && exec setsid timeout -s TERM -k 10 "$(awk -v f="$factor" 'BEGIN { print int(30 * f) }')" \
            "${clean[@]}" "$program" "${args[@]}") >"$log" 2>&1 </dev/null
        rc=$?
        ((rc == 124)) && rc=0
    else
        (cd "$cwd" && exec "${clean[@]}" "$program" "${args[@]}") >"$log" 2>&1 </dev/null
        rc=$?
    fi
    local problems=
    # A run in full says by its status whether it worked; a start that lists the functions must end
    # cleanly too (a crash at exit is a fault of the program however it was started).
    [[ "$kind" == full || "$kind" == fuzz || "$kind" == start ]] && ((rc != 0)) && problems+=" it failed (status $rc);"
    if ((says)) && ! grep -q "started without the test runner" "$log"; then
        problems+=" it did not start itself under the test runner;"
    fi
    if [[ -n "$(find "$home" -mindepth 1 -print -quit)" ]]; then
        problems+=" it wrote into HOME (or the XDG folders): $(cd "$home" && find . -mindepth 1 | head -n 5 | tr '\n' ' ');"
    fi
    if [[ "$way" != empty ]] && ! manifest "$copy" | cmp -s - "$work/$id.before"; then
        problems+=" it changed the GNUPGHOME it was given: $(manifest "$copy" | diff "$work/$id.before" - | grep '^[<>]' | head -n 5 | tr '\n' ' ');"
    fi
    # A line per start: the runner counts them as progress.
    echo "$name ${args[*]} ($way): ${problems:-unchanged}"
    if [[ -n "$problems" ]]; then
        echo "FAIL: $name (${args[*]}), $way:$problems" >"$work/$id.failed"
        {
            echo "--- its output:"
            tail -n 20 "$log"
        } >>"$work/$id.failed"
    fi
}
export -f start manifest

count=$(wc -l <"$work/starts")
for ((i = 1; i <= count; ++i)); do
    for way in empty copy leftover xdg; do
        echo "$i $way"
    done
done | xargs -P 4 -n 2 bash -c 'start "$0" "$1"'

# Whatever is still running from one of the starts: agents, daemons, children.
sleep 1
left=$(grep -lsxzE "VEMO_DIRECT_START=$check_token\.[0-9]+\.[a-z]+" /proc/[0-9]*/environ | while read -r environ; do
    folder=${environ%/environ}
    echo "${folder#/proc/} $(tr '\0' ' ' <"$folder/cmdline" 2>/dev/null)"
done)
if [[ -n "$left" ]]; then
    echo "FAIL: processes of the programs started by hand are still running:" >&2
    echo "$left" >&2
    echo "$left" | while read -r pid _; do kill -KILL "$pid" 2>/dev/null; done
    status=1
fi
if compgen -G "$work/*.failed" >/dev/null; then
    cat "$work"/*.failed >&2
    echo "$(ls "$work"/*.failed | wc -l) starts failed" >&2
    status=1
fi
((status == 0)) && echo "every program started by hand left the engine homes alone"
exit $status
