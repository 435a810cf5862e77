#!/usr/bin/env bash
# Builds the release configuration's program and the benchmark, then measures the
# program against the floor program in bench/: start-up, memory, idle CPU, hover
# latency, CPU and instructions per tick and per pointer move. Each runs on its own
# private virtual X server with no window manager; no display is needed.
#
#   scripts/bench.sh           the full run (about a minute of measuring here)
#   scripts/bench.sh --smoke   every measurement once with reduced counts, for CI:
#                              it checks that the benchmark runs, not the figures
#   scripts/bench.sh --portable  the same against the portable build (the C++ runtime
#                              linked in, build/portable) instead of the release one, which
#                              is linked as the Debian package is
#   scripts/bench.sh --wm [--starts N] [--wm NAME,...]
#                              start-up under each window manager instead (bench/wm_startup.cpp)
#   scripts/bench.sh --wayland [--smoke]
#                              start-up and memory on the Wayland backend under headless sway,
#                              against the Wayland floor and true floor (bench/wayland_bench.cpp)
#
# Pin it to cores nothing else uses (taskset -c 12-14 scripts/bench.sh): the X servers and
# the programs inherit the set.
#
# Prints a table (program, floor, ratio, target, and the noise between two copies of
# the floor) and one line "BENCH {json}". Exits non-zero only when a measurement
# could not be made; a missed target is reported, not failed.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --wm ]; then
  shift
  # shellcheck source=scripts/lib.sh
  . scripts/lib.sh
  scripts/install-deps.sh "${desktop_packages[@]}"
  cmake --preset release >/dev/null
  cmake --build --preset release -j"$(nproc)" --target hover hover_wm_bench >&2
  exec timeout --kill-after=10 600 build/release/bench/hover_wm_bench \
    --program build/release/app/hover "$@"
fi

if [ "${1:-}" = --wayland ]; then
  target=wayland_bench
  case "${2:-}" in
    --smoke) target=wayland_bench_smoke ;;
    "") ;;
    *) echo "usage: scripts/bench.sh --wayland [--smoke]" >&2; exit 2 ;;
  esac
  # shellcheck source=scripts/lib.sh
  . scripts/lib.sh
  scripts/install-deps.sh "${wayland_packages[@]}"
  cmake --preset release >/dev/null
  exec timeout --kill-after=10 600 cmake --build --preset release --target "$target"
fi

mode=()
portable=no
for arg in "$@"; do
  case "$arg" in
    --smoke) mode=(--smoke) ;;
    --portable) portable=yes ;;
    *) echo "usage: scripts/bench.sh [--smoke] [--portable] | --wm [--starts N] [--wm NAME,...]" \
            "| --wayland [--smoke]" >&2
       exit 2 ;;
  esac
done

# callgrind counts the instructions, strace the system calls.
scripts/install-deps.sh valgrind strace

jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs" --target hover_bench hover_floor hover_true_floor hover_timer_loop >&2

build=build/release
program=$build/app/hover
built() { cmake --build --preset release -j"$jobs" --target hover; }
if [ "$portable" = yes ]; then
  program=build/portable/app/hover
  built() {
    cmake -S . -B build/portable -DCMAKE_BUILD_TYPE=Release -DHOVER_BUILD_TESTS=OFF \
      -DHOVER_STATIC_RUNTIME=ON && cmake --build build/portable -j"$jobs" --target hover
  }
fi
if ! built >"$build/bench-hover-build.log" 2>&1 || [ ! -x "$program" ]; then
  echo "warning: the program does not build yet (see $build/bench-hover-build.log);" \
       "both columns measure the floor program" >&2
  program=$build/bench/hover_floor
fi

# The measurements bound themselves; this only guards against a hang.
exec timeout --kill-after=10 600 "$build/bench/hover_bench" "${mode[@]}" \
  --program "$program" --floor "$build/bench/hover_floor" \
  --true-floor "$build/bench/hover_true_floor" \
  --timer-loop "$build/bench/hover_timer_loop"
