#!/usr/bin/env bash
# check-direct-start-output.sh PROGRAM
# A test program started by hand from a folder of the user's, with QtTest's -o naming a file by
# a relative path, writes its results there (as it does without the runner), not into the
# runner's temporary folder, which is removed at the end.
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/cwd"
(cd "$work/cwd" && env -u GNUPGHOME -u VEMO_TEST_TMP -u VEMO_TEST_RUN HOME="$work/home" \
    "$program" -o results.txt,txt) >"$work/out" 2>&1
rc=$?
if [[ ! -s "$work/cwd/results.txt" ]]; then
    echo "FAIL: $program -o results.txt,txt (status $rc) left no results.txt in the folder it was started in"
    echo "--- its output:"
    cat "$work/out"
    exit 1
fi
echo "the results are in the folder the program was started in"
