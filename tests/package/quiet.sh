#!/usr/bin/env bash
# Runs a checker and fails when it fails or says anything at all: a warning counts.
# Usage: quiet.sh COMMAND [ARGS...]
output=$("$@" 2>&1)
status=$?
[ -z "$output" ] && [ "$status" -eq 0 ] && exit 0
echo "$output"
echo "$1 exited with status $status"
exit 1
