#!/usr/bin/env bash
# Installs the dependencies, builds the library with its tests, runs them, then
# builds and runs the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer.  The rendering tests need an X display with
# OpenGL 3.3: both runs go through a virtual X server (Xvfb) with Mesa's
# software renderer, so no display or GPU is needed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 4)"
"$root/scripts/setup.sh"

export LIBGL_ALWAYS_SOFTWARE=1
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")

"$root/scripts/build.sh" "$root/build"
(cd "$root/build" && "${xvfb[@]}" ctest --output-on-failure -j "$jobs")

"$root/scripts/build.sh" "$root/build-sanitize" -DZELK_SANITIZE=ON -DZELK_BUILD_BENCHMARKS=OFF
export ASAN_OPTIONS="abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd "$root/build-sanitize" && "${xvfb[@]}" ctest --output-on-failure -j "$jobs")
