// The module under a limit on the address space (ulimit -v), as processes:
// V8 reserves some 10 GiB for a WebAssembly memory, so under 4 GiB load()
// refuses in one ImageScreenError, and in a Node without the guard regions
// it loads and converts; the commands convert as the native programs do,
// and a program that cannot load says so in one line, with its failure status.
import assert from "node:assert/strict";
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
