#!/usr/bin/env bash
# make-bench-home.sh DIR [OPENPGP_KEYS] [X509_CERTS]
#
# Makes a GnuPG home with many keys for the key cache benchmark: OPENPGP_KEYS OpenPGP keys
# (default 2000; ed25519 with a cv25519 subkey, the first five with their secret keys) and X509_CERTS self-signed
# X.509 certificates (default 300), each protocol generated in ONE engine batch, then exported
# and imported into the fresh home DIR. A key ring written by key generation lists many times
# slower than the same keys imported, and users' key rings are imported ones.
# Offline and non-interactive: no keyserver, no CRLs, no passphrases.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 3 || -z "$1" ]]; then
    echo "usage: $0 DIR [OPENPGP_KEYS] [X509_CERTS]" >&2
    exit 2
fi
dest=$1
count=${2:-2000}
certs=${3:-300}
if ! [[ "$count" =~ ^[0-9]+$ && "$certs" =~ ^[0-9]+$ ]]; then
    echo "make-bench-home.sh: the counts must be numbers" >&2
    exit 2
fi
if [[ -e "$dest" && -n "$(ls -A "$dest" 2>/dev/null)" ]]; then
    echo "make-bench-home.sh: $dest exists and is not empty" >&2
    exit 1
fi

# Short paths: the agents put their sockets into the homes.
work=$(mktemp -d /tmp/vb.XXXXXX)
chmod 700 "$work"
gen=$work/g
mkdir -m 700 "$gen"
cleanup() {
    gpgconf --homedir "$gen" --kill all >/dev/null 2>&1 || true
    gpgconf --homedir "$dest" --kill all >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$dest"
chmod 700 "$dest"
for d in "$gen" "$dest"; do
    printf 'allow-loopback-pinentry\n' >"$d/gpg-agent.conf"
    printf 'no-greeting\nno-auto-key-retrieve\nno-auto-key-locate\n' >"$d/gpg.conf"
    printf 'disable-crl-checks\ndisable-policy-checks\ndisable-dirmngr\n' >"$d/gpgsm.conf"
done

gpgargs=(--batch --yes --no-tty --pinentry-mode loopback --passphrase '')

params=$work/openpgp.txt
: >"$params"
for ((i = 1; i <= count; i++)); do
    cat >>"$params" <<EOT
%no-protection
Key-Type: EDDSA
Key-Curve: ed25519
Key-Usage: sign
Subkey-Type: ECDH
Subkey-Curve: cv25519
Subkey-Usage: encrypt
Name-Real: Bench User $i
Name-Email: bench$i@example.org
Expire-Date: 0
%commit
EOT
done
echo "generating $count OpenPGP keys ..." >&2
start=$(date +%s)
gpg --homedir "$gen" "${gpgargs[@]}" --gen-key "$params" 2>"$work/gpg.log" || {
    tail -n 20 "$work/gpg.log" >&2
    exit 1
}
echo "  done in $(($(date +%s) - start)) s" >&2

cparams=$work/x509.txt
: >"$cparams"
for ((i = 1; i <= certs; i++)); do
    cat >>"$cparams" <<EOT
Key-Type: RSA
Key-Length: 1024
Key-Usage: sign, encrypt
Serial: random
Name-DN: CN=Bench Certificate $i,O=Vemo Bench,C=DE
Name-Email: cert$i@example.org
%commit
EOT
done
if ((certs > 0)); then
    echo "generating $certs X.509 certificates ..." >&2
    gpgsm --homedir "$gen" "${gpgargs[@]}" --armor --gen-key "$cparams" >"$work/certs.pem" 2>"$work/gpgsm.log" || {
        tail -n 20 "$work/gpgsm.log" >&2
        exit 1
    }
fi

echo "exporting and importing into $dest ..." >&2
# Like a user's key ring: every key public, a handful with their secret keys.
gpg --homedir "$gen" "${gpgargs[@]}" --export >"$work/public.gpg"
gpg --homedir "$dest" "${gpgargs[@]}" --import "$work/public.gpg" 2>>"$work/gpg.log"
own=()
for ((i = 1; i <= count && i <= 5; i++)); do
    own+=("bench$i@example.org")
done
if ((${#own[@]} > 0)); then
    gpg --homedir "$gen" "${gpgargs[@]}" --export-secret-keys "${own[@]}" >"$work/secret.gpg"
    gpg --homedir "$dest" "${gpgargs[@]}" --import "$work/secret.gpg" 2>>"$work/gpg.log"
fi
if ((certs > 0)); then
    gpgsm --homedir "$dest" "${gpgargs[@]}" --import "$work/certs.pem" 2>>"$work/gpgsm.log"
fi
# One listing, so that the engine's trust database and caches exist before measuring.
gpg --homedir "$dest" --batch --list-keys >/dev/null 2>&1 || true
gpgsm --homedir "$dest" --batch --list-keys >/dev/null 2>&1 || true
echo "$dest: $(gpg --homedir "$dest" --batch --with-colons --list-keys 2>/dev/null | grep -c '^pub') OpenPGP keys," \
    "$(gpgsm --homedir "$dest" --batch --with-colons --list-keys 2>/dev/null | grep -c '^crt') certificates" >&2
