#!/bin/sh
# A credential plugin for the end-to-end tests that answers with a client certificate.
#   cert.sh CERT_FILE KEY_FILE
# The PEM files become clientCertificateData and clientKeyData of a v1beta1 answer.
pem_json() {
  # The file as a JSON string body: each line followed by an escaped line break.
  awk '{ printf "%s\\n", $0 }' "$1"
}
printf '{"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1beta1",'
printf '"status":{"clientCertificateData":"%s","clientKeyData":"%s"}}\n' \
  "$(pem_json "$1")" "$(pem_json "$2")"
