#!/usr/bin/env bash
# check-direct-start.sh BUILD_DIR
# A test program started by hand never works in the user's own home. Each test program of the
# build, run directly with HOME pointing at an empty folder and no GNUPGHOME (so that the engine's
# default home would be inside it), says that it runs under the test runner and leaves that
# folder empty. Two of them run through what would write there: a key generated with the engine
# and the engine's options changed with gpgconf.
set -uo pipefail
build=$1
home=$(mktemp -d /tmp/vd.XXXXXX)
out=$(mktemp -d /tmp/vd.XXXXXX)
trap 'rm -rf "$home" "$out"' EXIT

# The environment of a shell outside the test suite: none of the runner's variables.
direct() {
    env -u GNUPGHOME -u VEMO_TEST_TMP -u VEMO_FIXTURE_HOME -u VEMO_TEST_TIMEOUT -u VEMO_TEST_STALL \
        -u VEMO_CTEST_TIMEOUT -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CACHE_HOME \
        -u XDG_RUNTIME_DIR -u XDG_CONFIG_DIRS HOME="$home" "$@"
}
export -f direct
export home out

mapfile -t programs < <(find "$build/tests" "$build/examples/gallery" -maxdepth 1 -type f -name 'tst_*' \
    -perm -u+x 2>/dev/null | sort)
if ((${#programs[@]} == 0)); then
    echo "no test program found in $build" >&2
    exit 1
fi

# -functions lists the test functions and ends: the start itself is what is checked here.
printf '%s\n' "${programs[@]}" | xargs -P 4 -I{} bash -c '
    name=$(basename "{}")
    if direct "{}" -functions >"$out/$name.log" 2>&1; then echo "$name: started"; else echo "$name: FAILED"; fi
    grep -q "started without the test runner" "$out/$name.log" || echo "$name: NOT UNDER THE RUNNER"
'
status=0
for program in "${programs[@]}"; do
    name=$(basename "$program")
    if ! grep -q "started without the test runner" "$out/$name.log"; then
        echo "$name did not start under the test runner:" >&2
        cat "$out/$name.log" >&2
        status=1
    fi
done

for run in "tst_widgets_certcreationdialog generatesKeyWithTheEngine" "tst_qgpgme_cryptoconfig changeSyncReread"; do
    read -r name function <<<"$run"
    if [[ ! -x "$build/tests/$name" ]]; then
        echo "$build/tests/$name is missing" >&2
        status=1
    elif ! direct "$build/tests/$name" "$function" >"$out/$name.run" 2>&1; then
        echo "$name $function failed when started by hand:" >&2
        cat "$out/$name.run" >&2
        status=1
    else
        echo "$name $function: passed"
    fi
done

if [[ -n "$(find "$home" -mindepth 1 -print -quit)" ]]; then
    echo "test programs started by hand wrote into HOME:" >&2
    find "$home" -mindepth 1 | head -n 20 >&2
    status=1
fi
exit $status
