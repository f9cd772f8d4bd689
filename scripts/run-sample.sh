#!/usr/bin/env bash
# Installs the dependencies, builds the library and the command-line host and
# trains the bundled sample picture; the target folders land in ./sample-output.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DZELK_BUILD_TESTS=OFF -DZELK_BUILD_BENCHMARKS=OFF
out="$root/sample-output"
"$root/build/tools/zelk-train" "$root/samples/sample-target.png" Sample 0.3 0.225 "$out" --qr SampleQR 375 0.2
echo "target folders and heat-map written to $out:"
ls -R "$out"
