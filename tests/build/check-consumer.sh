#!/usr/bin/env bash
# check-consumer.sh BUILD_DIR CONSUMER_SOURCE SANITIZER_FLAGS(;-separated, may be empty) LIBRARY_CXX CXX...
# Installs the library into a temporary prefix, then configures, builds and runs a tiny
# application that uses find_package(Vemo) and Vemo::Vemo once with each compiler CXX (LIBRARY_CXX
# is the one the library was built with). A library built with the sanitizers needs the sanitizer
# runtime of its own compiler, which another compiler does not link (g++ has its own, older one):
# then the application of another compiler is compiled and linked, leaving the library's runtime
# references open, but not run.
set -euo pipefail
build=$1 source=$2 flags=$3 library_cxx=$4
shift 4
flags=${flags//;/ }
tmp=$(mktemp -d /tmp/vc.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
# The installed headers must not refer back into the source tree.
if grep -rq "$(dirname "$source")" "$tmp/prefix/lib"/cmake/Vemo/*.cmake; then
    echo "the installed package refers to the build or source tree" >&2
    exit 1
fi
# Applications include <Vemo/...> only: the package adds include/, never include/Vemo.
if grep -q 'include/Vemo[";]' "$tmp/prefix/lib"/cmake/Vemo/VemoTargets.cmake \
    || grep -q 'include/Vemo[";]' "$tmp/prefix/lib"/*/cmake/Vemo/VemoTargets.cmake 2>/dev/null; then
    echo "the installed package puts include/Vemo on the include path" >&2
    exit 1
fi
for cxx in "$@"; do
    out=$tmp/build-$(basename "$cxx")
    echo "-- consumer built with $cxx"
    cxx_flags=$flags link_flags=$flags run=yes
    if [[ -n "$flags" && "$cxx" != "$library_cxx" ]]; then
        cxx_flags= link_flags=-Wl,--allow-shlib-undefined run=
    fi
    # Only errors are shown: the compiler's messages when the application does not build.
    if ! cmake -S "$source" -B "$out" -DCMAKE_PREFIX_PATH="$tmp/prefix" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_EXE_LINKER_FLAGS="$link_flags" >"$tmp/log" 2>&1 \
        || ! cmake --build "$out" >>"$tmp/log" 2>&1; then
        cat "$tmp/log" >&2
        echo "the consumer does not build with $cxx" >&2
        exit 1
    fi
    if [[ -n "$run" ]]; then
        LD_LIBRARY_PATH="$tmp/prefix/lib:$tmp/prefix/lib/x86_64-linux-gnu${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
            "$out/consumer"
    fi
done
