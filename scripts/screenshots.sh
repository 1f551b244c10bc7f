#!/usr/bin/env bash
# Pictures of the main window (both tabs, with rows), each dialog and a context
# menu, at 100 % and 200 % scaling, under the offscreen platform.
# Usage: scripts/screenshots.sh [OUTPUT_DIR]   (default: build/screenshots)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$top/build/screenshots}"
cd "$top"
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build -j2 --target melodex-screenshots
runtime="$(mktemp -d)"
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
# The offscreen platform's own screen is 800 x 600, which squeezes the dialogs
# at 200 %; a large screen lets every window take its natural size.
screens="$runtime/screens.json"
cat >"$screens" <<'EOF'
{"synchronousWindowSystemEvents": false, "windowFrameMargins": false,
 "screens": [{"name": "large", "x": 0, "y": 0, "width": 3840, "height": 2160,
              "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}
EOF
for scale in 1 2; do
    QT_QPA_PLATFORM="offscreen:configfile=$screens" QT_SCALE_FACTOR=$scale \
        XDG_RUNTIME_DIR="$runtime" \
        QTWEBENGINE_DISABLE_SANDBOX=1 HOME="$runtime" \
        build/tools/melodex-screenshots "$out/${scale}00"
done
echo "Pictures in $out/100 and $out/200"
