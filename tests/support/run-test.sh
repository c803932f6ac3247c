#!/usr/bin/env bash
# run-test.sh [--gnupg FIXTURE_HOME] -- COMMAND [ARGS...]
#
# Runs one test in isolation: private XDG folders and HOME, an engine home (a copy of the
# fixture with --gnupg, else empty), TZ=UTC, a fixed English locale, the offscreen platform.
# Afterwards every gpg-agent, dirmngr and scdaemon started below the test's folder is stopped.
set -u
fixture=
while [[ $# -gt 0 ]]; do
    case "$1" in
        --gnupg) fixture=$2; shift 2 ;;
        --) shift; break ;;
        *) echo "run-test.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

# Short: the agent's sockets live inside the engine home and socket paths are limited.
tmp=$(mktemp -d /tmp/vt.XXXXXX)
stop_agents() {
    local socket
    while IFS= read -r socket; do
        gpgconf --homedir "$(dirname "$socket")" --kill all >/dev/null 2>&1 || true
    done < <(find "$tmp" -name 'S.gpg-agent' 2>/dev/null)
}
cleanup() {
    stop_agents
    rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/home" "$tmp/config" "$tmp/etc" "$tmp/data" "$tmp/state" "$tmp/cache" "$tmp/run"
chmod 700 "$tmp/run"
if [[ -n "$fixture" ]]; then
    if [[ ! -d "$fixture" ]]; then
        echo "run-test.sh: fixture home $fixture is missing" >&2
        exit 1
    fi
    cp -a "$fixture" "$tmp/g"
else
    mkdir -p "$tmp/g"
fi
chmod 700 "$tmp/g"

export HOME="$tmp/home"
export GNUPGHOME="$tmp/g"
export VEMO_TEST_TMP="$tmp"
export VEMO_FIXTURE_HOME="${fixture}"
export XDG_CONFIG_HOME="$tmp/config" XDG_CONFIG_DIRS="$tmp/etc" XDG_DATA_HOME="$tmp/data"
export XDG_DATA_DIRS="/usr/share" XDG_STATE_HOME="$tmp/state" XDG_CACHE_HOME="$tmp/cache"
export XDG_RUNTIME_DIR="$tmp/run"
export TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE=
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES= QT_FORCE_STDERR_LOGGING=1
unset GPG_AGENT_INFO DISPLAY WAYLAND_DISPLAY VEMO_HIGH_CONTRAST_MODE
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
if [[ -n "${VEMO_LSAN_SUPPRESSIONS:-}" ]]; then
    export LSAN_OPTIONS="suppressions=$VEMO_LSAN_SUPPRESSIONS:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi

cd "$tmp"
"$@"
rc=$?
exit $rc
