// The module under a limit on the address space (ulimit -v), as processes:
// V8 reserves some 10 GiB for a WebAssembly memory, so under 4 GiB load()
// refuses in one ImageScreenError, and in a Node without the guard regions
// it loads and converts; the commands convert as the native programs do,
// and a program that cannot load says so in one line, with its failure status.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { nativeBmp2screen, nativeScreen2bmp, packageDir, root, run, tempDir, writeTemp } from "./support.mjs";

const limit = 4 * 2 ** 20;  // KiB: 4 GiB
const diagonal = join(root, "examples/diagonal.bmp");
const work = tempDir();

// `node ARGS` with its address space limited; run as the shell runs it.
const limited = (args) => run("bash", ["-c", `ulimit -v ${limit} && exec "$0" "$@"`, process.execPath, ...args]);

const script = writeTemp(work, "load.mjs", `
import { readFileSync } from "node:fs";
const { load, ImageScreenError } = await import(${JSON.stringify(join(packageDir, "index.js"))});
try {
  const converter = await load();
  process.stdout.write(converter.toImageScreen(readFileSync(process.argv[2]), "diagonal.bmp").document);
} catch (e) {
  console.log(e instanceof ImageScreenError, e.message, JSON.stringify(e.warnings));
}
`);

test("load() under 4 GiB of address space is one ImageScreenError, and loads in a Node without guard regions", () => {
  const expected = run(nativeBmp2screen, [diagonal]).out.toString("latin1");
  const refused = limited([script, diagonal]);
  assert.deepEqual([refused.status, refused.out.toString(), refused.err],
    [0, "true not enough memory to load the converter []\n", ""]);
  const guardless = limited(["--disable-wasm-trap-handler", script, diagonal]);
  assert.deepEqual([guardless.status, guardless.out.toString("latin1"), guardless.err], [0, expected, ""]);
  // Unlimited, as ever.
  assert.equal(run(process.execPath, [script, diagonal]).out.toString("latin1"), expected);
});

test("the commands under 4 GiB of address space write what the native programs write", () => {
  const document = writeTemp(work, "diagonal.xml", run(nativeBmp2screen, [diagonal]).out);
  const cases = [
    ["bmp2screen", nativeBmp2screen, [diagonal]], ["bmp2screen", nativeBmp2screen, [join(work, "missing.bmp")]],
    ["screen2bmp", nativeScreen2bmp, ["--preview", document]], ["screen2bmp", nativeScreen2bmp, ["--pbm", "--preview"]],
  ];
  for (const [program, native, args] of cases) {
    const expected = run(native, args, { argv0: "bmp2screen" });
    const got = limited([join(packageDir, "bin", `${program}.cjs`), ...args]);
    assert.deepEqual([got.status, got.err, got.out], [expected.status, expected.err, expected.out], `${program} ${args.join(" ")}`);
  }
});

test("a program whose module cannot be instantiated says so in one line and fails with its status", () => {
  // The program itself, without the launcher that would give it a Node without guard regions.
  for (const [program, status] of [["bmp2screen", 255], ["screen2bmp", 1]]) {
    const got = limited([join(packageDir, "cli", `${program}.cjs`), diagonal]);
    assert.deepEqual([got.status, got.err, got.out.length], [status, `${program}: not enough memory to load the converter\n`, 0], program);
  }
});

// In a Node without guard regions the converter takes the address space
// that the package README gives as its floor (Node 20 itself takes some
// 712 MiB of it): from there on up, whatever V8 manages to reserve for the
// module's memory, filling it is an ImageScreenError, never V8's own fatal
// out of memory, and a good call after it succeeds.
const stress = writeTemp(work, "stress.mjs", `
const pictures = [1000, 2000].map((w) => [w, new Uint8Array(w * w * 4)]);
const { load, ImageScreenError } = await import(${JSON.stringify(join(packageDir, "index.js"))});
const converter = await load();
const steps = [];
const tried = (what, call) => {
  try {
    call();
    steps.push(what + " ok");
  } catch (e) {
    if (!(e instanceof ImageScreenError)) throw e;
    steps.push(what + ": " + e.message);
  }
};
for (const [w, rgba] of pictures) tried("fit " + w, () => converter.fitPicture(rgba, w, w, {}));
const fitters = [];
for (;;) {
  try {
    fitters.push(converter.fitter(1151, 319));
  } catch (e) {
    if (!(e instanceof ImageScreenError)) throw e;
    steps.push("full: " + e.message);
    break;
  }
}
for (const [w, rgba] of pictures) tried("fit " + w, () => converter.fitPicture(rgba, w, w, {}));
fitters.forEach((f) => f.free());
tried("fit " + 1000, () => converter.fitPicture(pictures[0][1], 1000, 1000, {}));
console.log(steps.join("; "));
`);

test("from the README's floor of address space up, running out is an ImageScreenError and the converter recovers", () => {
  const readme = readFileSync(join(packageDir, "README.md"), "utf8").replace(/\s+/g, " ");
  const floor = readme.match(/--disable-wasm-trap-handler` reserves none; then, under Node 20, it takes at least ([\d.]+) GiB of address space/);
  assert.ok(floor, "the package README gives no floor for a Node without guard regions");
  const ok = "fit 1000 ok; fit 2000 ok; full: Unable to allocate memory for the image; " +
    "fit 1000: Unable to allocate memory for the image; fit 2000: Unable to allocate memory for the image; fit 1000 ok\n";
  for (const gib of [Number(floor[1]), 1.5, 2, 3]) {
    const kib = Math.round(gib * 2 ** 20);
    const got = run("bash", ["-c", `ulimit -v ${kib} && exec "$0" "$@"`, process.execPath, "--disable-wasm-trap-handler", stress]);
    assert.deepEqual([got.status, got.out.toString(), got.err], [0, ok, ""], `${gib} GiB`);
  }
});
