#!/usr/bin/env bash
# Runs a Windows program under wine for the build and for CTest, passing its exit code.
#
# The program's output goes to files first: wine's helper processes (services, explorer,
# the device manager) inherit the standard handles and outlive the program, and a caller
# reading a pipe would wait for them - seconds each time, or for ever while a persistent
# wineserver runs.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
WINEDEBUG=${WINEDEBUG:--all} wine "$@" >"$out" 2>"$err" </dev/null
code=$?
cat "$out"
cat "$err" >&2
exit "$code"
