// The fitter as a handle: fitters side by side never mix, a failure touches
// no other, a render gives what the C++ unit tests and the native programs
// give, its choices and defaults are the module's, and the module's memory
// stays within the reduction's bound however long or tall the picture.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import {
  ImageScreenError, load, nativeBmp2screen, nativeScreen2bmp, packageDir, run, tempDir, writeTemp,
} from "./support.mjs";

const converter = await load();
const work = tempDir();
// The most a reduction takes (README, Node and the browser): 1151 x 319
// blocks of four floats and a band of 1151 x 4 doubles.
const reductionBound = 1151 * 319 * 16 + 1151 * 32;
const stripPixels = 1 << 22;  // the page's strips: 4 Mi pixels, 16 MiB of RGBA

// RGBA rows of one colour.
function flat(width, rows, [r, g, b, a] = [0, 0, 0, 255]) {
  const strip = new Uint8Array(width * rows * 4);
  new Uint32Array(strip.buffer).fill((a << 24 | b << 16 | g << 8 | r) >>> 0);
  return strip;
}

// A fitter given a width x height picture of one colour in strips of `rows`.
function fitted(c, width, height, colour, rows = 7) {
  const fitter = c.fitter(width, height);
  const strip = flat(width, rows, colour);
  for (let top = 0; top < height; top += rows)
    fitter.addRows(top, strip.subarray(0, Math.min(rows, height - top) * width * 4));
  fitter.finish();
  return fitter;
}

const inkCount = (ink) => ink.reduce((a, b) => a + b, 0);
const black = [0, 0, 0, 255], white = [255, 255, 255, 255];

describe("fitters side by side", () => {
  test("interleaved strips of two pictures land each in its own fitter", () => {
    const light = converter.fitter(300, 300), dark = converter.fitter(300, 300);
    const w = flat(300, 10, white), b = flat(300, 10, black);
    for (let top = 0; top < 300; top += 10) {
      light.addRows(top, w);
      dark.addRows(top, b);
    }
    // A third started and freed in between resets neither.
    converter.fitter(50, 50).free();
    light.finish();
    dark.finish();
    light.finish();  // once more changes nothing
    assert.equal(inkCount(light.render({}).ink), 0);
    assert.equal(inkCount(dark.render({}).ink), 40 * 40);
    light.free();
    dark.free();
  });

  test("a failed fitter leaves a finished one as it was", () => {
    const good = fitted(converter, 300, 150, black);
    const before = good.render({ dither: "atkinson" });
    assert.equal(inkCount(before.ink), 80 * 40);
    for (const [w, h] of [[0, 5], [5, 1.5], [1048577, 1], [NaN, 3]]) {
      assert.throws(() => converter.fitter(w, h), (e) => e instanceof ImageScreenError &&
        /^the picture's (width|height) is not a whole number from 1 to 1048576$/.test(e.message));
    }
    assert.throws(() => converter.toImageScreen(new Uint8Array(10)), ImageScreenError);
    assert.deepEqual(good.render({ dither: "atkinson" }), before);
    good.free();
    assert.throws(() => good.render({}), (e) => e instanceof ImageScreenError && e.message === "the fitter has been freed");
    good.free();  // freeing twice is harmless
  });
});

describe("render", () => {
  test("places a black 300 x 150 picture as the C++ unit test does", () => {
    const fitter = fitted(converter, 300, 150, black);
    // Where the ink must be, exactly (tests/fit_test.cpp, PlacesThePictureAsTheScaleAndAlignmentSay).
    const cases = [
      [{ scale: "fit" }, 32, 112], [{ scale: "fit", halign: "left" }, 0, 80],
      [{ scale: "fit", halign: "right", valign: "bottom" }, 64, 144], [{ scale: "stretch" }, 0, 144],
      [{ scale: "none" }, 0, 144],
    ];
    for (const [settings, x0, x1] of cases) {
      const { ink } = fitter.render(settings);
      for (let y = 0; y < 40; ++y)
        for (let x = 0; x < 144; ++x) assert.equal(ink[y * 144 + x], x >= x0 && x < x1 ? 1 : 0, JSON.stringify(settings));
    }
    fitter.free();
  });

  test("gives the document, bitmap and caption of its ink as the native programs do", () => {
    const fitter = converter.fitter(300, 150);
    // A grey ramp, dithered, so that the picture is no uniform one.
    for (let y = 0; y < 150; ++y) {
      const row = new Uint8Array(300 * 4);
      for (let x = 0; x < 300; ++x) row.set([x * 255 / 299, y, 128, 255], x * 4);
      fitter.addRows(y, row);
    }
    for (const settings of [{ dither: "floyd-steinberg" }, { dither: "bayer", invert: true, background: [0, 0, 0] }]) {
      const got = fitter.render(settings);
      assert.equal(got.ink.length, 5760);
      assert.ok(inkCount(got.ink) > 500);
      assert.deepEqual(got.warnings, []);
      assert.deepEqual(got.bmp, converter.bitmapFromInk(144, 40, got.ink));
      const bmp = writeTemp(work, "fitted.bmp", got.bmp);
      const native = run(nativeBmp2screen, [bmp]);
      assert.equal(native.status, 1);
      assert.equal(got.document, native.out.toString("latin1"));
      const xml = writeTemp(work, "fitted.xml", got.document);
      const preview = run(nativeScreen2bmp, ["--preview", xml]).out.toString("utf8");
      assert.equal(got.caption, preview.slice(0, preview.indexOf("\n")));
      assert.deepEqual(converter.fromImageScreen(got.document).ink, got.ink);
    }
    fitter.free();
  });
});

describe("the fitter's choices", () => {
  const { defaults, ...lists } = converter.fitChoices;

  // A 100 x 30 grey ramp, more transparent downwards, that every choice
  // draws otherwise: fitted it is 133 x 40, with room across; at 1:1 there
  // is room both ways.
  const ramp = converter.fitter(100, 30);
  for (let y = 0; y < 30; ++y) {
    const row = new Uint8Array(100 * 4);
    for (let x = 0; x < 100; ++x) row.set([x * 2.55, x * 2.55, x * 2.55, 255 - y * 4], x * 4);
    ramp.addRows(y, row);
  }
  ramp.finish();

  test("are the screen's size and the names the package declares, read-only", () => {
    assert.deepEqual(converter.screen, { width: 144, height: 40 });
    assert.deepEqual(converter.fitChoices, {
      scale: ["fit", "stretch", "none"], halign: ["left", "center", "right"], valign: ["top", "middle", "bottom"],
      dither: ["none", "floyd-steinberg", "atkinson", "bayer"],
      defaults: { scale: "fit", halign: "center", valign: "middle", background: [255, 255, 255], dither: "none",
        threshold: 128, invert: false },
    });
    // index.d.ts names the same choices, in the same order.
    const declared = readFileSync(join(packageDir, "index.d.ts"), "utf8");
    for (const [key, names] of Object.entries(lists)) {
      const union = declared.match(new RegExp(`^  ${key}\\?: (.*);$`, "m"))?.[1];
      assert.equal(union, names.map((n) => `"${n}"`).join(" | "), key);
    }
    for (const change of [() => { converter.screen = {}; }, () => { converter.screen.width = 1; },
      () => { converter.fitChoices.scale.push("zoom"); }, () => { converter.fitChoices.defaults.background[0] = 0; },
      () => { converter.fitChoices.defaults.threshold = 0; }])
      assert.throws(change, TypeError);
  });

  test("the defaults are what render() takes for each setting it is not given", () => {
    const plain = ramp.render({});
    assert.deepEqual([plain.width, plain.height, plain.ink.length], [144, 40, 144 * 40]);
    assert.equal(plain.caption, "144 x 40, fits a K series screen (144 x 40)");
    assert.deepEqual(ramp.render({ ...defaults }), plain);
    assert.deepEqual(ramp.window({}), ramp.window(defaults));
    // Each choice but the default draws otherwise, so that the two agreeing
    // above says something; the alignments are seen at 1:1.
    const values = { ...lists, background: [[255, 255, 255], [0, 0, 0], [255, 0, 0]], threshold: [64, 128, 192],
      invert: [false, true] };
    for (const [key, choices] of Object.entries(values)) {
      const base = key.endsWith("align") ? { scale: "none" } : {};
      const ink = ramp.render(base).ink;
      for (const value of choices) {
        const same = ramp.render({ ...base, [key]: value }).ink.every((v, i) => v === ink[i]);
        assert.equal(same, JSON.stringify(value) === JSON.stringify(defaults[key]), `${key} ${JSON.stringify(value)}`);
      }
    }
  });

  test("an unknown name is the default, and an alignment may take the other axis's name in its place", () => {
    const at1 = { scale: "none" };
    const cases = [
      [{ scale: "zoom" }, { scale: "fit" }], [{ scale: 1 }, { scale: "fit" }], [{ scale: "toString" }, { scale: "fit" }],
      [{ dither: "random" }, { dither: "none" }], [{ dither: "constructor" }, { dither: "none" }],
      [{ dither: "Atkinson" }, { dither: "none" }],
      [{ ...at1, halign: "centre" }, { ...at1, halign: "center" }], [{ ...at1, valign: null }, { ...at1, valign: "middle" }],
      [{ ...at1, halign: "top" }, { ...at1, halign: "left" }], [{ ...at1, halign: "bottom" }, { ...at1, halign: "right" }],
      [{ ...at1, valign: "left" }, { ...at1, valign: "top" }], [{ ...at1, valign: "center" }, { ...at1, valign: "middle" }],
      [{ ...at1, valign: "right" }, { ...at1, valign: "bottom" }],
    ];
    for (const [given, meant] of cases)
      assert.deepEqual(ramp.render(given), ramp.render(meant), JSON.stringify(given));
    const large = fitted(converter, 1000, 1000, black);
    assert.deepEqual(large.window({ halign: "bottom", valign: "nowhere" }), large.window({ halign: "right" }));
    assert.notDeepEqual(large.window({ halign: "right" }), large.window({}));
    large.free();
  });
});

describe("the module's memory", () => {
  // Each picture in a module of its own, fed in the page's strips: the
  // memory may grow by the reduction and one strip, and by Emscripten's
  // step of a fifth of the memory it grows from, no more.
  const cases = [
    [1048576, 127, true],
    [127, 1048576, true],
    // 4 TiB of RGBA would take hours: a strip every 65536 rows, from top to bottom.
    [1048576, 1048576, false],
  ];
  for (const [width, height, whole] of cases) {
    test(`fitting ${width} x ${height} stays within the bound plus a strip`, async () => {
      const c = await load();
      const start = c.memoryBytes;
      const rows = Math.max(1, Math.floor(stripPixels / width));
      const strip = flat(width, rows, black);
      const fitter = c.fitter(width, height);
      let most = c.memoryBytes;
      for (let top = 0; top < height; top += whole ? rows : 65536) {
        fitter.addRows(top, strip.subarray(0, Math.min(rows, height - top) * width * 4));
        most = Math.max(most, c.memoryBytes);
      }
      const { ink } = fitter.render({});
      most = Math.max(most, c.memoryBytes);
      const limit = Math.ceil((start + reductionBound + strip.length) * 1.2);
      assert.ok(most <= limit, `${width} x ${height}: ${most} bytes of memory, more than ${limit}`);
      if (whole) {
        // Fitted as 144 x 1 or 1 x 40, all ink.
        assert.equal(inkCount(ink), width > height ? 144 : 40);
      }
      fitter.free();
      console.log(`${width} x ${height}: memory ${(start / 2 ** 20).toFixed(1)} MiB at the start, at most ${(most / 2 ** 20).toFixed(1)} MiB, strips of ${(strip.length / 2 ** 20).toFixed(1)} MiB`);
    });
  }
});

describe("what a fitter refuses", () => {
  test("a strip that is not whole rows of the picture, from one of its rows, before it is finished", () => {
    const cases = [
      [2 ** 32 + 5, flat(10, 1), "row 4294967301 is not a row of the 10 x 10 picture"],
      [2 ** 40, flat(10, 1), "row 1099511627776 is not a row of the 10 x 10 picture"],
      [-1, flat(10, 1), "row -1 is not a row of the 10 x 10 picture"],
      [NaN, flat(10, 1), "row NaN is not a row of the 10 x 10 picture"],
      [1.5, flat(10, 1), "row 1.5 is not a row of the 10 x 10 picture"],
      [10, flat(10, 1), "row 10 is not a row of the 10 x 10 picture"],
      [0, flat(10, 2).subarray(4), "the strip holds 76 bytes, not whole rows of 40 bytes"],
      [8, flat(10, 3), "the strip's 3 rows from row 8 go past the bottom of the 10 x 10 picture"],
    ];
    for (const [top, strip, message] of cases) {
      const fitter = converter.fitter(10, 10);
      fitter.addRows(0, flat(10, 5, white));
      assert.throws(() => fitter.addRows(top, strip), (e) => e instanceof ImageScreenError && e.message === message,
        `addRows(${top}, ${strip.length} bytes)`);
      // The refused strip left the picture as it was, and the fitter usable.
      fitter.addRows(5, flat(10, 5, white));
      assert.equal(inkCount(fitter.render().ink), 0, `after addRows(${top})`);
      fitter.free();
    }
  });

  test("rows once the picture is finished, by finish() or by a render", () => {
    for (const end of ["finish", "render"]) {
      const fitter = converter.fitter(10, 10);
      fitter.addRows(0, flat(10, 5, white));
      if (end === "finish") fitter.finish(); else fitter.render();
      assert.throws(() => fitter.addRows(5, flat(10, 5, black)),
        (e) => e instanceof ImageScreenError && e.message === "the picture is finished: it takes no more rows", end);
      fitter.free();
    }
  });

  test("a background or threshold that is no level from 0 to 255, and settings left out", () => {
    const fitter = fitted(converter, 20, 20, [0, 0, 0, 0]);  // transparent: the background shows
    const cases = [
      [{ background: "white" }, "the background's red NaN is not a whole number from 0 to 255"],
      [{ background: [255, 255] }, "the background's blue NaN is not a whole number from 0 to 255"],
      [{ background: [255, 256, 255] }, "the background's green 256 is not a whole number from 0 to 255"],
      [{ threshold: 3e9 }, "the threshold 3000000000 is not a whole number from 0 to 255"],
      [{ threshold: 12.5 }, "the threshold 12.5 is not a whole number from 0 to 255"],
      [{ threshold: -1 }, "the threshold -1 is not a whole number from 0 to 255"],
    ];
    for (const [settings, message] of cases)
      assert.throws(() => fitter.render(settings), (e) => e instanceof ImageScreenError && e.message === message,
        JSON.stringify(settings));
    assert.equal(inkCount(fitter.render().ink), 0);
    assert.equal(inkCount(fitter.render({ background: new Uint8Array([0, 0, 0]) }).ink), 144 * 40);
    assert.deepEqual(fitter.window(), fitter.window(converter.fitChoices.defaults));
    fitter.free();
  });
});
