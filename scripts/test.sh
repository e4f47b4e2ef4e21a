#!/usr/bin/env bash
# Sets up and builds everything that is missing, then runs every test suite: native, interface,
# end to end (the real program under Xvfb, driven through WebKitWebDriver).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/setup.sh"
cd "$ROOT"

status=0
run_suite() {
  local name="$1"; shift
  echo "=== $name"
  if "$@"; then echo "=== $name: passed"; else echo "=== $name: FAILED"; status=1; fi
}

run_suite native ctest --test-dir build --output-on-failure
run_suite typecheck npm run --silent typecheck
run_suite interface npm run --silent test:ui
run_suite end-to-end npm run --silent test:e2e
exit $status
