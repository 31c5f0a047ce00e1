"""The reference tools a suite judges by: without one, the suite reports
NOT RUN and exits with 77, which CTest shows as skipped, before it imports
or runs anything of theirs."""
import importlib
import shutil
import sys

SKIPPED = 77


def importable(name):
    try:
        importlib.import_module(name)
        return True
    except ImportError:
        return False


def need(suite, modules=(), tools=()):
    """Exits NOT RUN unless every Python module (name, Debian package) and
    every program (name, Debian package) is there."""
    missing = ["%s (Debian package %s)" % (name, package) for name, package in modules if not importable(name)]
    missing += ["%s (Debian package %s)" % (name, package) for name, package in tools if not shutil.which(name)]
    if missing:
        print("NOT RUN: %s needs %s; scripts/install-deps.sh installs them" % (suite, ", ".join(missing)))
        sys.exit(SKIPPED)
