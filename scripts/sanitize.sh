#!/usr/bin/env bash
# Builds a sanitizer tree beside build/ and runs its tests; any sanitizer
# report fails the run.
#   asan  AddressSanitizer and UndefinedBehaviorSanitizer, every target,
#         the whole suite, in build-asan/
#   tsan  ThreadSanitizer on the logic-only build (no windows to instrument),
#         the tests labelled "threads", in build-tsan/
# Further arguments go to ctest, for example: scripts/sanitize.sh tsan -R tst_minibrowser
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
suppressions="$top/scripts/sanitizers"

kind="${1:-}"
case "$kind" in
asan)
    flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    options=()
    selection=()
    ;;
tsan)
    flags="-fsanitize=thread -fno-omit-frame-pointer"
    options=(-DMELODEX_LOGIC_ONLY=ON)
    selection=(-L threads)
    ;;
*)
    echo "Usage: $0 asan|tsan [ctest arguments]" >&2
    exit 2
    ;;
esac
shift

# A report ends the test with a failing status; UBSan aborts at the first one
# (-fno-sanitize-recover), ThreadSanitizer lists all and then exits with 66.
# The build runs instrumented tools of its own, so this holds for it as well.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$suppressions/ubsan.supp:print_suppressions=0"

tree="$top/build-$kind"
if [ ! -f "$tree/build.ninja" ]; then
    # Instrumented code runs several times slower: tests get more time.
    cmake -S "$top" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS="$flags" -DMELODEX_TEST_TIMEOUT=600 "${options[@]}"
fi
# The only threads the build runs are GStreamer's, inside the tool that makes
# the sample songs; ThreadSanitizer cannot see GLib's ordering and reports
# GStreamer's own hand-overs there, so it stays silent during the build.
TSAN_OPTIONS=report_bugs=0 cmake --build "$tree" -j"$(nproc)"

# QProcess forks a multi-threaded test to start a proxy server; the child
# only execs, so ThreadSanitizer need not end it.
export TSAN_OPTIONS="halt_on_error=0:exitcode=66:die_after_fork=0:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp:print_suppressions=0"

cd "$tree"
ctest --output-on-failure -j"$(nproc)" "${selection[@]}" "$@"
