#!/usr/bin/env bash
# Whole-process figures of kelvara-batch, beside a plain read of the same file's lines:
#   bench/whole_process.sh [BUILD_DIR] [CPUS]
# BUILD_DIR is a Release build tree (default build-release) with the benchmarks built; CPUS a
# taskset list of the processors to run on (default: all the process may use). Writes the test
# files into a scratch directory (kelvara_make_bench_files), then with hyperfine (Debian package
# hyperfine) the median wall time of: the plain line read of the 30000-row file, kelvara-batch
# --version, kelvara-batch on that file without and with --report; 1000 one-night files in one
# call with --output-dir, as 1000 processes one after another and as 1000 processes run by
# xargs -P over the same processors; and with /usr/bin/time -v the peak resident size of the
# one-file runs. Take the figures on a quiet machine and repeat: they are wall times.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
cpus=${2:-}
for tool in hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install hyperfine time)"; exit 77; }
done
batch="$build/app/kelvara-batch"
plain="$build/bench/kelvara_plain_line_read"
make_files="$build/bench/kelvara_make_bench_files"
for program in "$batch" "$plain" "$make_files"; do
  [[ -x "$program" ]] || { echo "missing $program: build $build first"; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvara-whole-process.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$make_files" "$scratch" 1000 >/dev/null
survey="$scratch/survey-30000.csv"
pin=()
[[ -n "$cpus" ]] && pin=(taskset -c "$cpus")
threads=$("${pin[@]}" nproc)
echo "machine: $(nproc --all) processors ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | \
  sed 's/^ //')), runs on $threads of them${cpus:+ ($cpus)}; load average $(cut -d' ' -f1-3 \
  /proc/loadavg)"

median() {  # median NAME COMMAND...: the median wall time of COMMAND in ms, from hyperfine
  local name=$1
  shift
  "${pin[@]}" hyperfine -N --warmup 3 --runs "${RUNS:-30}" --export-json "$scratch/$name.json" \
    "$*" >/dev/null 2>&1
  python3 -c "import json,sys; print(round(json.load(open(sys.argv[1]))['results'][0]['median']*1e3, 1))" \
    "$scratch/$name.json"
}

plain_ms=$(median plain "$plain" "$survey")
version_ms=$(median version "$batch" --version)
run_ms=$(median run "$batch" -o "$scratch/results.csv" "$survey")
report_ms=$(median report "$batch" -o "$scratch/results.csv" --report "$scratch/report.csv" "$survey")
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }
echo "30000-row file (median wall time, ms):"
echo "  plain line read            $plain_ms"
echo "  kelvara-batch --version    $version_ms"
echo "  kelvara-batch              $run_ms  ($(ratio "$run_ms" "$plain_ms") x the line read)"
echo "  kelvara-batch --report     $report_ms  ($(ratio "$report_ms" "$plain_ms") x the line read)"
"$batch" --timings -o "$scratch/results.csv" "$survey"
"$batch" --timings -o "$scratch/results.csv" --report "$scratch/report.csv" "$survey"

peak() {  # the peak resident size of a command, in MiB
  /usr/bin/time -v "${pin[@]}" "$@" 2>&1 >/dev/null | awk '/Maximum resident/ { printf "%.1f", $6 / 1024 }'
}
echo "peak resident size: $(peak "$batch" -o "$scratch/results.csv" "$survey") MiB," \
  "with --report $(peak "$batch" -o "$scratch/results.csv" --report "$scratch/report.csv" \
  "$survey") MiB"

# 1000 one-night files.
ls "$scratch"/nights/*.csv >"$scratch/list"
RUNS=${FILE_RUNS:-5}
one_call_ms=$(RUNS=$RUNS median one-call "$batch" --output-dir "$scratch/out" \
  $(tr '\n' ' ' <"$scratch/list"))
cat >"$scratch/separate.sh" <<EOF
while read -r f; do "$batch" -o "$scratch/sep/\$(basename "\$f" .csv).results.csv" "\$f"; done <"$scratch/list"
EOF
cat >"$scratch/xargs.sh" <<EOF
xargs -P "$threads" -I{} sh -c '"$batch" -o "$scratch/xp/\$(basename "\$1" .csv).results.csv" "\$1"' _ {} <"$scratch/list"
EOF
mkdir -p "$scratch/sep" "$scratch/xp"
separate_ms=$(RUNS=$RUNS median separate bash "$scratch/separate.sh")
xargs_ms=$(RUNS=$RUNS median xargs bash "$scratch/xargs.sh")
echo "1000 one-night files (median wall time, ms):"
echo "  one call, --output-dir         $one_call_ms"
echo "  1000 processes, one by one     $separate_ms  ($(ratio "$separate_ms" "$one_call_ms") x the one call)"
echo "  1000 processes, xargs -P $threads    $xargs_ms  ($(ratio "$xargs_ms" "$one_call_ms") x the one call)"
for f in "$scratch"/sep/*.csv; do
  cmp -s "$f" "$scratch/out/$(basename "$f")" || { echo "DIFFERENT: $(basename "$f")"; exit 1; }
done
echo "  (every file's results the same bytes in both)"
