// The package's commands as processes: given the same arguments and input,
// each writes what the native program writes, on the same streams, and exits
// with the same status; a full disk is the program's own write failure.
import assert from "node:assert/strict";
import { openSync, closeSync, readFileSync, writeFileSync, chmodSync, statSync, existsSync, rmSync, mkdirSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { test } from "node:test";
import { nativeBmp2screen, nativeScreen2bmp, packageDir, root, run, tempDir, writeTemp, monoBitmap } from "./support.mjs";

const work = tempDir();
const diagonal = join(root, "examples/diagonal.bmp");
const screen = join(root, "examples/screen.bmp");
const notBitmap = writeTemp(work, "not a bitmap é.bmp", "This is plain text, not a bitmap at all.\n");
const large = join(root, "tests/fixtures/large-im-bmp.bmp");
const document = writeTemp(work, "screen.xml", run(nativeBmp2screen, [screen]).out);
const badDocument = writeTemp(work, "bad.xml", "<KivrelIPPhoneImageScreen>\n<Image height='9' width='3'>92004900248z</Image>\n</KivrelIPPhoneImageScreen>\n");
const padded = writeTemp(work, "pad.xml", '<KivrelIPPhoneImageScreen><Image height="9" width="3">927f49012480</Image></KivrelIPPhoneImageScreen>');

function agree(program, native, args, options = {}) {
  const expected = run(native, args, { ...options, argv0: "bmp2screen" });
  const got = run(process.execPath, [join(packageDir, "bin", `${program}.cjs`), ...args], options);
  const what = `${program} ${args.join(" ")}`;
  assert.equal(got.status, expected.status, `${what}: status (stderr: ${got.err})`);
  assert.equal(got.err, expected.err, `${what}: standard error`);
  assert.deepEqual(got.out, expected.out, `${what}: standard output`);
  return got;
}

test("bmp2screen: statuses, streams and standard input as the native program", () => {
  for (const args of [[], [diagonal, screen], [join(work, "missing.bmp")], [diagonal], [screen], [notBitmap], [large], [work]]) {
    agree("bmp2screen", nativeBmp2screen, args);
  }
  // A real pipe (Node's own child stdin is a socket, which /dev/stdin cannot open).
  const piped = (command) => run("sh", ["-c", `cat "$0" | ${command} /dev/stdin`, screen]);
  const expected = piped(`"${nativeBmp2screen}"`);
  const got = piped(`"${process.execPath}" "${join(packageDir, "bin/bmp2screen.cjs")}"`);
  assert.deepEqual([got.status, got.err, got.out], [expected.status, expected.err, expected.out]);
  assert.equal(got.status, 1);
  assert.match(got.out.toString(), /^<KivrelIPPhoneImageScreen>\n<Image height="40" width="144">/);
});

test("screen2bmp: options, outputs, messages and standard input as the native program", () => {
  const cases = [
    ["--help"], ["--version"], [document], ["--pbm", document], ["--preview", document], ["--preview", padded],
    [badDocument], ["--pbm", "--preview", document], ["--pdf"], [document, document], [join(work, "missing.xml")],
    ["--", document], ["--preview=braille", document], ["--preview", "--color=always", document],
    ["--preview=dots", document], ["--color=yes", document],
  ];
  for (const args of cases) agree("screen2bmp", nativeScreen2bmp, args);
  const input = readFileSync(document);
  for (const args of [[], ["-"], ["--preview"], ["--pbm", "-"]]) agree("screen2bmp", nativeScreen2bmp, args, { input });
  agree("screen2bmp", nativeScreen2bmp, ["--preview"], { input: Buffer.from("\xff\xfe<\0a\0/\0>\0", "latin1") });
});

test("-o as the native programs: a file made once good, the descriptor /dev/stdout names, a refusal", () => {
  const cases = [
    ["bmp2screen", nativeBmp2screen, diagonal, notBitmap],
    ["screen2bmp", nativeScreen2bmp, document, badDocument],
  ];
  for (const [program, native, good, bad] of cases) {
    const folder = join(work, `${program}-o`);
    mkdirSync(folder);
    const output = join(folder, "out");
    const both = (args, shell) => {
      const got = [];
      for (const command of [[native], [process.execPath, join(packageDir, "bin", `${program}.cjs`)]]) {
        rmSync(output, { force: true });
        writeFileSync(join(folder, "log"), "line1\n");
        const r = shell
          ? run("sh", ["-c", `log="$1"; shift; exec "$@" ${shell} "$log"`, "sh", join(folder, "log"), ...command, ...args])
          : run(command[0], [...command.slice(1), ...args], { argv0: "bmp2screen" });
        const file = existsSync(output) ? [readFileSync(output), statSync(output).mode & 0o777] : null;
        got.push([r.status, r.err, r.out, file, readFileSync(join(folder, "log"))]);
      }
      assert.deepEqual(got[1], got[0], `${program} ${args.join(" ")} ${shell || ""}`);
      return got[0];
    };
    const made = both(["-o", output, good]);
    assert.ok(made[3] && made[3][0].length > 0 && made[2].length === 0, `${program} -o: ${made[1]}`);
    both(["--output=" + output, bad]);
    const appended = both(["-o", "/dev/stdout", good], ">>");
    assert.ok(appended[4].toString("latin1").startsWith("line1\n") && appended[4].length > 6, `${program} -o /dev/stdout >>`);
    both(["-o", "/dev/stderr", good], "2>>");
    both(["-o", folder, good]);
    both(["-o", "/dev/full", good]);
    writeFileSync(output, "old");
    chmodSync(output, 0o444);
    // Root may write what its mode forbids, in both alike.
    const kept = run(process.execPath, [join(packageDir, "bin", `${program}.cjs`), "-o", output, good]);
    const nativeKept = run(native, ["-o", output, good]);
    assert.deepEqual([kept.status, kept.err], [nativeKept.status, nativeKept.err], `${program} -o a write-protected file`);
    rmSync(folder, { recursive: true, force: true });
  }
});

test("a full disk is a write failure with the program's message, never a stack trace", () => {
  const full = () => openSync("/dev/full", "w");
  const cases = [
    ["bmp2screen", nativeBmp2screen, [screen], 255, "Unable to write image screen\n"],
    ["screen2bmp", nativeScreen2bmp, [document], 1, "screen2bmp: cannot write to standard output\n"],
    ["screen2bmp", nativeScreen2bmp, ["--preview", document], 1, "screen2bmp: cannot write to standard output\n"],
    ["screen2bmp", nativeScreen2bmp, ["--help"], 1, "screen2bmp: cannot write to standard output\n"],
  ];
  for (const [program, native, args, status, err] of cases) {
    const fds = [full(), full()];
    try {
      const expected = run(native, args, { stdout: fds[0], argv0: "bmp2screen" });
      const got = run(process.execPath, [join(packageDir, "bin", `${program}.cjs`), ...args], { stdout: fds[1] });
      assert.deepEqual([expected.status, expected.err], [status, err]);
      assert.deepEqual([got.status, got.err], [status, err], `${program} ${args.join(" ")}`);
    } finally {
      fds.forEach(closeSync);
    }
  }
});

// A bitmap of 4000 x 4000, ink in stripes: its document (4 MB) and its
// pictures are far larger than a pipe holds.
function stripes(width, height) {
  return monoBitmap({ width, height, fill: 0x0f });
}

// Runs a program under bash with standard output opened read and write on
// /dev/null (as Node's spawn with "ignore" and daemons give it), or into a
// pipe whose reader leaves after one byte; the status is the program's, as
// the shell sees it.
function shell(how, file, args) {
  const script = how === "null" ? '"$0" "$@" 1<>/dev/null; echo $? >&2'
    : '"$0" "$@" | head -c 1 >/dev/null; echo "${PIPESTATUS[0]}" >&2';
  const r = run("bash", ["-c", script, file, ...args]);
  const err = r.err.replace(/\n$/, "").split("\n");
  return { status: Number(err.pop()), err: err.join("\n") };
}

// Node puts /dev/null, read and write, in place of a closed standard output
// before any of the package runs, so that `>&-` cannot be told from `1<>/dev/null`:
// the commands write to it, as the native programs do to /dev/null.
test("into /dev/null or a pipe whose reader has gone, the native status and messages", () => {
  const big = writeTemp(work, "big.bmp", stripes(4000, 4000));
  const bigDocument = writeTemp(work, "big.xml", run(nativeBmp2screen, [big]).out);
  const cases = [
    ["null", "bmp2screen", nativeBmp2screen, [screen], 1, ""],
    ["null", "screen2bmp", nativeScreen2bmp, [document], 0, ""],
    ["null", "screen2bmp", nativeScreen2bmp, ["--preview", document], 0, ""],
    ["pipe", "bmp2screen", nativeBmp2screen, [big], 141,
      "This image is too wide for a K series phone\nThis image is too tall for a K series phone"],
    ["pipe", "screen2bmp", nativeScreen2bmp, [bigDocument], 141, ""],
    ["pipe", "screen2bmp", nativeScreen2bmp, ["--pbm", bigDocument], 141, ""],
  ];
  for (const [how, program, native, args, status, err] of cases) {
    const what = `${program} ${args.join(" ")}, standard output ${how}`;
    const expected = shell(how, native, args);
    assert.deepEqual(expected, { status, err }, `native ${what}`);
    const got = shell(how, process.execPath, [join(packageDir, "bin", `${program}.cjs`), ...args]);
    assert.deepEqual(got, expected, what);
  }
  // Spawned with its output ignored, as a Node program runs a command.
  const ignored = spawnSync(process.execPath, [join(packageDir, "bin/bmp2screen.cjs"), screen],
    { stdio: ["ignore", "ignore", "pipe"], encoding: "utf8" });
  assert.deepEqual([ignored.status, ignored.stderr], [1, ""]);
  // Written to /dev/null, which Node's stand-in for a closed output also is, all is written.
  const toNull = openSync("/dev/null", "w");
  try {
    const got = run(process.execPath, [join(packageDir, "bin/bmp2screen.cjs"), screen], { stdout: toNull });
    assert.deepEqual([got.status, got.err], [1, ""]);
  } finally {
    closeSync(toNull);
  }
});
