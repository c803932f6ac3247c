#!/usr/bin/env bash
# check-consumer.sh BUILD_DIR CONSUMER_SOURCE SANITIZER_FLAGS(;-separated, may be empty) LIBRARY_CXX CXX...
# Installs the library into a temporary prefix, then configures, builds and runs a tiny
# application that uses find_package(Vemo) and Vemo::Vemo once with each compiler CXX (LIBRARY_CXX
# is the one the library was built with). A library built with the sanitizers needs the sanitizer
# runtime of its own compiler, which another compiler does not link (g++ has its own, older one):
# then the application of another compiler is compiled and linked, leaving the library's runtime
# references open, but not run.
#
# The application runs the README's recipes on an engine home of its own per run, with private
# configuration folders, and with a translator's catalogue installed under the prefix: the library
# must find it there, not in the locale folder of the prefix it was configured for.
set -euo pipefail
build=$1 source=$2 flags=$3 library_cxx=$4
shift 4
flags=${flags//;/ }
tmp=$(mktemp -d /tmp/vc.XXXXXX)
stop_agents() {
    local home
    for home in "$tmp"/g-*; do
        [[ -d "$home" ]] && gpgconf --homedir "$home" --kill all >/dev/null 2>&1 || true
    done
}
trap 'stop_agents; rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
mkdir -p "$tmp/prefix/share/locale/de/LC_MESSAGES"
msgfmt -o "$tmp/prefix/share/locale/de/LC_MESSAGES/libvemora6.mo" "$source/libvemora6-de.po"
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
        home=$tmp/g-$(basename "$cxx") private=$tmp/private-$(basename "$cxx")
        mkdir -m 700 "$home" "$private" "$private/run"
        mkdir -p "$private/home" "$private/config" "$private/etc" "$private/data" "$private/state" "$private/cache"
        LD_LIBRARY_PATH="$tmp/prefix/lib:$tmp/prefix/lib/x86_64-linux-gnu${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
            GNUPGHOME=$home HOME=$private/home XDG_CONFIG_HOME=$private/config XDG_CONFIG_DIRS=$private/etc \
            XDG_DATA_HOME=$private/data XDG_STATE_HOME=$private/state XDG_CACHE_HOME=$private/cache \
            XDG_RUNTIME_DIR=$private/run LC_ALL=C.UTF-8 LANGUAGE=de \
            "$out/consumer"
        gpgconf --homedir "$home" --kill all >/dev/null 2>&1 || true
    fi
done
