#!/bin/sh
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# (a tree of its own) and runs the tests there with leak checking on. Leaks
# of the system libraries are suppressed in scripts/lsan.supp, each with its
# reason.
# Usage: scripts/sanitize.sh [test program...]
#   without arguments: everything is built and every test runs;
#   with test programs (e.g. settings_tests app_tests): only those.
set -eu
cd "$(dirname "$0")/.."
root="$(pwd)"
scripts/install-deps.sh

# -O1 keeps the build and the run fast enough; frame pointers give whole stacks.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    >/dev/null
labels=""
if [ $# -gt 0 ]; then
    cmake --build build-asan --target "$@"
    # Each test carries its program's name as its label.
    labels="^($(echo "$*" | tr ' ' '|'))\$"
else
    cmake --build build-asan
fi

cd build-asan
# No strict string checks: libxkbcommon-x11, under every program that opens
# an X display, hands xcb's unterminated strings to strndup with a length,
# which those checks take for an overflow.
ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1" \
LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error --timeout 900 -j "$(nproc)" \
    ${labels:+-L "$labels"}
