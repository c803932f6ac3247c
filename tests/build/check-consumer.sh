#!/usr/bin/env bash
# check-consumer.sh BUILD_DIR CONSUMER_SOURCE CXX_COMPILER [EXTRA_FLAGS(;-separated)]
# Installs the library into a temporary prefix, then configures, builds and runs a tiny
# application that uses find_package(Vemo) and Vemo::Vemo.
set -euo pipefail
build=$1 source=$2 cxx=$3 flags=${4:-}
flags=${flags//;/ }
tmp=$(mktemp -d /tmp/vc.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
cmake -S "$source" -B "$tmp/build" -DCMAKE_PREFIX_PATH="$tmp/prefix" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$tmp/build" >/dev/null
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
LD_LIBRARY_PATH="$tmp/prefix/lib:$tmp/prefix/lib/x86_64-linux-gnu${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    "$tmp/build/consumer"
