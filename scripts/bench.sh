#!/usr/bin/env bash
# Builds the release configuration's program and the benchmark, then measures the
# program against the floor program in bench/: start-up, memory, idle CPU, hover
# latency, CPU and instructions per tick and per pointer move. Each runs on its own
# private virtual X server with no window manager; no display is needed.
#
#   scripts/bench.sh           the full run (about a minute of measuring here)
#   scripts/bench.sh --smoke   every measurement once with reduced counts, for CI:
#                              it checks that the benchmark runs, not the figures
#   scripts/bench.sh --wm [--starts N] [--wm NAME,...]
#                              start-up under each window manager instead (bench/wm_startup.cpp)
#   scripts/bench.sh --wayland [--smoke]
#                              start-up and memory on the Wayland backend under headless sway,
#                              against the Wayland floor and true floor (bench/wayland_bench.cpp)
#   --fonts desktop            first installs a full desktop's font set system-wide
#                              (desktop_font_packages in scripts/lib.sh; root only)
#   --fonts minimal            first removes that set again, leaving what the tests install
#
# Pin it to cores nothing else uses (taskset -c 12-14 scripts/bench.sh): the X servers and
# the programs inherit the set.
#
# Prints a table (program, floor, ratio, target, and the noise between two copies of
# the floor), the font set it ran with, and one line "BENCH {json}". Exits non-zero when
# a program to measure is missing or does not build, or a measurement could not be made;
# a missed target is reported, not failed.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib.sh
. scripts/lib.sh

usage() {
  echo "usage: scripts/bench.sh [--fonts desktop|minimal] [--smoke]" \
       "| --wm [--starts N] [--wm NAME,...] | --wayland [--smoke]" >&2
  exit 2
}
fail() {
  echo "scripts/bench.sh: $*" >&2
  exit 1
}

fonts=
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --fonts)
      [ $# -ge 2 ] || usage
      fonts=$2
      shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
set -- ${args[@]+"${args[@]}"}

case "$fonts" in
  "") ;;
  desktop) scripts/install-deps.sh "${desktop_font_packages[@]}" ;;
  minimal)
    if dpkg-query -W -f='${db:Status-Abbrev}\n' "${desktop_font_packages[@]}" 2>/dev/null |
        grep -q '^ii'; then
      [ "$(id -u)" = 0 ] || fail "removing the desktop font set needs root"
      apt-get -o DPkg::Lock::Timeout=900 remove -y "${desktop_font_packages[@]}" >&2
    fi ;;
  *) usage ;;
esac

jobs=$(nproc)
# Builds the targets, or stops with the log's name: a program that is not there must not
# be measured as something else.
build_or_fail() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    fail "the build failed (the whole log: $log); nothing was measured"
  fi
}

if [ "${1:-}" = --wm ]; then
  shift
  scripts/install-deps.sh "${desktop_packages[@]}"
  cmake --preset release >/dev/null
  mkdir -p build/release
  build_or_fail build/release/bench-build.log \
    cmake --build --preset release -j"$jobs" --target hover hover_wm_bench
  exec timeout --kill-after=10 600 build/release/bench/hover_wm_bench \
    --program build/release/app/hover "$@"
fi

if [ "${1:-}" = --wayland ]; then
  target=wayland_bench
  case "${2:-}" in
    --smoke) target=wayland_bench_smoke ;;
    "") ;;
    *) usage ;;
  esac
  scripts/install-deps.sh "${wayland_packages[@]}"
  cmake --preset release >/dev/null
  mkdir -p build/release
  build_or_fail build/release/bench-build.log cmake --build --preset release -j"$jobs" \
    --target hover hover_wayland_floor hover_wayland_true_floor hover_wayland_bench
  exec timeout --kill-after=10 600 cmake --build --preset release --target "$target"
fi

mode=()
for arg in "$@"; do
  case "$arg" in
    --smoke) mode=(--smoke) ;;
    *) usage ;;
  esac
done

# callgrind counts the instructions, strace the system calls.
scripts/install-deps.sh valgrind strace

build=build/release
cmake --preset release >/dev/null
build_or_fail "$build/bench-build.log" cmake --build --preset release -j"$jobs" \
  --target hover_bench hover_floor hover_true_floor hover_true_floor_everywhere hover_timer_loop

program=$build/app/hover
build_or_fail "$build/bench-hover-build.log" cmake --build --preset release -j"$jobs" --target hover
[ -x "$program" ] || fail "the build left no program at $program; nothing was measured"

# The measurements bound themselves; this only guards against a hang.
exec timeout --kill-after=10 600 "$build/bench/hover_bench" ${mode[@]+"${mode[@]}"} \
  --program "$program" --floor "$build/bench/hover_floor" \
  --true-floor "$build/bench/hover_true_floor" \
  --true-floor-every-dir "$build/bench/hover_true_floor_everywhere" \
  --timer-loop "$build/bench/hover_timer_loop"
