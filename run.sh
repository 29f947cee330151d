#!/usr/bin/env bash
# Installs what is missing, builds Release, makes the sample data folder with
# the content kit and starts Vantrel on it. Extra arguments are the program's
# command line, e.g.  ./run.sh /host=Test/dedicated=nogfx
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target vtl vtlkit
./build/vtlkit sample
cd sample
exec ../build/vtl "$@"
