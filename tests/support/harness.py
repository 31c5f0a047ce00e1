"""What the Python suites share: a check that records a failure and goes on,
a program's run with its streams, NOT RUN, and the verdict at the end."""
import subprocess

from references import SKIPPED as NOT_RUN

failures = []
checks = 0


def check(condition, message):
    """Records `message` as a failure unless `condition` holds; the run goes
    on, and the verdict counts it."""
    global checks
    checks += 1
    if not condition:
        failures.append(message)
        print("FAIL: " + message)
    return condition


def not_run(why):
    """Says why the suite cannot run here; the status CTest takes as a skip."""
    print("NOT RUN: " + why)
    return NOT_RUN


def run(argv, data=None, stdin=subprocess.DEVNULL, **options):
    """(status, stdout, stderr as text) of a run, with `data` on standard
    input, or `stdin`, or nothing."""
    if data is not None:
        p = subprocess.run(argv, input=data, capture_output=True, **options)
    else:
        p = subprocess.run(argv, stdin=stdin, capture_output=True, **options)
    return p.returncode, p.stdout, p.stderr.decode(errors="replace")
