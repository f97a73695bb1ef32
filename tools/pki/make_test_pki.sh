#!/bin/bash
# Makes the test certificates (once per output folder):
#   ca.pem/.key/.der           test root CA, trusted inside the Wine test prefix only
#   server.pem/.key            TLS server certificate for "localhost"
#   signer.pem/.key            code signing, subject "Kavren Advisory Co., Ltd."
#   other_signer.pem/.key      code signing, subject "Other Vendor Ltd."
#   untrusted_ca.pem/.key      a root nobody trusts
#   untrusted_signer.pem/.key  code signing with the right subject, from that root
# usage: make_test_pki.sh OUTDIR
set -euo pipefail
out=$1
mkdir -p "$out"
exec 9>"$out/.lock"
flock 9
[ -f "$out/.ready" ] && exit 0
cd "$out"
export LC_ALL=C
days=3650

root() {  # name subject
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days $days -keyout "$1.key" -out "$1.pem" -subj "$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "subjectKeyIdentifier=hash" 2>/dev/null
}

leaf() {  # name subject issuer extensions
  openssl req -new -newkey rsa:2048 -nodes -sha256 -keyout "$1.key" -out "$1.csr" -subj "$2" 2>/dev/null
  printf '%s\n' "$4" >"$1.ext"
  openssl x509 -req -sha256 -days $days -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -set_serial "0x$(openssl rand -hex 8)" \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

code_signing='basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid'

root ca "/CN=Lumora Test Root CA/O=Lumora Setup Tests"
openssl x509 -in ca.pem -outform DER -out ca.der
leaf server "/CN=localhost" ca 'basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost
authorityKeyIdentifier=keyid'
leaf signer "/CN=Kavren Advisory Co., Ltd./O=Kavren Advisory Co., Ltd." ca "$code_signing"
leaf other_signer "/CN=Other Vendor Ltd./O=Other Vendor Ltd." ca "$code_signing"
root untrusted_ca "/CN=Untrusted Test Root/O=Nobody"
leaf untrusted_signer "/CN=Kavren Advisory Co., Ltd./O=Kavren Advisory Co., Ltd." untrusted_ca "$code_signing"
touch .ready
