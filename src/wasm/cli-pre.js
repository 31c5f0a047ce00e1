// Runs before the program's main(), for the things NODERAWFS gets wrong:
//  - the usage message names bmp2screen, not the script's path;
//  - the standard streams are terminals only when they really are (it takes
//    all three for terminals, and screen2bmp would refuse to write anywhere);
//  - a pipe or a terminal cannot be positioned (it takes every file it opens
//    for a seekable one of its fstat size, and reads a pipe as empty).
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
  var llseek = FS.llseek;
  FS.llseek = function (stream) {
    if (stream.nfd !== undefined && !stream.seekable) throw new FS.ErrnoError(ERRNO_CODES.ESPIPE);
    return llseek.apply(this, arguments);
  };
};
