"""Times many light curves on a Dask cluster and writes what ``kelvara-batch --output-dir`` writes.

    python3 -m kelvara.survey --output-dir DIR [--scheduler ADDRESS | --workers N]
                              [kelvara-batch options] FILE...
    python3 -m kelvara.survey --output-dir DIR [--scheduler ADDRESS | --workers N]
                              --import FORMAT --targets TARGETS [kelvara-batch options]

The files (or the targets of a targets file, each of one or several files stitched, as
``kelvara-batch --targets`` reads it) are cut into shares of neighbours (about four per worker,
so that the workers end together), and each share is timed on a worker by the batch command's own
code, one file or target at a time, exactly as ``kelvara-batch --output-dir DIR OPTIONS...
FILE...`` times it: the same names
(DIR/NAME.results.csv, with ``--report RDIR`` RDIR/NAME.report.csv, with ``--plots PDIR``
PDIR/NAME-plots/), the same bytes, the same refusals before anything is timed (two files of one
name, outputs that meet or would reach a data file: status 2). Each file's messages go to
standard error in the order of the files, each naming its file; a file that fails is a message
and the others go on. Exit status: 0 when every file was timed and written, 1 when any was not,
2 for a bad command line.

Without ``--scheduler`` a LocalCluster of N worker processes (``--workers``, default: the
processors this process may use) runs on this machine; with it, the workers of that Dask
scheduler, which must import kelvara and reach the files under the same names (relative names
are taken from this process's working directory). On a terminal a progress bar shows (tqdm
where installed, else Dask's).
"""

import logging
import os
import sys

from . import _kelvara

USAGE = ("usage: python3 -m kelvara.survey --output-dir DIR [--scheduler ADDRESS | --workers N] "
         "[kelvara-batch options] FILE...")
PREFIX = "kelvara.survey: "
SHARES_PER_WORKER = 4


class UsageProblem(Exception):
    """A bad command line: the survey exits with status 2."""


def split_arguments(arguments):
    """The survey's own options (scheduler, workers) and the batch command's arguments."""
    own = {"scheduler": None, "workers": None}
    batch = []
    i = 0
    while i < len(arguments):
        argument = arguments[i]
        if argument == "--":
            batch += arguments[i:]
            break
        name, equals, value = argument.partition("=")
        if name in ("--scheduler", "--workers"):
            if not equals:
                if i + 1 >= len(arguments):
                    raise UsageProblem(f"option '{name}' needs a value")
                i += 1
                value = arguments[i]
            own[name[2:]] = value
        elif name in ("--threads", "--timings", "-h", "--help"):
            if name in ("-h", "--help"):
                raise UsageProblem("help")
            raise UsageProblem(f"{name} is not for the survey: its workers time the files, each "
                               "one file at a time (--workers N)")
        else:
            batch.append(argument)
        i += 1
    if own["scheduler"] is not None and own["workers"] is not None:
        raise UsageProblem("--scheduler and --workers exclude each other")
    if own["workers"] is not None:
        if not own["workers"].isdigit() or int(own["workers"]) < 1:
            raise UsageProblem(f"--workers takes a whole number from 1, not '{own['workers']}'")
        own["workers"] = int(own["workers"])
    return own, batch


def shares(files, count):
    """`files` cut into `count` runs of neighbouring files that differ by one file at most."""
    count = max(1, min(count, len(files)))
    size, more = divmod(len(files), count)
    start = 0
    for k in range(count):
        end = start + size + (1 if k < more else 0)
        yield files[start:end]
        start = end


def time_share(options, files, start_directory):
    """One share of the files, timed on a worker as kelvara-batch --output-dir times them:
    (exit status, standard error)."""
    status, _, err = _kelvara.batch_command(
        [*options, "--threads", "1", "--", *files], start_directory)
    return status, err


def time_target_share(arguments, first, count, start_directory):
    """The targets `first` to `first + count - 1` of the targets file, timed on a worker as
    kelvara-batch --output-dir --targets times them: (exit status, standard error)."""
    return _kelvara.run_target_share(arguments, start_directory, first, count)


class Progress:
    """A progress bar on standard error (tqdm where installed), and the files' messages above it
    in the order of the files."""

    def __init__(self, total, show):
        self._bar = None
        if show:
            try:
                from tqdm import tqdm

                self._bar = tqdm(total=total, unit="file", file=sys.stderr, leave=False)
            except ImportError:
                pass
        self.uses_tqdm = self._bar is not None

    def advance(self, files):
        if self._bar is not None:
            self._bar.update(files)

    def write(self, text):
        if not text:
            return
        if self._bar is not None:
            self._bar.write(text, file=sys.stderr, end="")
        else:
            sys.stderr.write(text)
        sys.stderr.flush()

    def close(self):
        if self._bar is not None:
            self._bar.close()


def run(arguments, start_directory=None):
    """The survey for the command-line `arguments`; returns the exit status."""
    start_directory = start_directory or os.getcwd()
    try:
        own, batch = split_arguments(arguments)
    except UsageProblem as problem:
        if str(problem) == "help":
            print(__doc__.strip())
            return 0
        print(f"{PREFIX}{problem}\n{USAGE}", file=sys.stderr)
        return 2
    plan = _kelvara.plan_many_files(batch, start_directory)
    if plan["problem"]:
        if plan["problem_status"] != 2:
            # A targets file that cannot be read or holds no target: the command's own message.
            print(plan["problem_line"], file=sys.stderr)
            return plan["problem_status"]
        print(f"{PREFIX}{plan['problem']}\n{USAGE}", file=sys.stderr)
        return 2
    # The rows that cannot be targets are said first and fail the survey, as in the command.
    for line in plan["row_problem_lines"]:
        print(line, file=sys.stderr)

    from distributed import Client, LocalCluster

    if own["scheduler"] is not None:
        client = Client(own["scheduler"])
        cluster = None
    else:
        workers = own["workers"] or len(os.sched_getaffinity(0))
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                               dashboard_address=None, silence_logs=logging.ERROR)
        client = Client(cluster)
    try:
        status = run_on(client, plan, batch, start_directory)
        return max(status, 1 if plan["row_problem_lines"] else 0)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()


def share_tasks(plan, batch, count, start_directory):
    """The tasks of `count` shares: (function, its arguments, the names of its files or
    targets, for the message when the share cannot be run)."""
    if plan["targets"]:
        numbers = list(range(plan["target_count"]))
        return [(time_target_share, (batch, share[0], len(share), start_directory),
                 [f"{plan['targets_file']}: target {k + 1}" for k in share])
                for share in shares(numbers, count)]
    return [(time_share, (plan["options"], share, start_directory), share)
            for share in shares(plan["data_files"], count)]


def run_on(client, plan, batch, start_directory):
    """Times the planned files or targets on the Dask cluster of `client`; returns the exit
    status."""
    from distributed import as_completed

    workers = max(1, sum(client.nthreads().values()))
    tasks = share_tasks(plan, batch, workers * SHARES_PER_WORKER, start_directory)
    futures = [client.submit(function, *arguments, pure=False)
               for function, arguments, _ in tasks]
    index_of = {future.key: k for k, future in enumerate(futures)}
    outcomes = [None] * len(futures)
    progress = Progress(sum(len(names) for _, _, names in tasks), show=sys.stderr.isatty())
    if sys.stderr.isatty() and not progress.uses_tqdm:
        from distributed import progress as dask_progress

        dask_progress(futures)
    shown = 0
    status = 0
    try:
        for future in as_completed(futures):
            k = index_of[future.key]
            names = tasks[k][2]
            try:
                outcomes[k] = future.result()
            except Exception as failure:  # the worker died, or the task could not run
                outcomes[k] = (1, "".join(f"{PREFIX}{name}: not timed: {failure}\n"
                                          for name in names))
            progress.advance(len(names))
            while shown < len(outcomes) and outcomes[shown] is not None:
                share_status, messages = outcomes[shown]
                status = max(status, share_status)
                progress.write(messages)
                outcomes[shown] = (share_status, "")
                shown += 1
    finally:
        progress.close()
    return status


def main():
    sys.exit(run(sys.argv[1:]))


if __name__ == "__main__":
    main()
