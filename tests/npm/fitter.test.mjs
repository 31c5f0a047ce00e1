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
      // Neither blank nor black: dithered in linear light, the light ramp inverted is a tenth ink.
      assert.ok(inkCount(got.ink) > 300 && inkCount(got.ink) < 5760 - 300, `${inkCount(got.ink)} pixels ink`);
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
  const { defaults, ranges, ...lists } = converter.fitChoices;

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
      scale: ["fit", "fill", "stretch", "none"], halign: ["left", "center", "right"], valign: ["top", "middle", "bottom"],
      dither: ["auto", "none", "floyd-steinberg", "atkinson", "bayer"], refine: ["none", "search"], levels: ["none", "auto"],
      rotate: ["0", "90", "180", "270"], flip: ["none", "horizontal", "vertical"],
      ranges: { threshold: [0, 255], brightness: [-100, 100], contrast: [-100, 100] },
      defaults: { scale: "fit", halign: "center", valign: "middle", background: [255, 255, 255], dither: "auto",
        refine: "search", threshold: 128, brightness: 0, contrast: 0, levels: "none", rotate: "0", flip: "none", invert: false },
    });
    // index.d.ts names the same settings and choices, in the same order.
    const declared = readFileSync(join(packageDir, "index.d.ts"), "utf8");
    const settings = declared.slice(declared.indexOf("export interface FitSettings {"));
    assert.deepEqual([...settings.slice(0, settings.indexOf("\n}")).matchAll(/^  (\w+)\?:/gm)].map((m) => m[1]),
      Object.keys(defaults));
    for (const [key, names] of Object.entries(lists)) {
      const union = settings.match(new RegExp(`^  ${key}\\?: (.*);$`, "m"))?.[1];
      assert.equal(union?.split(" | ").filter((n) => n.startsWith('"')).join(" | "), names.map((n) => `"${n}"`).join(" | "), key);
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
    // The ramp has many tones, so auto takes Floyd-Steinberg, which then
    // draws as the default does, and the threshold is seen with none.
    assert.equal(plain.oneBit, "Floyd-Steinberg (auto: many tones)");
    const values = { ...lists, background: [[255, 255, 255], [0, 0, 0], [255, 0, 0]], threshold: [64, 128, 192],
      brightness: [-50, 0, 50], contrast: [-50, 0, 50], invert: [false, true] };
    values.dither = values.dither.filter((name) => name !== "floyd-steinberg");
    for (const [key, choices] of Object.entries(values)) {
      const base = key.endsWith("align") ? { scale: "none" } : key === "threshold" ? { dither: "none" } : {};
      const ink = ramp.render(base).ink;
      for (const value of choices) {
        const same = ramp.render({ ...base, [key]: value }).ink.every((v, i) => v === ink[i]);
        assert.equal(same, JSON.stringify(value) === JSON.stringify(defaults[key]), `${key} ${JSON.stringify(value)}`);
      }
    }
  });

  test("dither names how the screen was made one bit as the dither setting does, auto's choice included", () => {
    // Two flat tones are few: auto takes the threshold for them.
    const few = converter.fitter(20, 20);
    few.addRows(0, flat(20, 10, black));
    few.addRows(10, flat(20, 10, white));
    const rgba = new Uint8Array(100 * 30 * 4);
    for (let x = 0; x < 100; ++x) for (let y = 0; y < 30; ++y) rgba.set([x * 2.55, x * 2.55, x * 2.55, 255 - y * 4], (y * 100 + x) * 4);
    const cases = [
      [ramp, "auto", "floyd-steinberg", "Floyd-Steinberg (auto: many tones)"],
      [few, "auto", "none", "threshold (auto: few tones)"],
      [ramp, "none", "none", "threshold"],
      [ramp, "floyd-steinberg", "floyd-steinberg", "Floyd-Steinberg"],
      [ramp, "atkinson", "atkinson", "Atkinson"],
      [ramp, "bayer", "bayer", "ordered (Bayer 8 x 8)"],
      [few, "bayer", "bayer", "ordered (Bayer 8 x 8)"],
    ];
    for (const [fitter, dither, method, oneBit] of cases) {
      const got = fitter.render({ dither, threshold: 100 });
      assert.deepEqual([got.dither, got.oneBit], [method, oneBit], `${dither}`);
      // The name is the setting's own: given back, it draws the same screen.
      assert.deepEqual(fitter.render({ dither: got.dither, threshold: 100 }).ink, got.ink, dither);
      assert.ok(lists.dither.includes(got.dither));
    }
    assert.equal(converter.fitPicture(rgba, 100, 30, {}).dither, "floyd-steinberg");
    assert.equal(converter.fitPicture(rgba, 100, 30, { dither: "atkinson" }).dither, "atkinson");
    few.free();
    if (converter.textChoices) assert.equal("dither" in converter.textScreen({ text: "a" }), false);
  });

  test("unused lists exactly the settings that no value of changes the screen, the others kept", () => {
    const tried = { threshold: [0, 64, 100, 160, 255], refine: lists.refine, halign: lists.halign, valign: lists.valign };
    const cases = [
      [{}, ["threshold", "valign"]],  // auto's Floyd-Steinberg, fitted 133 x 40
      [{ dither: "none" }, ["refine", "valign"]],
      [{ dither: "floyd-steinberg", refine: "none", rotate: "90" }, ["threshold", "valign"]],
      [{ scale: "stretch", dither: "atkinson" }, ["threshold", "refine", "halign", "valign"]],
      [{ scale: "fill", dither: "none" }, ["refine", "halign"]],
      [{ scale: "none", dither: "bayer" }, ["threshold", "refine"]],
    ];
    for (const [settings, expected] of cases) {
      const got = ramp.render(settings);
      assert.deepEqual(got.unused, expected, JSON.stringify(settings));
      // Each claim checked by rendering every value: listed, none changes the ink; not listed, one does.
      for (const [key, values] of Object.entries(tried)) {
        const changes = values.some((value) => ramp.render({ ...settings, [key]: value }).ink.join("") !== got.ink.join(""));
        assert.equal(changes, !got.unused.includes(key), `${key} under ${JSON.stringify(settings)}`);
      }
    }
    if (converter.textChoices) assert.equal("unused" in converter.textScreen({ text: "a" }), false);
  });

  test("window() says a render needs the window under these settings alone: at 1:1, for a reduced picture", () => {
    const big = fitted(converter, 1000, 600, black, 100);
    assert.deepEqual(["fit", "fill", "stretch", "none"].map((scale) => big.window({ scale }).needed), [false, false, false, true]);
    assert.equal(big.render({ scale: "fill" }).ink.length, 144 * 40);
    big.free();
  });

  test("a setting or a value the fitter does not take is refused, naming the setting and its choices", () => {
    // A name that is no setting is refused with one message listing every setting, the text's too.
    const every = [...Object.keys(defaults), ...Object.keys(converter.textChoices?.defaults ?? {})].join(", ");
    assert.ok(converter.textChoices === null || every.endsWith("invert, text, font, text-align, text-place, text-mode, text-layout"), every);
    const cases = [
      [{ dither: "floyd" }, 'dither "floyd" is not one of auto, none, floyd-steinberg, atkinson, bayer'],
      [{ dither: "Atkinson" }, 'dither "Atkinson" is not one of auto, none, floyd-steinberg, atkinson, bayer'],
      [{ dither: {} }, 'dither "[object Object]" is not one of auto, none, floyd-steinberg, atkinson, bayer'],
      [{ scale: "zoom" }, 'scale "zoom" is not one of fit, fill, stretch, none'],
      [{ scale: 1 }, 'scale "1" is not one of fit, fill, stretch, none'],
      [{ scale: "toString" }, 'scale "toString" is not one of fit, fill, stretch, none'],
      [{ halign: "centre" }, 'halign "centre" is not one of left, center, right'],
      [{ valign: "left" }, 'valign "left" is not one of top, middle, bottom'],
      [{ rotate: 45 }, 'rotate "45" is not one of 0, 90, 180, 270'],
      [{ flip: "both" }, 'flip "both" is not one of none, horizontal, vertical'],
      [{ levels: "stretch" }, 'levels "stretch" is not one of none, auto'],
      [{ brightness: 101 }, "brightness 101 is not a whole number from -100 to 100"],
      [{ contrast: "x" }, 'contrast "x" is not a whole number from -100 to 100'],
      [{ invert: 2 }, "invert 2 is not 1 (true) or 0 (false)"],
      [{ invert: "maybe" }, 'invert "maybe" is not true or false'],
      [{ invert: "yes" }, 'invert "yes" is not true or false'],
      [{ brightness: "+-5" }, 'brightness "+-5" is not a whole number from -100 to 100'],
      [{ background: "1,2,+-0" }, 'background "1,2,+-0" is not a colour: #rrggbb, #rgb, red,green,blue from 0 to 255, white or black'],
      [{ zoom: 2 }, `there is no setting "zoom": the settings are ${every}`],
      [{ Dither: "none" }, `there is no setting "Dither": the settings are ${every}`],
      [{ "a\nb": 1 }, `there is no setting "a\\nb": the settings are ${every}`],
      ["fit", "the settings must be an object"],
    ];
    for (const [settings, message] of cases) {
      for (const call of [() => ramp.render(settings), () => ramp.window(settings),
        () => converter.fitPicture(flat(4, 4), 4, 4, settings)])
        assert.throws(call, (e) => e instanceof ImageScreenError && e.message === message, JSON.stringify(settings));
    }
    // Undefined and null are settings not given; a value goes by its name, as
    // the command line writes it, or as JavaScript has it.
    assert.deepEqual(ramp.render({ scale: undefined, dither: null }), ramp.render({}));
    assert.deepEqual(ramp.render(null), ramp.render({}));
    const same = [
      [{ rotate: 90 }, { rotate: "90" }], [{ threshold: "64", dither: "none" }, { threshold: 64, dither: "none" }],
      [{ background: "#000" }, { background: [0, 0, 0] }], [{ background: "black" }, { background: new Uint8Array(3) }],
      [{ background: 0xff0000 }, { background: [255, 0, 0] }], [{ invert: "true" }, { invert: true }],
      [{ invert: 0 }, { invert: false }],
    ];
    for (const [given, meant] of same) assert.deepEqual(ramp.render(given), ramp.render(meant), JSON.stringify(given));
  });
});

describe("fitPicture", () => {
  // A 700 x 300 picture of bands and a gradient, reduced by more than 1 and
  // with room to show at 1:1.
  const width = 700, height = 300, rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x)
      rgba.set([(x * 7) & 255, y % 50 < 25 ? 30 : 220, (x + y) & 255, 255 - (y % 3) * 40], (y * width + x) * 4);
  const windowOf = (w) => {
    const out = new Uint8Array(w.width * w.height * 4);
    for (let y = 0; y < w.height; ++y)
      out.set(rgba.subarray(((w.y + y) * width + w.x) * 4, ((w.y + y) * width + w.x + w.width) * 4), y * w.width * 4);
    return out;
  };

  test("gives what the fitter handle gives for the same picture and settings", () => {
    const fitter = converter.fitter(width, height);
    for (let top = 0; top < height; top += 64) fitter.addRows(top, rgba.subarray(top * width * 4, Math.min(height, top + 64) * width * 4));
    fitter.finish();
    const cases = [{}, { dither: "floyd-steinberg" }, { scale: "stretch", dither: "atkinson", invert: true },
      { scale: "none", halign: "right", valign: "bottom", dither: "bayer" }, { scale: "none", threshold: 90 }];
    for (const settings of cases) {
      const w = fitter.window(settings);
      const byHandle = fitter.render(settings, w.needed ? windowOf(w) : undefined);
      assert.deepEqual(converter.fitPicture(rgba, width, height, settings), byHandle, JSON.stringify(settings));
    }
    fitter.free();
    assert.ok(inkCount(converter.fitPicture(rgba, width, height, { dither: "floyd-steinberg" }).ink) > 500);
  });

  test("refuses a picture that is not width x height pixels of RGBA", () => {
    const cases = [
      [new Uint8Array(10), 2, 2, "the picture holds 10 bytes, but a 2 x 2 picture of RGBA needs 16"],
      [new Uint8Array(16), 0, 2, "the picture's width is not a whole number from 1 to 1048576"],
      [[1, 2, 3, 4], 1, 1, "the picture must be a Uint8Array"],
    ];
    for (const [pixels, w, h, message] of cases)
      assert.throws(() => converter.fitPicture(pixels, w, h, {}), (e) => e instanceof ImageScreenError && e.message === message, message);
    assert.deepEqual(converter.fitPicture(new Uint8ClampedArray(flat(2, 2, black)), 2, 2).ink,
      converter.fitPicture(flat(2, 2, black), 2, 2, {}).ink);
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
      [{ background: "grey" }, 'background "grey" is not a colour: #rrggbb, #rgb, red,green,blue from 0 to 255, white or black'],
      [{ background: [255, 255] }, 'background "255,255" is not a colour: #rrggbb, #rgb, red,green,blue from 0 to 255, white or black'],
      [{ background: [255, 256, 255] }, 'background "255,256,255" is not a colour: #rrggbb, #rgb, red,green,blue from 0 to 255, white or black'],
      [{ background: [255, 0.5, 255] }, 'background "255,0.5,255" is not a colour: #rrggbb, #rgb, red,green,blue from 0 to 255, white or black'],
      [{ background: -1 }, "background -1 is not a colour 0xRRGGBB from 0 to 16777215"],
      [{ threshold: 3e9 }, "threshold 3000000000 is not a whole number from 0 to 255"],
      [{ threshold: 12.5 }, "threshold 12.5 is not a whole number from 0 to 255"],
      [{ threshold: -1 }, "threshold -1 is not a whole number from 0 to 255"],
    ];
    for (const [settings, message] of cases)
      assert.throws(() => fitter.render(settings), (e) => e instanceof ImageScreenError && e.message === message,
        JSON.stringify(settings));
    assert.equal(inkCount(fitter.render().ink), 0);
    assert.equal(inkCount(fitter.render({ background: new Uint8Array([0, 0, 0]) }).ink), 144 * 40);
    assert.deepEqual(fitter.window(), fitter.window(converter.fitChoices.defaults));
    fitter.free();
  });

  test("a render at 1:1 of a reduced picture without the window it needs, or with one of another size", () => {
    const fitter = fitted(converter, 3000, 1500, black);
    const w = fitter.window({ scale: "none" });
    assert.deepEqual(w, { x: 1428, y: 730, width: 144, height: 40, needed: true });
    const message = (given) => `at 1:1 the picture needs the RGBA of its window, 144 x 40 pixels from (1428, 730), 23040 bytes; it was given ${given}`;
    for (const [window, given] of [[undefined, 0], [new Uint8Array(10), 10], [flat(144, 41), 23616], [flat(143, 40), 22880]])
      assert.throws(() => fitter.render({ scale: "none" }, window), (e) => e instanceof ImageScreenError && e.message === message(given),
        `a window of ${given} bytes`);
    assert.equal(inkCount(fitter.render({ scale: "none" }, flat(144, 40, black)).ink), 144 * 40);
    assert.equal(inkCount(fitter.render({ scale: "none" }, flat(144, 40, white)).ink), 0);
    // Any other scale needs none, and one that is not reduced has its own pixels.
    assert.equal(inkCount(fitter.render({ scale: "fit" }).ink), 80 * 40);
    const small = fitted(converter, 100, 30, black);
    assert.equal(small.window({ scale: "none" }).needed, false);
    assert.equal(inkCount(small.render({ scale: "none" }).ink), 100 * 30);
    small.free();
    fitter.free();
  });
});

describe("auto's own cut and a blank screen", () => {
  test("a pale sign shows under auto, a threshold given cuts where it says, and a blank screen is warned", () => {
    // Ink 190 on paper 245, every grey lighter than 128.
    const w = 288, h = 80, rgba = new Uint8Array(w * h * 4);
    for (let y = 0; y < h; ++y)
      for (let x = 0; x < w; ++x) {
        const v = y >= 20 && y < 60 && x >= 40 && x < 120 ? 190 : 245;
        rgba.set([v, v, v, 255], (y * w + x) * 4);
      }
    const auto = converter.fitPicture(rgba, w, h, {});
    assert.equal(auto.oneBit, "threshold (auto: few tones)");
    assert.equal(inkCount(auto.ink), 40 * 20);
    assert.deepEqual(auto.warnings, []);
    const given = converter.fitPicture(rgba, w, h, { threshold: 128 });
    assert.equal(inkCount(given.ink), 0);
    assert.deepEqual(given.warnings, ["the screen is all paper: nothing of the picture shows"]);
    const black = fitted(converter, 50, 50, [0, 0, 0, 255]);
    assert.deepEqual(black.render({ scale: "stretch" }).warnings, ["the screen is all ink: nothing of the picture shows"]);
    black.free();
  });
});
