#!/usr/bin/env bash
# Runs every benchmark against a build in build/ and prints its figures.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/build.sh" > /dev/null
echo "== search result page: decode, parse and walk"
"$top/build/bin/melodex-bench-parse" 200 50
echo "== downloads: Melodex, curl, aria2c, axel from nginx on loopback"
"$top/bench/download.sh" "$top/build/bin/melodex"
