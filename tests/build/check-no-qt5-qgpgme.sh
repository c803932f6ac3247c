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

status=0
while IFS= read -r binary; do
    if ldd "$binary" 2>/dev/null | is_forbidden_library >/dev/null; then
        echo "$binary links the system's Qt 5 QGpgME library" >&2
        status=1
    fi
done < <(find "$build" -type f \( -name '*.so*' -o -perm -u+x \) ! -name '*.sh' ! -path '*/CMakeFiles/*' \
             -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print)
exit $status
