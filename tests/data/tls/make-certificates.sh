#!/bin/sh
# Writes the TLS test certificates (valid for a century): a test authority,
# the broker's certificate for 127.0.0.1 signed by it, the same key under
# another name, and the same key signed by nobody the tests trust.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tmp/ca-key.pem" -out ca.pem \
    -days 36500 -subj "/CN=Daduzo test authority"
openssl req -newkey rsa:2048 -nodes -keyout server-key.pem -out "$tmp/server.csr" \
    -subj "/CN=broker"
sign() {  # name, subjectAltName
    printf 'subjectAltName=%s\n' "$2" >"$tmp/ext"
    openssl x509 -req -in "$tmp/server.csr" -CA ca.pem -CAkey "$tmp/ca-key.pem" \
        -CAcreateserial -CAserial "$tmp/serial" -out "$1" -days 36500 -extfile "$tmp/ext"
}
sign server.pem IP:127.0.0.1
sign other-name.pem DNS:other.example
printf 'subjectAltName=IP:127.0.0.1\n' >"$tmp/ext"
openssl x509 -req -in "$tmp/server.csr" -key server-key.pem -out untrusted.pem \
    -days 36500 -extfile "$tmp/ext"
