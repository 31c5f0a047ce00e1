// What the package tests share: the package as built, the native programs
// it must agree with, and the inputs they are both given.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const packageDir = resolve(process.env.BMP2SCREEN_NPM ?? join(root, "build-wasm/npm"));
export const nativeBmp2screen = resolve(process.env.BMP2SCREEN_EXE ?? join(root, "build/bmp2screen"));
export const nativeScreen2bmp = resolve(process.env.SCREEN2BMP_EXE ?? join(root, "build/screen2bmp"));
export const { load, ImageScreenError } = await import(join(packageDir, "index.js"));

// Runs a program; argv0 is what it is told its name is.
export function run(file, args, { input, argv0, stdout = "pipe", cwd } = {}) {
  const r = spawnSync(file, args, {
    input,
    argv0,
    cwd,
    stdio: [input === undefined ? "ignore" : "pipe", stdout, "pipe"],
    maxBuffer: 1 << 30,
  });
  if (r.error) throw r.error;
  return { status: r.status, out: r.stdout ?? Buffer.alloc(0), err: r.stderr.toString("utf8") };
}

// The lines a program wrote on standard error, each without its line feed.
export const lines = (err) => (err === "" ? [] : err.replace(/\n$/, "").split("\n"));

export const tempDir = () => mkdtempSync(join(tmpdir(), "bmp2screen-npm-"));

export function filesIn(...dirs) {
  return dirs.flatMap((dir) =>
    readdirSync(join(root, dir))
      .map((name) => join(root, dir, name))
      .filter((path) => statSync(path).isFile()),
  );
}

export function writeTemp(dir, name, bytes) {
  const path = join(dir, name);
  writeFileSync(path, bytes);
  return path;
}

// The tests' one bitmap writer: 62 bytes of headers (a 40-byte info header)
// and a table of two colours, black first, then the pixels: `rows` as given,
// or else every row at the padded stride with each byte `fill` (0 is all
// ink). The header may say what the file is not (`bits`, `compression`,
// `offset`), and `size` cuts the file short.
export function monoBitmap({ width, height, bits = 1, compression = 0, offset = 62, rows, fill = 0, size }) {
  const given = rows && Buffer.concat(rows.map((r) => Buffer.from(r)));
  const pixelBytes = given ? given.length : Math.ceil(width / 32) * 4 * Math.abs(height);
  // One allocation: the largest are hundreds of megabytes.
  const b = Buffer.alloc(62 + pixelBytes);
  if (given) given.copy(b, 62);
  else b.fill(fill, 62);
  b.write("BM", 0, "latin1");
  b.writeUInt32LE(62 + pixelBytes, 2);
  b.writeInt32LE(offset, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(width, 18);
  b.writeInt32LE(height, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(bits, 28);
  b.writeUInt32LE(compression, 30);
  b.writeUInt32LE(pixelBytes, 34);
  b.writeUInt32LE(2, 46);
  b.writeUInt32LE(0xffffff, 58);
  return size === undefined ? b : b.subarray(0, size);
}
