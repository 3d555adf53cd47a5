#!/usr/bin/env bash
# Times every light curve of a directory on a Slurm cluster: a job array whose tasks each take a
# share of the files and time it with one kelvara-batch call on all the cores of their node.
#
#   sbatch --array=0-15 examples/slurm-array.sh SURVEY_DIR RESULTS_DIR [kelvara-batch options]
#
# The array is a range of n tasks (0-15, 1-16, 0-30:2, ...; a `%` limit on how many run at once
# is fine); task k of them (k = 0 for the first) takes the files k, k + n, k + 2n, ... of the
# sorted list of SURVEY_DIR/*.csv, so the shares differ by one file at most and no two tasks take
# the same file. An array that is not such a range (--array=1,5,7) is refused: it would leave
# files out. Each file's results go to RESULTS_DIR/NAME.results.csv, byte for byte
# what a run on that file alone writes; the tasks' own messages (each after its file's name)
# land in Slurm's output file of the task. Options after the two directories go to
# kelvara-batch, for example --report RESULTS_DIR --events 1. Options of sbatch on its command
# line win over the lines below (--cpus-per-task=4 on nodes of fewer cores, --time=...).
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

# This task's place in the array: Slurm numbers the tasks as the range says (from 1, or every
# second number), so the share is counted from the range's first task in its steps. Outside an
# array (a plain sbatch or a shell) the one task takes every file.
id=${SLURM_ARRAY_TASK_ID:-0}
first=${SLURM_ARRAY_TASK_MIN:-$id}
last=${SLURM_ARRAY_TASK_MAX:-$id}
step=${SLURM_ARRAY_TASK_STEP:-1}
tasks=${SLURM_ARRAY_TASK_COUNT:-1}
if ((step < 1 || (last - first) % step != 0 || (last - first) / step + 1 != tasks ||
     (id - first) % step != 0)); then
  echo "the array must be a range such as --array=0-15, 1-16 or 0-30:2 (this one: $tasks" \
    "tasks from $first to $last in steps of $step): some files would not be timed" >&2
  exit 2
fi
task=$(((id - first) / step))
threads=${SLURM_CPUS_PER_TASK:-$(nproc)}

mapfile -d '' all < <(find "$survey" -maxdepth 1 -name '*.csv' -type f -print0 | LC_ALL=C sort -z)
share=()
for ((i = task; i < ${#all[@]}; i += tasks)); do share+=("${all[i]}"); done
echo "task $id (share $task of $tasks): ${#share[@]} of ${#all[@]} files, $threads threads"
((${#share[@]} > 0)) || exit 0

mkdir -p "$results"
exec kelvara-batch --threads "$threads" --output-dir "$results" "$@" "${share[@]}"
