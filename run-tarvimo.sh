#!/usr/bin/env bash
# Installs what is missing, builds Tarvimo in build/ and starts it; the arguments go to
# the program ("/m" starts it minimised). The schedule file is build/bin/Tarvimo.cfg,
# beside the executable.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target Tarvimo -j"$(nproc)"
exec build/bin/Tarvimo "$@"
