#!/usr/bin/env python3
"""img2screen -o on what only root may make: device nodes (like /dev/null and
/dev/full, made in a temporary folder) are written to, never replaced, and a
file's owner is kept. Not run (status 77) without root or where device nodes
cannot be made or opened.

Usage: test_output_devices.py IMG2SCREEN PICTURE
"""
import os
import stat
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import check, failures, not_run, run  # noqa: E402


def main(img2screen, picture):
    if os.geteuid() != 0:
        return not_run("device nodes and owners need root")
    with tempfile.TemporaryDirectory() as work:
        return in_folder(img2screen, picture, work)


def in_folder(img2screen, picture, work):
    null, full = os.path.join(work, "null"), os.path.join(work, "full")
    try:
        os.mknod(null, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        os.mknod(full, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
        os.close(os.open(null, os.O_WRONLY))
    except OSError as e:
        return not_run("no device node can be made and opened here: %s" % e)
    nodes = sorted(["null", "full"])

    def same_node(path, device):
        st = os.lstat(path)
        return stat.S_ISCHR(st.st_mode) and st.st_rdev == device

    status, out, err = run([img2screen, "-o", null, picture])
    check(status == 0 and out == b"" and err == "", "-o a null device: status %d: %r" % (status, err))
    check(same_node(null, os.makedev(1, 3)), "-o replaced the null device")
    link = os.path.join(work, "link")
    os.symlink("null", link)
    status, out, err = run([img2screen, "-o", link, picture])
    check(status == 0 and os.path.islink(link) and same_node(null, os.makedev(1, 3)),
          "-o a link to a null device: %r" % err)
    os.remove(link)
    status, out, err = run([img2screen, "-o", full, picture])
    check(status == 1 and err == "img2screen: %s: cannot be written: No space left on device\n" % full,
          "-o a full device: status %d: %r" % (status, err))
    check(same_node(full, os.makedev(1, 7)), "-o replaced the full device")
    check(sorted(os.listdir(work)) == nodes, "-o a device left files behind: %s" % os.listdir(work))

    # A file another user owns keeps its owner, group and mode.
    owned = os.path.join(work, "owned.xml")
    open(owned, "wb").write(b"old")
    os.chown(owned, 12345, 23456)
    os.chmod(owned, 0o640)
    status, out, err = run([img2screen, "-o", owned, picture])
    st = os.stat(owned)
    check(status == 0 and open(owned, "rb").read().startswith(b"<Kivrel"), "-o a file of another owner: %r" % err)
    check((st.st_uid, st.st_gid, st.st_mode & 0o7777) == (12345, 23456, 0o640),
          "-o changed a file's owner, group and mode to %d:%d %o" % (st.st_uid, st.st_gid, st.st_mode & 0o7777))
    os.remove(owned)

    if failures:
        print("img2screen -o on devices: %d failures" % len(failures), file=sys.stderr)
        return 1
    print("img2screen -o on devices: a null and a full device written to and kept, an owner kept")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
