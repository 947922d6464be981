#!/bin/sh
# Pictures of the windows for docs/screenshots/, drawn on a virtual X
# display with a call history of a few days.
set -eu
cd "$(dirname "$0")/.."
cmake --build build --target screenshots
mkdir -p docs/screenshots
BRISAVOZ_LANG=en_US xvfb-run -a -s "-screen 0 1280x800x24" build/tools/screenshots docs/screenshots
ls docs/screenshots
