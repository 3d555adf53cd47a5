#!/usr/bin/env bash
# Whole-process figures of one space-photometry target, beside a plain read of the same rows:
#   bench/target_process.sh [BUILD_DIR] [CPUS]
# BUILD_DIR is a Release build tree (default build-release) with kelvara-batch and the
# benchmarks built; CPUS a taskset list of the processors to run on (default 0-3: four cores).
# Writes two generated TESS targets as plain columns (kelvara_target_study --write): three
# sectors at 20 s (some 330 000 rows, 120 eclipses) and 46 sectors at 20 s (five million rows);
# then with hyperfine the median wall time of the plain line read of the three-sector file and
# of kelvara-batch --import on it without and with --report, all three methods, and with
# --find-ephemeris in place of --ephemeris (the ephemeris found from the rows, then every eclipse
# timed), and with
# /usr/bin/time -v the peak resident size of both targets' runs. Take the figures on a quiet
# machine and repeat: they are wall times.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
cpus=${2:-0-3}
for tool in hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install hyperfine time)"; exit 77; }
done
batch="$build/app/kelvara-batch"
plain="$build/bench/kelvara_plain_line_read"
study="$build/bench/kelvara_target_study"
for program in "$batch" "$plain" "$study"; do
  [[ -x "$program" ]] || { echo "missing $program: build $build first"; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvara-target-process.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$study" --write "$scratch/three.txt" 3 20 1.37
"$study" --write "$scratch/many.txt" 46 20 1.37
pin=(taskset -c "$cpus")
echo "machine: $(nproc --all) processors, runs on $("${pin[@]}" nproc) of them ($cpus); load" \
  "average $(cut -d' ' -f1-3 /proc/loadavg)"
import=(--import columns --time-standard bjd-tdb --flux-column 2 --output-time bjd-tdb
  --ephemeris 2459004.02490815,1.37)
find=(--import columns --time-standard bjd-tdb --flux-column 2 --output-time bjd-tdb
  --find-ephemeris)

median() {  # median NAME COMMAND...: the median wall time of COMMAND in ms, from hyperfine
  local name=$1
  shift
  "${pin[@]}" hyperfine -N --warmup 2 --runs "${RUNS:-15}" --export-json "$scratch/$name.json" \
    "$*" >/dev/null 2>&1
  python3 -c "import json,sys; print(round(json.load(open(sys.argv[1]))['results'][0]['median']*1e3, 1))" \
    "$scratch/$name.json"
}
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }

plain_ms=$(median plain "$plain" "$scratch/three.txt")
run_ms=$(median run "$batch" "${import[*]}" -o "$scratch/results.csv" "$scratch/three.txt")
report_ms=$(median report "$batch" "${import[*]}" -o "$scratch/results.csv" \
  --report "$scratch/report.csv" "$scratch/three.txt")
echo "three sectors at 20 s, $(($(wc -l <"$scratch/three.txt") - 1)) rows (median wall time, ms):"
echo "  plain line read            $plain_ms"
echo "  kelvara-batch --import     $run_ms  ($(ratio "$run_ms" "$plain_ms") x the line read)"
echo "  ... --report               $report_ms  ($(ratio "$report_ms" "$plain_ms") x the line read)"
find_ms=$(median find "$batch" "${find[*]}" -o "$scratch/found.csv" "$scratch/three.txt")
echo "  ... --find-ephemeris       $find_ms  ($(ratio "$find_ms" "$plain_ms") x the line read)"
"${pin[@]}" "$batch" "${find[@]}" --timings -o "$scratch/found.csv" "$scratch/three.txt" 2>&1 |
  grep -E '^(period|epoch|flags)=|timings'
"${pin[@]}" "$batch" "${import[@]}" --timings -o "$scratch/results.csv" \
  --report "$scratch/report.csv" "$scratch/three.txt" 2>&1 | grep timings

peak() {  # the peak resident size of a command, in MiB
  /usr/bin/time -v "${pin[@]}" "$@" 2>&1 >/dev/null | awk '/Maximum resident/ { printf "%.1f", $6 / 1024 }'
}
for file in three many; do
  rows=$(($(wc -l <"$scratch/$file.txt") - 1))
  plain_peak=$(peak "$batch" "${import[@]}" -o "$scratch/results.csv" "$scratch/$file.txt")
  report_peak=$(peak "$batch" "${import[@]}" -o "$scratch/results.csv" \
    --report "$scratch/report.csv" "$scratch/$file.txt")
  budget=$(python3 -c "import sys; print(round((250 * int(sys.argv[1])) / 2**20 + 60, 1))" "$rows")
  echo "$file: $rows rows, peak resident size $plain_peak MiB, with --report $report_peak MiB" \
    "(allowed: 250 bytes a row + 60 MB = $budget MiB)"
done
echo "three: --find-ephemeris, peak resident size $(peak "$batch" "${find[@]}" \
  -o "$scratch/found.csv" "$scratch/three.txt") MiB"
