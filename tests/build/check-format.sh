#!/usr/bin/env bash
# check-format.sh SOURCE_DIR CLANG_FORMAT
# Every tracked C++ file is formatted with the project's .clang-format. Lists the files that are
# not, with the command that fixes them.
set -uo pipefail
cd "$1"
tool=$2
if ! command -v "$tool" >/dev/null 2>&1; then
    echo "clang-format not found ('$tool'): install the Debian package clang-format-19 (tools/setup does)" >&2
    exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
fi
if ((${#files[@]} == 0)); then
    echo "no C++ files found under $1" >&2
    exit 1
fi
# One formatter run over all files; its diagnostics start with the file's name.
mapfile -t unformatted < <("$tool" --style=file --dry-run -Werror "${files[@]}" 2>&1 >/dev/null |
    sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u)
if ((${#unformatted[@]})); then
    echo "not formatted with .clang-format (${#unformatted[@]} of ${#files[@]} files):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    echo "fix with: $tool -i ${unformatted[*]}" >&2
    exit 1
fi
echo "${#files[@]} files formatted"
