#!/usr/bin/env bash
# expect_not_run.sh [--no-path] COMMAND...: COMMAND is a suite run where a
# reference tool it judges by is missing (--no-path: every program on the
# PATH, for COMMAND alone); it must say NOT RUN and end as CTest's skip
# (status 77, or GoogleTest's SKIPPED with status 0), never fail or pass,
# and never with a Python traceback.
set -uo pipefail
if [ "${1:-}" = --no-path ]; then
    shift
    out=$(PATH=/nonexistent "$@" 2>&1)
else
    out=$("$@" 2>&1)
fi
status=$?
if grep -q 'Traceback' <<<"$out"; then
    echo "expect_not_run: $* failed with a traceback:"; echo "$out"; exit 1
fi
grep -q 'NOT RUN' <<<"$out" || { echo "expect_not_run: $* (status $status) said no NOT RUN:"; echo "$out"; exit 1; }
if [ "$status" -eq 77 ] || { [ "$status" -eq 0 ] && grep -q '^\[  SKIPPED \]' <<<"$out" &&
                                 ! grep -q '^\[  PASSED  \] [1-9]' <<<"$out"; }; then
    echo "expect_not_run: $*: $(grep -m1 'NOT RUN' <<<"$out")"
    exit 0
fi
echo "expect_not_run: $* ended with status $status, not as a skip:"; echo "$out"; exit 1
