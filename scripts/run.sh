#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it with simulated analysers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release
cmake --build --preset release --target kelmorat
export KELMORAT_SIMULATE="${KELMORAT_SIMULATE:-KMC50,KME18}"
# Without a project named, the example of the simulated KMC50 opens (as a copy), so Run shows
# its counter bus and serial line at once.
if [ $# -eq 0 ]; then
  set -- "$PWD/build/release/src/Examples/KMC50 Counter and Serial.kmdat"
fi
exec build/release/src/kelmorat "$@"
