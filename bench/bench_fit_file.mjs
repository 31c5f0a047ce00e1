// A picture file through the npm package against the native img2screen:
// fitFile in a loaded converter, the package's img2screen command as a
// whole process, and the native program's whole run, on the same file.
// Not a timed test: it prints the medians and their ratios, and fails only
// on a document that differs.
//   node bench/bench_fit_file.mjs PACKAGE_DIR NATIVE_IMG2SCREEN PICTURE...
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";

const [packageDir, native, ...pictures] = process.argv.slice(2);
const { load } = await import(join(resolve(packageDir), "index.js"));
const converter = await load();
const command = join(resolve(packageDir), "bin/img2screen.cjs");

const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
function time(runs, f) {
  f();  // warm up, and let memory grow once
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const start = process.hrtime.bigint();
    f();
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return median(times);
}
function output(file, args) {
  const r = spawnSync(file, args, { stdio: ["ignore", "pipe", "ignore"], maxBuffer: 1 << 26 });
  if (r.status !== 0) throw new Error(`${file} ${args.join(" ")}: status ${r.status}`);
  return r.stdout.toString("latin1");
}

for (const picture of pictures) {
  const bytes = readFileSync(picture);
  const runs = 11;
  const document = output(native, [picture]);
  if (converter.fitFile(bytes, {}, picture).document !== document) throw new Error(`${picture}: fitFile wrote another document`);
  if (output(process.execPath, [command, picture]) !== document) throw new Error(`${picture}: npx img2screen wrote another document`);
  const fitted = time(runs, () => converter.fitFile(bytes, {}, picture));
  const whole = time(runs, () => output(native, [picture]));
  const npx = time(runs, () => output(process.execPath, [command, picture]));
  const started = time(runs, () => output(process.execPath, [command, "--version"]));
  const ratio = (t) => (t / whole).toFixed(2);
  console.log(`${picture} (${bytes.length} bytes): fitFile ${fitted.toFixed(1)} ms; native whole run ` +
    `${whole.toFixed(1)} ms; the package's img2screen ${npx.toFixed(1)} ms (--version alone ${started.toFixed(1)} ms); ` +
    `ratios ${ratio(fitted)} and ${ratio(npx)} (median of ${runs})`);
}
