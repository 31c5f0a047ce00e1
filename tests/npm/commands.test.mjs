// The package's commands as processes: given the same arguments and input,
// each writes what the native program writes, on the same streams, and exits
// with the same status; a full disk is the program's own write failure.
import assert from "node:assert/strict";
import { openSync, closeSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { nativeBmp2screen, nativeScreen2bmp, packageDir, root, run, tempDir, writeTemp } from "./support.mjs";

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
