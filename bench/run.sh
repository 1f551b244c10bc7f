#!/usr/bin/env bash
# Runs every benchmark against a build in build/ and prints its figures.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/build.sh" > /dev/null
echo "== search result page: decode, parse and walk"
"$top/build/bin/melodex-bench-parse" 200 50
echo "== library: import beside a plain TagLib read, local search over 100,000 rows"
"$top/build/bin/melodex-bench-library" "$top/build/bin/FileInfo1.fif" "$top/build/samples/etude.mp3" 2000 100000
echo "== a body read by a worker through a handed-off socket, beside curl (nginx on loopback)"
"$top/build/bin/melodex-bench-handoff" 256 1024
echo "== downloads: Melodex, curl, aria2c, axel from nginx on loopback"
"$top/bench/download.sh" "$top/build/bin/melodex"
