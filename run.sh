#!/usr/bin/env bash
# Installs what is missing, builds and starts Melodex.
# Arguments are passed on to the program (for example --data-dir DIR).
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh"

program="$top/build/bin/melodex"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting Melodex on a virtual X server (xvfb-run)."
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$program" "$@"
fi
exec "$program" "$@"
