// Runs before the program's main(), for the things NODERAWFS gets wrong:
//  - the usage message names bmp2screen, not the script's path;
//  - the standard streams are terminals only when they really are (it takes
//    all three for terminals, and screen2bmp would refuse to write anywhere);
//  - a pipe or a terminal cannot be positioned (it takes every file it opens
//    for a seekable one of its fstat size, and reads a pipe as empty);
//  - a standard output that was closed stays closed: Node opens /dev/null in
//    its place (read and write, which no shell redirection gives), and the
//    program would take its writes for written;
//  - a pipe whose reader has gone ends the program by SIGPIPE, silently, as
//    it ends the native one: Node ignores the signal and reports EPIPE.
Module["thisProgram"] = "bmp2screen";
Module["onRuntimeInitialized"] = function () {
  var nodeFs = require("fs");
  var tty = require("tty");
  for (var fd = 0; fd < 3; ++fd) FS.streams[fd].tty = tty.isatty(fd);
  var open = FS.open;
  FS.open = function () {
    var stream = open.apply(this, arguments);
    if (stream.nfd !== undefined && !nodeFs.fstatSync(stream.nfd).isFile()) stream.seekable = false;
    return stream;
  };
  var stdoutClosed = false;
  try {
    var flags = parseInt(/^flags:\s*([0-7]+)/m.exec(nodeFs.readFileSync("/proc/self/fdinfo/1", "utf8"))[1], 8);
    var out = nodeFs.fstatSync(1), devNull = nodeFs.statSync("/dev/null");
    stdoutClosed = (flags & 3) === 2 && out.rdev === devNull.rdev && out.ino === devNull.ino;
  } catch (e) {
    // No /proc: the system is not Linux, and Node does not reopen fd 1 there the same way.
  }
  var write = FS.write;
  FS.write = function (stream) {
    if (stream.nfd === 1 && stdoutClosed) throw new FS.ErrnoError(ERRNO_CODES.EBADF);
    try {
      return write.apply(this, arguments);
    } catch (e) {
      if (e && (e.errno === ERRNO_CODES.EPIPE || e.code === "EPIPE")) diesOfSigpipe();
      throw e;
    }
  };
  function diesOfSigpipe() {
    // A listener added and removed leaves the signal at its default action.
    process.on("SIGPIPE", function () {});
    process.removeAllListeners("SIGPIPE");
    process.kill(process.pid, "SIGPIPE");
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 1000);
    process.exit(128 + 13);  // as a shell shows a death by SIGPIPE
  }
  var llseek = FS.llseek;
  FS.llseek = function (stream) {
    if (stream.nfd !== undefined && !stream.seekable) throw new FS.ErrnoError(ERRNO_CODES.ESPIPE);
    return llseek.apply(this, arguments);
  };
};
