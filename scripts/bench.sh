#!/usr/bin/env bash
# Builds the release configuration's program and the benchmark, then measures the
# program against the floor program in bench/: start-up, memory, idle CPU, hover
# latency, CPU and instructions per tick and per pointer move. Each runs on its own
# private virtual X server with no window manager; no display is needed.
#
#   scripts/bench.sh           the full run (well under a minute of measuring here)
#   scripts/bench.sh --smoke   every measurement once with reduced counts, for CI:
#                              it checks that the benchmark runs, not the figures
#   scripts/bench.sh --wm [--starts N] [--wm NAME,...]
#                              start-up under each window manager instead (bench/wm_startup.cpp)
#
# Prints a table (program, floor, ratio, target, and the noise between two copies of
# the floor) and one line "BENCH {json}". Exits non-zero only when a measurement
# could not be made; a missed target is reported, not failed.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=()
case "${1:-}" in
  "") ;;
  --smoke) mode=(--smoke) ;;
  --wm)
    shift
    # shellcheck source=scripts/lib.sh
    . scripts/lib.sh
    scripts/install-deps.sh "${desktop_packages[@]}"
    cmake --preset release >/dev/null
    cmake --build --preset release -j"$(nproc)" --target hover hover_wm_bench >&2
    exec timeout --kill-after=10 600 build/release/bench/hover_wm_bench \
      --program build/release/app/hover "$@" ;;
  *) echo "usage: scripts/bench.sh [--smoke | --wm [--starts N] [--wm NAME,...]]" >&2; exit 2 ;;
esac

scripts/install-deps.sh
for tool in valgrind strace; do
  if ! command -v "$tool" >/dev/null; then
    echo "The benchmark needs $tool: apt-get install -y --no-install-recommends $tool" >&2
    exit 1
  fi
done

jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs" --target hover_bench hover_floor hover_timer_loop >&2

build=build/release
program=$build/app/hover
if ! cmake --build --preset release -j"$jobs" --target hover >"$build/bench-hover-build.log" 2>&1 ||
   [ ! -x "$program" ]; then
  echo "warning: the program does not build yet (see $build/bench-hover-build.log);" \
       "both columns measure the floor program" >&2
  program=$build/bench/hover_floor
fi

# The measurements bound themselves; this only guards against a hang.
exec timeout --kill-after=10 600 "$build/bench/hover_bench" "${mode[@]}" \
  --program "$program" --floor "$build/bench/hover_floor" \
  --timer-loop "$build/bench/hover_timer_loop"
