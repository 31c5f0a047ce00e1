// Runs one of the programs. V8 reserves some 10 GiB of address space for the
// module's memory, its guard regions; under a lower limit (ulimit -v,
// prlimit --as) the program runs in a Node without them, which checks each
// access instead and needs a few hundred MiB.
const { readFileSync } = require("node:fs");
const { join } = require("node:path");

const guardless = "--disable-wasm-trap-handler";
const room = 16 * 2 ** 30;

// The soft limit on the address space in bytes; Infinity when there is none or it cannot be read.
function addressSpaceLimit() {
  try {
    const line = readFileSync("/proc/self/limits", "latin1").split("\n").find((l) => l.startsWith("Max address space"));
    const soft = line.slice("Max address space".length).trim().split(/\s+/)[0];
    return soft === "unlimited" ? Infinity : Number(soft);
  } catch {
    return Infinity;
  }
}

module.exports = function launch(program) {
  const script = join(__dirname, "..", "cli", `${program}.cjs`);
  if (process.execArgv.includes(guardless) || !(addressSpaceLimit() < room)) {
    require(script);
    return;
  }
  const { spawnSync } = require("node:child_process");
  const run = spawnSync(process.execPath, [...process.execArgv, guardless, script, ...process.argv.slice(2)],
    { stdio: "inherit" });
  if (run.signal) {
    // Ended by a signal (SIGPIPE, say): so is this process, with the signal
    // at its default action (Node ignores SIGPIPE), as a shell shows it.
    process.on(run.signal, () => {});
    process.removeAllListeners(run.signal);
    process.kill(process.pid, run.signal);
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 1000);
    process.exit(128 + require("node:os").constants.signals[run.signal]);
  }
  process.exit(run.error ? 1 : run.status);
};
