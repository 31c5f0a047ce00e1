// Text on the screen through the package: a screen of text alone is the one
// img2screen --text writes for the same settings, text over a fitted picture
// is set once the picture is one bit, each text layout gives img2screen's
// document, and the refusals and warnings are the C++ ones. Needs the
// native img2screen beside bmp2screen.
import assert from "node:assert/strict";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, test } from "node:test";
import { ImageScreenError, load, nativeBmp2screen, packageDir, run, tempDir, writeTemp } from "./support.mjs";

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
    assert.deepEqual(converter.textChoices["text-mode"], ["ink", "light-on-dark", "band", "outline"]);
    assert.deepEqual(converter.textChoices["text-layout"], ["over", "above", "below", "left", "right"]);
    assert.equal(defaults["text-mode"], "outline");
    assert.equal(defaults["text-layout"], "over");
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

  test("each text layout gives img2screen's document for the same picture", () => {
    // A logo of flat tones and a shaded photograph, as 24-bit BMPs for img2screen.
    const bmp24 = (w, h, rgba) => {
      const stride = Math.ceil((w * 3) / 4) * 4, bytes = Buffer.alloc(54 + stride * h);
      bytes.write("BM", 0, "latin1");
      bytes.writeUInt32LE(bytes.length, 2);
      bytes.writeUInt32LE(54, 10);
      bytes.writeUInt32LE(40, 14);
      bytes.writeInt32LE(w, 18);
      bytes.writeInt32LE(h, 22);
      bytes.writeUInt16LE(1, 26);
      bytes.writeUInt16LE(24, 28);
      for (let y = 0; y < h; ++y)
        for (let x = 0; x < w; ++x)
          for (let k = 0; k < 3; ++k) bytes[54 + (h - 1 - y) * stride + x * 3 + k] = rgba[(y * w + x) * 4 + 2 - k];
      return bytes;
    };
    const picture = (w, h, colour) => {
      const rgba = new Uint8Array(w * h * 4);
      for (let y = 0; y < h; ++y) for (let x = 0; x < w; ++x) rgba.set([...colour(x, y), 255], (y * w + x) * 4);
      return { w, h, rgba };
    };
    const logo = picture(210, 90, (x, y) => ((x - 60) ** 2 + (y - 45) ** 2 < 1600 || (x > 120 && x < 190 && y > 20 && y < 70)
      ? [20, 30, 110] : [250, 245, 230]));
    const photo = picture(1201, 301, (x, y) => [(x + 2 * y) % 256, 255 - (x % 256), (x * y) % 200]);
    const work = tempDir();
    try {
      for (const [name, { w, h, rgba }] of [["logo", logo], ["photo", photo]]) {
        const file = writeTemp(work, `${name}.bmp`, bmp24(w, h, rgba));
        for (const settings of [
          { text: "Dial 4410 for help", "text-layout": "below" },
          { text: "Dial 4410 for help", "text-layout": "above", "text-align": "left", font: "spleen-6x12" },
          { text: "Help desk\n4410", "text-layout": "right" },
          { text: "Help desk\n4410", "text-layout": "left", "text-place": "top", "text-align": "right", scale: "fill" },
          { text: "Help desk\n4410", "text-layout": "right", scale: "none", halign: "right", invert: true },
          { text: "Dial 4410", "text-layout": "over" },
          { text: "Dial 4410", "text-mode": "ink" },
        ]) {
          const what = `${name} ${JSON.stringify(settings)}`;
          const screen = converter.fitPicture(rgba, w, h, settings);
          const native = run(img2screen, [...options(settings), file]);
          assert.equal(native.status, 0, native.err);
          assert.equal(native.err, "", what);
          assert.equal(screen.document, native.out.toString("latin1"), what);
          assert.deepEqual(screen.warnings, [], what);
          // A fitter takes its window for the layout at 1:1 too.
          const fitter = converter.fitter(w, h);
          const window = fitter.window(settings);
          fitter.addRows(0, rgba);
          const rows = [];
          for (let y = window.y; y < window.y + window.height; ++y)
            rows.push(rgba.subarray((y * w + window.x) * 4, (y * w + window.x + window.width) * 4));
          const pixels = new Uint8Array(rows.reduce((n, r) => n + r.length, 0));
          rows.reduce((at, r) => (pixels.set(r, at), at + r.length), 0);
          assert.equal(fitter.render(settings, window.needed ? pixels : undefined).document, screen.document, what);
          fitter.free();
        }
      }
    } finally {
      rmSync(work, { recursive: true, force: true });
    }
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
