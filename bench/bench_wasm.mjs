// toImageScreen in the npm package, as a string, as bytes written to a file
// and written to it in pieces, against the native program's whole run, on a
// 16384 x 16384 bitmap and on a 144 x 40 one; then a fitter fed an 8000 x
// 8000 picture in the page's strips, and its render, which is all of a
// redraw. Not a timed test: it prints the times and their ratio.
//   node bench/bench_wasm.mjs PACKAGE_DIR NATIVE_BMP2SCREEN LARGE.bmp SMALL.bmp
import { spawnSync } from "node:child_process";
import { openSync, readFileSync, writeSync } from "node:fs";
import { join, resolve } from "node:path";

const [packageDir, native, ...pictures] = process.argv.slice(2);
const { load } = await import(join(resolve(packageDir), "index.js"));
const converter = await load();
const devNull = openSync("/dev/null", "w");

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

for (const picture of pictures) {
  const bytes = readFileSync(picture);
  const runs = bytes.length > 1e6 ? 15 : 200;
  const wasm = time(runs, () => converter.toImageScreen(bytes, picture));
  const asBytes = time(runs, () => writeSync(devNull, converter.toImageScreen(bytes, picture, { as: "bytes" }).document));
  const inPieces = time(runs, () => converter.toImageScreen(bytes, picture, { write: (piece) => writeSync(devNull, piece) }));
  const whole = time(runs, () => {
    const r = spawnSync(native, [picture], { stdio: ["ignore", devNull, "ignore"] });
    if (r.status !== 1) throw new Error(`${native} ${picture}: status ${r.status}`);
  });
  const ratio = (t) => (t / whole).toFixed(3);
  console.log(`${picture}: toImageScreen ${wasm.toFixed(3)} ms, as bytes written out ${asBytes.toFixed(3)} ms, ` +
    `written in pieces ${inPieces.toFixed(3)} ms; native whole run ${whole.toFixed(3)} ms; ratios ${ratio(wasm)}, ` +
    `${ratio(asBytes)} and ${ratio(inPieces)} (median of ${runs})`);
}

// 8000 x 8000 RGBA in strips of 4 Mi pixels, as the page reads a photo.
const side = 8000, rows = Math.floor((1 << 22) / side);
const strip = new Uint8Array(side * rows * 4);
for (let i = 0; i < strip.length; i += 4) strip.set([(i >> 2) % 251, (i >> 4) % 241, 128, 255], i);
let fitter;
const feed = time(5, () => {
  fitter?.free();
  fitter = converter.fitter(side, side);
  for (let top = 0; top < side; top += rows) fitter.addRows(top, strip.subarray(0, Math.min(rows, side - top) * side * 4));
  fitter.finish();
});
const render = time(200, () => fitter.render({ dither: "floyd-steinberg" }));
fitter.free();
console.log(`fitter: ${side} x ${side} fed in strips of ${rows} rows ${feed.toFixed(1)} ms, render (ink, document, bitmap, caption) ${render.toFixed(3)} ms (medians)`);

// A full screen of the photograph-like plasma of bench_fit.cpp (576 x 160,
// reduced 4 to 1), under Floyd-Steinberg without and with the search.
{
  const [w, h] = [576, 160];
  const rgba = new Uint8Array(w * h * 4);
  let noise = 12345;
  for (let y = 0; y < h; ++y)
    for (let x = 0; x < w; ++x) {
      noise = (Math.imul(noise, 1664525) + 1013904223) >>> 0;
      const wave = 0.5 + 0.2 * Math.sin(x / 23) * Math.cos(y / 17) + 0.2 * Math.sin((x + 2 * y) / 61);
      const level = Math.min(255, Math.max(0, wave * 255 + (noise >>> 24) / 8 - 16));
      rgba.set([level, level * 0.9, level * 0.8, 255], (y * w + x) * 4);
    }
  const plasma = converter.fitter(w, h);
  plasma.addRows(0, rgba);
  plasma.finish();
  const plain = time(100, () => plasma.render({ dither: "floyd-steinberg", refine: "none" }));
  const searched = time(100, () => plasma.render({ dither: "floyd-steinberg", refine: "search" }));
  plasma.free();
  console.log(`fitter: a full screen of plasma, render under Floyd-Steinberg ${plain.toFixed(3)} ms, ` +
    `with the search ${searched.toFixed(3)} ms (medians)`);
}
