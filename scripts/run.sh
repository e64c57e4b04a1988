#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it with simulated analysers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release
cmake --build --preset release --target kelmorat
export KELMORAT_SIMULATE="${KELMORAT_SIMULATE:-KMC50,KME18}"
exec build/release/src/kelmorat "$@"
