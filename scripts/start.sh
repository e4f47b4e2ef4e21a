#!/usr/bin/env bash
# Sets up and builds everything that is missing, then starts the editor; a file argument opens it.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/setup.sh"
exec "$ROOT/build/zuvra-markdown" "$@"
