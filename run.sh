#!/usr/bin/env bash
# Installs what is missing, builds and starts Melodex with the bundled demo
# engine, so everything works offline. Arguments go to the program (for
# example --data-dir DIR); MELODEX_ENGINE=URL uses another engine instead.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh"

engine="${MELODEX_ENGINE:-}"
engine_pid=""
if [ -z "$engine" ]; then
    address_file="$(mktemp)"
    "$top/build/bin/melodex-demo-engine" --port 0 > "$address_file" &
    engine_pid=$!
    trap 'kill "$engine_pid" 2>/dev/null; rm -f "$address_file"' EXIT
    for _ in $(seq 50); do
        engine="$(head -n 1 "$address_file")"
        [ -n "$engine" ] && break
        sleep 0.1
    done
    [ -n "$engine" ] || { echo "The demo engine did not start." >&2; exit 1; }
    echo "Demo engine at $engine"
fi

# The web view's browser engine refuses to run as root inside its sandbox.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
program=("$top/build/bin/melodex" --engine "$engine" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting Melodex on a virtual X server (xvfb-run)."
    program=(xvfb-run -a -s "-screen 0 1280x800x24" "${program[@]}")
fi
"${program[@]}"
