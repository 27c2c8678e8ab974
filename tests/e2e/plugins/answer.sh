#!/bin/sh
# A credential plugin for the end-to-end tests that prints a fixed answer.
#   answer.sh TEXT [EXIT_STATUS]
# Writes TEXT and a line break to standard output and exits with EXIT_STATUS (default 0).
printf '%s\n' "$1"
exit "${2:-0}"
