#!/usr/bin/env bash
# The reliability run: sanitizers, fuzzing, memcheck, the fault tests and the input soak.
# Fails when any of them fails. Needs no display; every X server is a private Xvfb.
#
#   scripts/reliability.sh            everything
#   FUZZ_SECONDS=300 scripts/...      longer fuzzing (default 60 s a target)
#   HOVER_SOAK_SECONDS=600 ...        a longer soak (default 60 s)
#
# Build trees, each its preset's: build/sanitize, build/fuzz (clang) and build/release, whose
# program the end-to-end reliability tests (ctest label "reliability") run as scripts/test.sh
# does; SANITIZE_BUILD and FUZZ_BUILD name others. The figures are printed at the end and
# kept in build/reliability/report.md.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}
sanitize_build=${SANITIZE_BUILD:-build/sanitize}
fuzz_build=${FUZZ_BUILD:-build/fuzz}
release_build=build/release
logs=build/reliability
report=$logs/report.md
started=$(date +%s)

step() { printf '\n=== %s\n' "$*"; }
elapsed() { echo $(($(date +%s) - $1)); }

# --- packages ---------------------------------------------------------------------------
# shellcheck source=scripts/lib.sh
. scripts/lib.sh
# The sanitizer step runs the end-to-end tests too, under every window manager.
scripts/install-deps.sh clang libclang-rt-14-dev llvm valgrind "${desktop_packages[@]}" \
  "${wayland_packages[@]}"

mkdir -p "$logs"
figures=$logs/figures.txt
: >"$figures"
note() { printf '%s\n' "$*" | tee -a "$figures"; }
# A failing step is recorded and the run goes on, so that one run shows everything; a
# build that fails still stops it.
failed=()

# --- AddressSanitizer + UndefinedBehaviorSanitizer over the unit and end-to-end tests -----
step "sanitize preset: build, then the ctest tests under ASan+UBSan (leaks on)"
t=$(date +%s)
cmake --preset sanitize -B "$sanitize_build" >/dev/null
cmake --build "$sanitize_build" -j"$jobs"
# The sanitize test preset's environment, for a build directory of any name. The tree has
# no reliability tests: they run the release program below, as their fault library stands
# in for the allocator, which the sanitizers replace.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$sanitize_build" -j"$jobs" --output-on-failure >"$logs/sanitize.log" 2>&1 ||
  failed+=("sanitize: ctest under ASan+UBSan (see $logs/sanitize.log)")
grep -E '^[0-9]+% tests passed|^\s+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Child aborted)\)' \
  "$logs/sanitize.log" || true
sanitize_tests=$(grep -Eo '[0-9]+ tests? failed out of [0-9]+' "$logs/sanitize.log" |
                 grep -Eo '[0-9]+$' || true)
note "sanitize: ${sanitize_tests:-?} ctest tests under ASan+UBSan+LSan, $(elapsed "$t") s"

# --- fuzzing ----------------------------------------------------------------------------
step "fuzzers: build with clang, ${fuzz_seconds} s each"
t=$(date +%s)
cmake --preset fuzz -B "$fuzz_build" >/dev/null
cmake --build "$fuzz_build" -j"$jobs" --target fuzz_description fuzz_bmp fuzz_seeds \
  fuzz_description_coverage fuzz_bmp_coverage
fuzz_dir=$fuzz_build/tests/fuzz
declare -A seeds=([fuzz_description]=description [fuzz_bmp]=bmp)
declare -A dicts=([fuzz_description]=tests/fuzz/description.dict [fuzz_bmp]=tests/fuzz/bmp.dict)
declare -A reader=([fuzz_description]="toolkit/description.cpp toolkit/reader.cpp"
                   [fuzz_bmp]="toolkit/bmp.cpp")
# Mutating the full description (215 kB of pictures in hexadecimal) runs six times slower
# and reaches less of the reader than its first 4 kB do; the seeds are also replayed whole
# (ctest's fuzz_*_seeds and the coverage pass below).
declare -A limits=([fuzz_description]=-max_len=4096 [fuzz_bmp]=-max_len=32190)
pids=()
for target in fuzz_description fuzz_bmp; do
  corpus=$fuzz_build/corpus/$target
  artifacts=$fuzz_build/artifacts/$target
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  # The first directory collects what the run finds; the seeds stay as they were made.
  "$fuzz_dir/$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 "${limits[$target]}" -dict="${dicts[$target]}" \
    -artifact_prefix="$artifacts/" \
    "$corpus" "$fuzz_dir/seeds/${seeds[$target]}" >"$fuzz_build/$target.log" 2>&1 &
  pids+=($!)
done
fuzz_failed=0
for i in 0 1; do
  wait "${pids[$i]}" || fuzz_failed=1
done
for target in fuzz_description fuzz_bmp; do
  log=$fuzz_build/$target.log
  execs=$(grep -Eo 'number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || echo '?')
  rate=$(grep -Eo 'average_exec_per_sec: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || echo '?')
  cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || echo '?')
  found=$(find "$fuzz_build/artifacts/$target" -type f | wc -l)
  if [ "$found" -ne 0 ]; then
    fuzz_failed=1
    echo "$target: inputs that broke it (add each to tests/unit/regressions_test.cpp):" >&2
    find "$fuzz_build/artifacts/$target" -type f >&2
    grep -E 'ERROR|runtime error|broken:|SUMMARY' "$log" | head -20 >&2
  fi
  # Line coverage of the reader, replaying the corpus through the coverage build.
  profile=$fuzz_build/$target.profraw
  LLVM_PROFILE_FILE=$profile "$fuzz_dir/${target}_coverage" -runs=0 \
    "$fuzz_build/corpus/$target" "$fuzz_dir/seeds/${seeds[$target]}" >/dev/null 2>&1 || true
  llvm-profdata merge -o "$fuzz_build/$target.profdata" "$profile"
  # shellcheck disable=SC2086
  lines=$(llvm-cov report "$fuzz_dir/${target}_coverage" \
            -instr-profile="$fuzz_build/$target.profdata" ${reader[$target]} |
          awk '$1 == "TOTAL" { print $10 }')
  corpus_size=$(find "$fuzz_build/corpus/$target" -type f | wc -l)
  note "$target: $execs executions in ${fuzz_seconds} s ($rate/s), $cov edges/features," \
       "corpus $corpus_size, lines of ${reader[$target]} covered $lines, $found crashes"
done
note "fuzzing: $(elapsed "$t") s with the build"
if [ "$fuzz_failed" -ne 0 ]; then
  failed+=("fuzzing: a crash, leak, timeout or wrong result (see $fuzz_build/*.log)")
fi

# --- the program end to end: faults, memcheck, soak ---------------------------------------
step "reliability tests: faults, memcheck, soak (the release build's program)"
t=$(date +%s)
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs" --target reliability_tests
# run NAME LABEL: the tests whose label matches LABEL, with their output kept in NAME.log
# for the figures they print.
run() {
  local name=$1 label=$2
  local log=$logs/$name.log
  local code=0
  ctest --test-dir "$release_build" -L "$label" -j"$jobs" -V >"$log" 2>&1 || code=$?
  grep -E 'Test +#[0-9]+: .* (Passed|Failed|\*\*\*)|^[0-9]+: \[ figures' "$log" | sed 's/^/  /'
  grep -E 'tests passed' "$log" | sed 's/^/  /'
  if [ "$code" -ne 0 ]; then
    grep -B2 -A12 'Failure' "$log" | head -80 >&2
    echo "$name failed; the whole log is $log" >&2
  fi
  return "$code"
}
run faults '^reliability$' || failed+=("fault tests (see $logs/faults.log)")
run memcheck '^reliability-memcheck$' || failed+=("memcheck runs (see $logs/memcheck.log)")
run soak '^reliability-soak$' || failed+=("soak (see $logs/soak.log)")
grep -h '^[0-9]*: \[ figures' "$logs"/{faults,memcheck,soak}.log |
  sed 's/^[0-9]*: \[ figures  \] //' >>"$figures"
note "end-to-end reliability tests: $(elapsed "$t") s with the build"

# --- report -------------------------------------------------------------------------------
{
  echo "# Reliability run $(date -u +%Y-%m-%dT%H:%MZ), $(git rev-parse --short HEAD 2>/dev/null || echo '?')"
  echo
  sed 's/^/- /' "$figures"
  echo "- the whole run: $(elapsed "$started") s"
  for f in "${failed[@]}"; do echo "- FAILED: $f"; done
} >"$report"
step "figures (also in $report)"
cat "$report"
[ ${#failed[@]} -eq 0 ]
