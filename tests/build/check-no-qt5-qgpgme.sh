#!/usr/bin/env bash
# check-no-qt5-qgpgme.sh BUILD_DIR MAKE_PROGRAM
# Fails when any compiled file depended on the system's Qt 5 QGpgME headers or any built
# binary links the Qt 5 libqgpgme.
set -uo pipefail
build=$1 make=$2

# The header paths of the system's Qt 5 binding, as the compiler's dependency output names them.
is_forbidden_header() { grep -E '(^|[[:space:]])/usr/include/(qgpgme|QGpgME)/' ; }
is_forbidden_library() { grep -E 'libqgpgme' ; }

# The matchers must be able to fail: feed them what a violation looks like.
if ! echo "    /usr/include/qgpgme/job.h" | is_forbidden_header >/dev/null \
    || ! echo "libqgpgme.so.15 => /usr/lib/x86_64-linux-gnu/libqgpgme.so.15" | is_forbidden_library >/dev/null; then
    echo "the guard's own matchers do not recognise a violation" >&2
    exit 1
fi

deps=$(mktemp)
trap 'rm -f "$deps"' EXIT
if [[ "$(basename "$make")" == ninja* ]]; then
    "$make" -C "$build" -t deps > "$deps"
else
    find "$build" \( -name '*.d' -o -name 'compiler_depend.make' -o -name 'depend.make' \) -exec cat {} + > "$deps"
fi
if [[ ! -s "$deps" ]]; then
    echo "no dependency information found in $build" >&2
    exit 1
fi
if ! grep -q 'gpgme++/key.h' "$deps"; then
    echo "the dependency information does not even list gpgme++: it cannot be trusted" >&2
    exit 1
fi
if is_forbidden_header < "$deps" | sort -u | head -n 20 | grep .; then
    echo "the headers above belong to the system's Qt 5 QGpgME binding" >&2
    exit 1
fi

# The libraries a binary loads follow from what it names (NEEDED) and where it looks (RUNPATH,
# RPATH, relative to its folder), so one ldd per distinct combination sees what every binary with
# it loads. One readelf over all candidates tells the combinations (and skips what is no ELF file).
groups=$(find "$build" -type f \( -name '*.so*' -o -perm -u+x \) ! -name '*.sh' ! -path '*/CMakeFiles/*' -print0 \
    | xargs -0 -r readelf -d 2>/dev/null \
    | awk '
        function flush() { if (file != "" && key != "") print key "\t" file }
        /^File: / { flush(); file = substr($0, 7); key = ""; dir = file; sub(/\/[^\/]*$/, "", dir); next }
        /\((NEEDED|RUNPATH|RPATH)\)/ { if (key == "") key = dir; key = key " " $NF }
        END { flush() }')
if [[ -z "$groups" ]]; then
    echo "no binary found in $build" >&2
    exit 1
fi
status=0
while IFS= read -r key; do
    representative=$(awk -F'\t' -v k="$key" '$1 == k { print $2; exit }' <<<"$groups")
    if ldd "$representative" 2>/dev/null | is_forbidden_library >/dev/null; then
        awk -F'\t' -v k="$key" '$1 == k { print $2 " links the system'"'"'s Qt 5 QGpgME library" }' <<<"$groups" >&2
        status=1
    fi
done < <(cut -f1 <<<"$groups" | sort -u)
exit $status
