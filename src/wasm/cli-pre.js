// Runs before the program's main(): the usage message names bmp2screen
// (not the script's path), and its
// standard streams are terminals only when they really are (NODERAWFS
// takes all three for terminals, which would make screen2bmp refuse to
// write a bitmap anywhere).
Module["thisProgram"] = "bmp2screen";
Module["onRuntimeInitialized"] = function () {
  var tty = require("tty");
  for (var fd = 0; fd < 3; ++fd) FS.streams[fd].tty = tty.isatty(fd);
};
