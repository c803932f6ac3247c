#!/usr/bin/env bash
# check-include-rules.sh SOURCE_DIR
# The include arrows point down: the layers (qgpgme/, platform/) never include the library,
# and subsystems 1 to 3 (engine/, keycache/, filters/) never include subsystems 4 to 7.
set -uo pipefail
cd "$1"
status=0
check() {
    local folders=$1 forbidden=$2 what=$3 hits
    hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](Vemo/)?($forbidden)/" $folders 2>/dev/null)
    if [[ -n "$hits" ]]; then
        echo "$what:" >&2
        echo "$hits" >&2
        status=1
    fi
}
check "qgpgme platform" "engine|keycache|filters|models|widgets|selection|config" "the layers include the library"
if grep -rnE '#[[:space:]]*include[[:space:]]*[<"]vemo_export\.h' qgpgme platform >/dev/null 2>&1; then
    echo "the layers include the library's export header" >&2
    status=1
fi
check "engine keycache filters" "models|widgets|selection|config" "subsystems 1 to 3 include subsystems 4 to 7"
exit $status
