// Runs before the program's main(), for the things NODERAWFS gets wrong:
//  - the usage message names bmp2screen, not the script's path;
//  - the standard streams are terminals only when they really are (it takes
//    all three for terminals, and screen2bmp would refuse to write anywhere);
//  - a pipe or a terminal cannot be positioned (it takes every file it opens
//    for a seekable one of its fstat size, and reads a pipe as empty);
//  - the environment the programs read (NO_COLOR, TERM) is the process's:
//    Emscripten gives them one of its own;
//  - a pipe whose reader has gone ends the program by SIGPIPE, silently, as
//    it ends the native one: Node ignores the signal and reports EPIPE;
//  - a module that cannot be instantiated ends the program with one line
//    and its failure status, not Emscripten's abort, which prints the whole
//    program.
Module["thisProgram"] = "bmp2screen";
// The runtime's own messages (Emscripten's err()), which only a load that
// failed gives before main: shown once it runs.
Module["printErr"] = function (text) {
  if (runtimeInitialized) process.stderr.write(text + "\n");
};
Module["onAbort"] = function () {
  if (runtimeInitialized) return;
  var program = require("path").basename(__filename, ".cjs");
  require("fs").writeSync(2, program + ": " + Module["loadFailure"] + "\n");
  // Each program's failure status: bmp2screen's -1, screen2bmp's 1.
  process.exit(program === "bmp2screen" ? 255 : 1);
};
Module["preRun"] = (Module["preRun"] || []).concat(function () {
  // ENV is there only in a program that reads its environment (screen2bmp).
  if (typeof ENV != "object") return;
  ["NO_COLOR", "TERM"].forEach(function (name) {
    if (process.env[name] !== undefined) ENV[name] = process.env[name];
  });
});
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
  var write = FS.write;
  FS.write = function (stream) {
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
