// Text on the screen through the package: a screen of text alone is the one
// img2screen --text writes for the same settings, text over a fitted picture
// is set once the picture is one bit, and the refusals and warnings are the
// C++ ones. Needs the native img2screen beside bmp2screen.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, test } from "node:test";
import { ImageScreenError, load, nativeBmp2screen, packageDir, run } from "./support.mjs";

const converter = await load();
const img2screen = join(dirname(nativeBmp2screen), "img2screen");
const { width: W, height: H } = converter.screen;

// The screen of img2screen's P4 PBM, 1 for ink.
function pbmInk(pbm) {
  const head = `P4\n${W} ${H}\n`;
  assert.equal(pbm.subarray(0, head.length).toString("latin1"), head);
  const ink = new Uint8Array(W * H);
  for (let y = 0; y < H; ++y)
    for (let x = 0; x < W; ++x) ink[y * W + x] = (pbm[head.length + y * (W / 8) + (x >> 3)] >> (7 - (x & 7))) & 1;
  return ink;
}

// The command line for settings in their order.
const options = (settings) => Object.entries(settings).flatMap(([name, value]) => [`--${name}`, String(value)]);

describe("text through the package", () => {
  test("the fonts and the text settings have their choices", () => {
    const { font, defaults, ranges } = converter.textChoices;
    assert.deepEqual(font, ["fixed-4x6", "fixed-5x7", "fixed-6x10", "fixed-6x13", "spleen-5x8", "spleen-6x12",
      "spleen-8x16"]);
    assert.deepEqual(converter.textChoices["text-mode"], ["ink", "light-on-dark", "band"]);
    assert.deepEqual(converter.textChoices["text-place"], ["top", "middle", "bottom"]);
    assert.throws(() => { converter.textChoices.font.push("comic"); }, TypeError);
    assert.deepEqual(ranges["text-place"], [0, 39]);
    assert.equal(defaults.font, "fixed-6x10");
    assert.equal(defaults["text-align"], "center");
    // Their licences go with the package.
    const files = JSON.parse(readFileSync(join(packageDir, "package.json"), "utf8")).files;
    for (const name of ["LICENSE-fonts-spleen", "LICENSE-xfonts-base"]) {
      assert.ok(files.includes(name), name);
      assert.ok(existsSync(join(packageDir, name)), name);
    }
  });

  test("a screen of text alone is img2screen's", () => {
    assert.ok(existsSync(img2screen), `${img2screen}: the default preset builds it`);
    const cases = [
      { text: "Help desk\nDial 4410", font: "spleen-8x16" },
      { font: "fixed-4x6", "text-align": "left", "text-place": "top", text: "Zoë\nÅsa", "text-mode": "light-on-dark" },
      { "text-place": 20, text: "row twenty", font: "fixed-6x13", "text-mode": "band" },
    ];
    for (const settings of cases) {
      const screen = converter.textScreen(settings);
      const native = run(img2screen, [...options(settings), "--pbm"]);
      assert.equal(native.status, 0, native.err);
      assert.deepEqual(screen.ink, pbmInk(native.out), JSON.stringify(settings));
      assert.equal(screen.document, run(img2screen, options(settings)).out.toString("latin1"));
      assert.deepEqual(screen.warnings, []);
      assert.ok(screen.ink.some((v) => v === 1));
    }
  });

  test("text over a fitted picture is set once the picture is one bit", () => {
    // A shaded picture, dithered: with a band of text at the bottom, the same
    // screen but for the band, which holds the text alone.
    const w = 288, h = 80, rgba = new Uint8Array(w * h * 4);
    for (let y = 0; y < h; ++y)
      for (let x = 0; x < w; ++x) rgba.set([(x + 2 * y) % 256, 255 - (x % 256), 90, 255], (y * w + x) * 4);
    const plain = converter.fitPicture(rgba, w, h, { dither: "floyd-steinberg" });
    const text = { text: "Welcome", font: "spleen-8x16", "text-place": "bottom", "text-mode": "band" };
    const texted = converter.fitPicture(rgba, w, h, { dither: "floyd-steinberg", ...text });
    const alone = converter.textScreen(text).ink;
    const left = (W - 7 * 8) / 2 - 1, right = left + 7 * 8 + 1, top = H - 16;
    for (let y = 0; y < H; ++y)
      for (let x = 0; x < W; ++x) {
        const inBand = y >= top && x >= left && x <= right;
        assert.equal(texted.ink[y * W + x], inBand ? alone[y * W + x] : plain.ink[y * W + x], `${x},${y}`);
      }
    assert.ok(plain.ink.slice(top * W).some((v) => v === 1));
    // A fitter's render takes them too.
    const fitter = converter.fitter(w, h);
    fitter.addRows(0, rgba);
    assert.deepEqual(fitter.render({ dither: "floyd-steinberg", ...text }).ink, texted.ink);
    fitter.free();
  });

  test("refusals and warnings are the program's", () => {
    assert.throws(() => converter.textScreen({ font: "spleen-5x8", text: "Жар" }),
      (e) => e instanceof ImageScreenError && e.message === "text line 1: the font spleen-5x8 has no character U+0416");
    assert.throws(() => converter.fitPicture(new Uint8Array(4), 1, 1, { text: "x", "text-align": "middle" }),
      (e) => e.message === 'text-align "middle" is not one of left, center, right');
    assert.throws(() => converter.textScreen({ text: "x", dither: "atkinson" }),
      (e) => e.message.startsWith('there is no text setting "dither"'));
    const wide = converter.textScreen({ text: "W".repeat(25) });
    assert.deepEqual(wide.warnings, ["text line 1 is 6 pixels wider than the screen, and is cut"]);
    const native = run(img2screen, ["--text", "W".repeat(25)]);
    assert.equal(native.err, "img2screen: warning: text line 1 is 6 pixels wider than the screen, and is cut\n");
  });
});
