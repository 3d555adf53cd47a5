#!/usr/bin/env bash
# Times every light curve of a directory on a Slurm cluster: a job array whose tasks each take a
# share of the files and time it with one kelvara-batch call on all the cores of their node.
#
#   sbatch --array=0-15 examples/slurm-array.sh SURVEY_DIR RESULTS_DIR [kelvara-batch options]
#
# Task k of n takes the files k, k + n, k + 2n, ... of the sorted list of SURVEY_DIR/*.csv, so the
# shares differ by one file at most and no two tasks take the same file. Each file's results go to
# RESULTS_DIR/NAME.results.csv, byte for byte what a run on that file alone writes; the tasks' own
# messages (each after its file's name) land in Slurm's output file of the task. Options after
# the two directories go to kelvara-batch, for example --report RESULTS_DIR --events 1.
# A task whose files all loaded and were written ends with status 0, otherwise 1: `sacct` shows
# which tasks to look at.
#SBATCH --job-name=kelvara
#SBATCH --nodes=1
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=16
#SBATCH --time=01:00:00
set -euo pipefail

if (($# < 2)); then
  echo "usage: sbatch --array=0-N $0 SURVEY_DIR RESULTS_DIR [kelvara-batch options]" >&2
  exit 2
fi
survey=$1
results=$2
shift 2

task=${SLURM_ARRAY_TASK_ID:-0}
tasks=${SLURM_ARRAY_TASK_COUNT:-1}
threads=${SLURM_CPUS_PER_TASK:-$(nproc)}

mapfile -t all < <(find "$survey" -maxdepth 1 -name '*.csv' -type f | LC_ALL=C sort)
share=()
for ((i = task; i < ${#all[@]}; i += tasks)); do share+=("${all[i]}"); done
echo "task $task of $tasks: ${#share[@]} of ${#all[@]} files, $threads threads"
((${#share[@]} > 0)) || exit 0

mkdir -p "$results"
exec kelvara-batch --threads "$threads" --output-dir "$results" "$@" "${share[@]}"
