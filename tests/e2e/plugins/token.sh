#!/bin/sh
# A credential plugin for the end-to-end tests that answers with a bearer token.
#   token.sh RECORD_DIR
# Each run appends a line to RECORD_DIR/runs, so the n-th run answers "$PLUGIN_TOKEN-n". The
# input it was given, its arguments and the variables the kubeconfig sets go to RECORD_DIR/info,
# RECORD_DIR/args and RECORD_DIR/env. PLUGIN_API_VERSION (default v1) names the answer's
# version; PLUGIN_FAIL_FROM=n makes the n-th and later runs exit with status 4.
dir=$1
echo run >>"$dir/runs"
n=$(wc -l <"$dir/runs" | tr -d ' ')
printf '%s' "$KUBERNETES_EXEC_INFO" >"$dir/info"
printf '%s\n' "$@" >"$dir/args"
printf 'PLUGIN_TOKEN=%s\nSHADOWED=%s\n' "$PLUGIN_TOKEN" "$SHADOWED" >"$dir/env"
if [ -n "$PLUGIN_FAIL_FROM" ] && [ "$n" -ge "$PLUGIN_FAIL_FROM" ]; then
  echo "token plugin: run $n fails" >&2
  exit 4
fi
printf '{"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/%s","status":{"token":"%s-%s"}}\n' \
  "${PLUGIN_API_VERSION:-v1}" "$PLUGIN_TOKEN" "$n"
