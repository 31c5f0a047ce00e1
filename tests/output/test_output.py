#!/usr/bin/env python3
"""-o FILE of bmp2screen, screen2bmp and img2screen, one code for the three:
a path that names a descriptor of the process (/dev/stdout, /proc/self/fd/1,
/dev/stderr, /dev/fd/3), a device or a FIFO is written through, never renamed
over, an append mode kept; a name the folder takes is never too long for the
new file beside it; what `>` refuses is refused with the same message by each.

`users` runs what needs another user, as root, each program run as nobody
through setpriv: another user's file and one's own write-protected one are
refused, an owner that cannot be kept is refused, and a link another user
planted in a sticky world-writable folder is not followed. Not run (status
77) without root.

Usage: test_output.py [users] BMP2SCREEN SCREEN2BMP|- IMG2SCREEN|- SOURCE_DIR
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import check, failures, not_run  # noqa: E402


def run(argv, stdin=subprocess.DEVNULL, as_nobody=False):
    if as_nobody:
        argv = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"] + argv
    return harness.run(argv, stdin=stdin)


class Program:
    """A program, its input, and how it says what it says."""

    def __init__(self, name, exe, good, bad, ok, failed, prefix):
        self.name, self.exe, self.good, self.bad = name, exe, good, bad
        self.ok, self.failed, self.prefix = ok, failed, prefix

    def argv(self, output, source=None):
        return [self.exe, "-o", output, source or self.good]

    def message(self, path, what):
        return "%s%s: %s\n" % (self.prefix, path, what)


def readable_copy(path, work):
    """A copy in the work folder, which nobody can reach wherever the sources lie."""
    inputs = os.path.join(work, "inputs")
    os.makedirs(inputs, mode=0o755, exist_ok=True)
    copy = os.path.join(inputs, os.path.basename(path))
    shutil.copyfile(path, copy)
    os.chmod(copy, 0o644)
    return copy


def programs(bmp2screen, screen2bmp, img2screen, source, work):
    bitmap = readable_copy(os.path.join(source, "examples", "diagonal.bmp"), work)
    not_bitmap = readable_copy(os.path.join(source, "README.md"), work)
    found = [Program("bmp2screen", bmp2screen, bitmap, not_bitmap, 1, 255, "")]
    if screen2bmp != "-":
        document = os.path.join(work, "diagonal.xml")
        open(document, "wb").write(subprocess.run([bmp2screen, bitmap], capture_output=True).stdout)
        found.append(Program("screen2bmp", screen2bmp, document, not_bitmap, 0, 1, "screen2bmp: "))
    if img2screen != "-":
        picture = readable_copy(os.path.join(source, "tests", "fixtures", "logo.png"), work)
        found.append(Program("img2screen", img2screen, picture, not_bitmap, 0, 1, "img2screen: "))
    for p in found:
        status, p.expected, err = run([p.exe, p.good])
        if not check(status == p.ok and p.expected, "%s on its input: status %d: %r" % (p.name, status, err)):
            sys.exit(1)
    return found


def only(folder, names, what):
    check(sorted(os.listdir(folder)) == sorted(names), "%s: left %s" % (what, sorted(os.listdir(folder))))


def shell(script, *args):
    """A run of `sh -c script` whose redirections make the descriptors."""
    p = subprocess.run(["sh", "-c", script, "sh"] + list(args), capture_output=True, stdin=subprocess.DEVNULL)
    return p.returncode, p.stdout, p.stderr.decode(errors="replace")


def everyone(p, work):
    folder = os.path.join(work, p.name)
    os.mkdir(folder)
    target = os.path.join(folder, "out")

    # Made only once good, in each spelling of the option.
    for form in (["-o", target], ["--output", target], ["--output=" + target], ["-o" + target]):
        status, out, err = run([p.exe] + form + [p.good])
        check(status == p.ok and out == b"" and err == "" and open(target, "rb").read() == p.expected,
              "%s %s: status %d: %r" % (p.name, form[0], status, err))
        only(folder, ["out"], "%s %s" % (p.name, form[0]))
        os.remove(target)
    open(target, "wb").write(b"old")
    status, out, err = run(p.argv(target, p.bad))
    check(status == p.failed and out == b"" and open(target, "rb").read() == b"old",
          "%s -o with a bad input: status %d, the file touched: %r" % (p.name, status, err))
    only(folder, ["out"], "%s -o with a bad input" % p.name)
    os.remove(target)
    # bmp2screen with one argument takes it as the file, as it ever did.
    for args, message in ((["-o"], "-o needs a file name" if p.name != "bmp2screen" else "Unable to open file -o"),
                          (["-o", ""], "-o needs a file name"), (["--output="], "--output needs a file name")):
        status, out, err = run([p.exe] + args + ([p.good] if args != ["-o"] else []))
        check(status == p.failed and message in err and out == b"", "%s %s: status %d: %r" % (p.name, args, status, err))
    check(os.listdir(folder) == [], "%s: -o without a name made %s" % (p.name, os.listdir(folder)))

    # A path naming a descriptor of the process is written through it: what
    # the shell's `>>` opened keeps what it had, and gets the output after.
    log = os.path.join(folder, "log.txt")
    for path, redirect in (("/dev/stdout", ">>"), ("/proc/self/fd/1", ">>"), ("/dev/fd/1", ">>"),
                           ("/dev/stderr", "2>>"), ("/dev/fd/3", "3>>"), ("/dev/stdout", ">")):
        open(log, "wb").write(b"line1\n")
        before = os.stat(log).st_ino
        status, out, err = shell('log="$1"; shift; exec "$@" %s "$log"' % redirect, log, *p.argv(path))
        want = p.expected if redirect == ">" else b"line1\n" + p.expected
        got = open(log, "rb").read()
        check(status == p.ok and got == want and os.stat(log).st_ino == before,
              "%s -o %s %s log: status %d, the log holds %r...: %r" % (p.name, path, redirect, status, got[:20], err))
    # Through a link too, and into a pipe as standard output.
    link = os.path.join(folder, "to-stdout")
    os.symlink("/dev/stdout", link)
    status, out, err = run(p.argv(link))
    check(status == p.ok and out == p.expected and os.path.islink(link), "%s -o a link to /dev/stdout: %r" % (p.name, err))
    os.remove(link)
    # A file the process has open only for reading is written through its
    # name, as `>` would, and keeps its inode: /dev/stdin on a file.
    victim = os.path.join(folder, "stdin.txt")
    open(victim, "wb").write(b"old input")
    before = os.stat(victim).st_ino
    with open(victim, "rb") as stdin:
        status, out, err = run(p.argv("/dev/stdin"), stdin=stdin)
    check(status == p.ok and open(victim, "rb").read() == p.expected and os.stat(victim).st_ino == before,
          "%s -o /dev/stdin on a file: status %d, renamed over: %r" % (p.name, status, err))
    os.remove(log)
    os.remove(victim)

    # A device is written to, never replaced.
    status, out, err = run(p.argv("/dev/full"))
    check(status == p.failed and err == p.message("/dev/full", "cannot be written: No space left on device"),
          "%s -o /dev/full: status %d: %r" % (p.name, status, err))
    check(stat.S_ISCHR(os.stat("/dev/full").st_mode), "%s -o replaced /dev/full" % p.name)
    fifo = os.path.join(folder, "fifo")
    os.mkfifo(fifo)
    reader = subprocess.Popen(["timeout", "10", "cat", fifo], stdout=subprocess.PIPE)
    status, out, err = run(p.argv(fifo))
    check(status == p.ok and reader.communicate()[0] == p.expected and stat.S_ISFIFO(os.lstat(fifo).st_mode),
          "%s -o a FIFO: status %d: %r" % (p.name, status, err))
    os.remove(fifo)

    # The longest name a folder takes: the new file beside it has a short
    # name of its own.
    long_name = os.path.join(folder, "x" * 251 + ".xml")
    for old in (None, b"old"):
        if old:
            open(long_name, "wb").write(old)
        status, out, err = run(p.argv(long_name))
        check(status == p.ok and open(long_name, "rb").read() == p.expected,
              "%s -o a name of 255 bytes%s: status %d: %r" % (p.name, " over a file" if old else "", status, err))
        only(folder, [os.path.basename(long_name)], "%s -o a name of 255 bytes" % p.name)
    os.remove(long_name)

    # What `>` refuses, with the same words from each program.
    status, out, err = run(p.argv(folder))
    check(status == p.failed and err == p.message(folder, "cannot be made: Is a directory"),
          "%s -o a folder: %r" % (p.name, err))
    if os.geteuid() != 0:
        # Root may write what its mode forbids; `users` runs this as nobody.
        refuse_write_protected(p, folder, False)
    check(os.listdir(folder) == [], "%s: files left behind: %s" % (p.name, os.listdir(folder)))


def refuse_write_protected(p, folder, as_nobody):
    target = os.path.join(folder, "ro.xml")
    if as_nobody:
        subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", "sh", "-c",
                        'printf old > "$0" && chmod 444 "$0"', target], check=True)
    else:
        open(target, "wb").write(b"old")
        os.chmod(target, 0o444)
    status, out, err = run(p.argv(target), as_nobody=as_nobody)
    check(status == p.failed and err == p.message(target, "cannot be written: Permission denied") and
          open(target, "rb").read() == b"old", "%s -o its own write-protected file: status %d: %r" % (p.name, status, err))
    only(folder, ["ro.xml"], "%s -o its own write-protected file" % p.name)
    os.remove(target)


def users(p, work):
    """Each program as nobody in a world-writable folder, and as root in a
    sticky one where nobody planted links."""
    shared = os.path.join(work, p.name + "-shared")
    os.mkdir(shared)
    os.chmod(shared, 0o777)
    refuse_write_protected(p, shared, True)
    target = os.path.join(shared, "root.xml")
    for mode, what in ((0o444, "cannot be written: Permission denied"),
                       (0o666, "cannot be replaced keeping its owner and group: Operation not permitted")):
        # Root's file: one nobody may not write, and one it may write but
        # could not give back to root.
        open(target, "wb").write(b"old")
        os.chmod(target, mode)
        status, out, err = run(p.argv(target), as_nobody=True)
        st = os.stat(target)
        check(status == p.failed and err == p.message(target, what) and open(target, "rb").read() == b"old" and
              (st.st_uid, st.st_mode & 0o7777) == (0, mode),
              "%s as nobody -o root's file of mode %o: status %d: %r" % (p.name, mode, status, err))
        only(shared, ["root.xml"], "%s as nobody -o root's file" % p.name)
        os.remove(target)
    # Nobody's own file is replaced, and stays nobody's with its mode.
    subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", "sh", "-c",
                    'printf old > "$0" && chmod 640 "$0"', target], check=True)
    status, out, err = run(p.argv(target), as_nobody=True)
    st = os.stat(target)
    check(status == p.ok and open(target, "rb").read() == p.expected and
          (st.st_uid, st.st_gid, st.st_mode & 0o7777) == (65534, 65534, 0o640),
          "%s as nobody -o its own file: status %d, %d:%d %o: %r" % (p.name, status, st.st_uid, st.st_gid,
                                                                     st.st_mode & 0o7777, err))
    os.remove(target)

    # Root's -o through a link nobody planted in a sticky world-writable
    # folder is refused, to a file there or not yet made; its own is followed.
    sticky = os.path.join(work, p.name + "-sticky")
    os.mkdir(sticky)
    os.chmod(sticky, 0o1777)
    secret = os.path.join(work, p.name + "-secret")
    open(secret, "wb").write(b"secret")
    made = os.path.join(work, p.name + "-not-yet")
    for link_to in (secret, made):
        link = os.path.join(sticky, "out.xml")
        subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", "ln", "-s", link_to, link],
                       check=True)
        status, out, err = run(p.argv(link))
        check(status == p.failed and
              err == p.message(link, "cannot be made: it is a link another user made in a shared folder"),
              "%s as root -o nobody's link to %s: status %d: %r" % (p.name, link_to, status, err))
        check(open(secret, "rb").read() == b"secret" and not os.path.exists(made) and os.path.islink(link),
              "%s as root -o nobody's link: followed" % p.name)
        only(sticky, ["out.xml"], "%s as root -o nobody's link" % p.name)
        os.remove(link)
    os.symlink(secret, os.path.join(sticky, "mine.xml"))
    status, out, err = run(p.argv(os.path.join(sticky, "mine.xml")))
    check(status == p.ok and open(secret, "rb").read() == p.expected, "%s as root -o its own link: %r" % (p.name, err))


def main(argv):
    as_users = argv[:1] == ["users"]
    if as_users:
        argv = argv[1:]
        if os.geteuid() != 0:
            return not_run("another user's files and links need root (to run as nobody)")
    bmp2screen, screen2bmp, img2screen, source = argv[:4]
    with tempfile.TemporaryDirectory() as work:
        os.chmod(work, 0o755)
        for p in programs(bmp2screen, screen2bmp, img2screen, source, work):
            (users if as_users else everyone)(p, work)
    if failures:
        print("-o: %d failures" % len(failures), file=sys.stderr)
        return 1
    print("-o: %s, as %s" % ("another user's files and links" if as_users else "descriptors, devices, long names, refusals",
                               "root and nobody" if as_users else "this user"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
