// Picture files through the package, against the native img2screen: every
// file of tests/fixtures/pictures/ (whatever is added there) by fitFile and
// by the package's img2screen command gives the native document, or the
// native message and status; the command's options, messages and -o are
// the native program's; hostile files end in seconds, refused in the same
// words; and a 100000 x 4000 PNG passes in tens of MiB.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, rmSync } from "node:fs";
import { basename, join, relative, resolve } from "node:path";
import { describe, test } from "node:test";
import { ImageScreenError, filesIn, lines, load, packageDir, root, run, tempDir, writeTemp } from "./support.mjs";

const nativeImg2screen = resolve(process.env.IMG2SCREEN_EXE ?? join(root, "build/img2screen"));
const npmImg2screen = join(packageDir, "bin/img2screen.cjs");
const converter = await load();
const work = tempDir();
const pictures = filesIn("tests/fixtures/pictures").map((path) => relative(root, path));
const formats = { png: "PNG", jpg: "JPEG", jpeg: "JPEG", gif: "GIF", webp: "WebP", bmp: "BMP" };

const native = (args, options = {}) => run(nativeImg2screen, args, { cwd: root, ...options });
const npm = (args, options = {}) => run(process.execPath, [npmImg2screen, ...args], { cwd: root, ...options });

// fitFile as the native program: its document, or its last line the
// failure; every line before it a warning, after "img2screen: ".
function fitFileAgrees(path, bytes, settings, args) {
  const expected = native([...args, path]);
  const warned = lines(expected.err).map((line) => line.replace(/^img2screen: /, ""));
  let got;
  try {
    got = converter.fitFile(bytes, settings, path);
  } catch (e) {
    assert.ok(e instanceof ImageScreenError, `${path}: ${e}`);
    assert.equal(expected.status, 1, `${path}: fitFile refused what img2screen takes: ${e.message}`);
    assert.deepEqual([...e.warnings, e.message], warned, `${path}: the failure`);
    return null;
  }
  assert.equal(expected.status, 0, `${path}: fitFile took what img2screen refuses: ${expected.err}`);
  assert.equal(got.document, expected.out.toString("latin1"), `${path}: the document`);
  assert.deepEqual(got.warnings, warned, `${path}: the warnings`);
  return got;
}

// The command as the native program: status, both streams, byte for byte.
function commandAgrees(args, options = {}) {
  const expected = native(args, options);
  const got = npm(args, options);
  const what = `img2screen ${args.join(" ")}`;
  assert.equal(got.err, expected.err, `${what}: standard error`);
  assert.equal(got.status, expected.status, `${what}: status`);
  assert.deepEqual(got.out, expected.out, `${what}: standard output`);
  return got;
}

describe("every picture of the fixtures", () => {
  assert.ok(pictures.length >= 30, `only ${pictures.length} files in tests/fixtures/pictures`);
  // A setting (at its default) makes the native program fit a one-bit BMP
  // that fits the screen too, as fitFile always does.
  const dither = `--dither=${converter.fitChoices.defaults.dither}`;

  test("fitFile gives img2screen's document or its message, and names the decoder", () => {
    let fitted = 0;
    for (const path of pictures) {
      const got = fitFileAgrees(path, readFileSync(join(root, path)), undefined, [dither]);
      if (!got) continue;
      ++fitted;
      const extension = path.slice(path.lastIndexOf(".") + 1).toLowerCase();
      assert.equal(got.decoder, formats[extension], `${path}: read by ${got.decoder}`);
      assert.deepEqual([got.width, got.height], [144, 40]);
    }
    assert.ok(fitted >= 25, `only ${fitted} fixtures fitted`);
  });

  test("fileFormat names the decoder that fitFile reads a file with, and null for none", () => {
    for (const path of pictures) {
      const bytes = readFileSync(join(root, path));
      let decoder = null;
      try {
        decoder = converter.fitFile(bytes, undefined, path).decoder;
      } catch (e) {
        // Refused: by its format's decoder when img2screen names one, else as no picture at all.
        if (!/not a picture that img2screen reads/.test(e.message)) decoder = converter.fileFormat(bytes);
      }
      assert.equal(converter.fileFormat(bytes), decoder, path);
    }
    const svg = new TextEncoder().encode('<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>');
    assert.equal(converter.fileFormat(svg), null);
    assert.equal(converter.fileFormat(new Uint8Array(0)), null);
    assert.equal(converter.fileFormat(readFileSync(join(root, "tests/fixtures/pictures/logo.png")).subarray(0, 8)), "PNG");
  });

  test("fitFile with settings and text as img2screen with the same options", () => {
    const settings = { scale: "fill", dither: "atkinson", rotate: 90, text: "Hi", "text-mode": "band", maxPixels: "5000000" };
    const args = ["--scale=fill", "--dither=atkinson", "--rotate=90", "--text=Hi", "--text-mode=band", "--max-pixels=5000000"];
    for (const path of pictures) fitFileAgrees(path, readFileSync(join(root, path)), settings, args);
  });

  test("a fitter from a file renders each setting as fitFile does, decoding again where it needs more", async () => {
    // Decoded for the screen first (a JPEG shrunk), then at 1:1 (every pixel, and a window
    // that moves with the alignment), turned, and back.
    const steps = [{}, { scale: "none" }, { scale: "none", halign: "right", valign: "bottom" }, { rotate: 90 },
      { scale: "fill" }, { scale: "none" }, {}];
    const agrees = (path, bytes) => {
      let fitter;
      try {
        fitter = converter.fitterFromFile(bytes, steps[0], path);
      } catch (e) {
        assert.ok(e instanceof ImageScreenError, `${path}: ${e}`);
        assert.throws(() => converter.fitFile(bytes, steps[0], path), { message: e.message }, path);
        return false;
      }
      try {
        assert.equal(fitter.decoder, converter.fileFormat(bytes), path);
        assert.equal(fitter.window({ scale: "none" }).needed, false, `${path}: a window asked for`);
        for (const settings of steps) {
          const { decoder, ...expected } = converter.fitFile(bytes, settings, path);
          assert.deepEqual(fitter.render(settings), expected, `${path}: ${JSON.stringify(settings)}`);
        }
        assert.throws(() => fitter.addRows(0, new Uint8Array(4)), ImageScreenError, `${path}: rows taken`);
      } finally {
        fitter.free();
      }
      return true;
    };
    let fitters = 0;
    for (const path of pictures) if (agrees(path, readFileSync(join(root, path)))) ++fitters;
    assert.ok(fitters >= 25, `only ${fitters} fixtures read`);
    // Pictures larger than the screen's needs: a JPEG read shrunk, which 1:1 reads again, and a
    // PNG whose window at 1:1 moves with the alignment. Stripes, so that each pixel shows.
    const { default: sharp } = await import("sharp");
    const [width, height] = [1600, 960];
    const rgb = Buffer.alloc(width * height * 3);
    for (let y = 0; y < height; ++y)
      for (let x = 0; x < width; ++x) rgb.fill(((x >> 1) + (y >> 2)) % 3 === 0 ? 30 : (x * 255) / width, (y * width + x) * 3, (y * width + x + 1) * 3);
    const raw = sharp(rgb, { raw: { width, height, channels: 3 } });
    assert.ok(agrees("large.jpg", await raw.clone().jpeg({ quality: 90 }).toBuffer()));
    assert.ok(agrees("large.png", await raw.clone().png().toBuffer()));
  });

  test("screenFromBitmap gives toImageScreen's document and what fromImageScreen reads back of it", () => {
    let converted = 0;
    for (const path of filesIn("tests/fixtures", "tests/fixtures/pictures").filter((p) => /\.bmp$/i.test(p))) {
      const bytes = readFileSync(path), name = basename(path);
      if (!converter.isMonoBitmap(bytes)) continue;
      let want;
      try {
        want = converter.toImageScreen(bytes, name);
      } catch (e) {
        assert.throws(() => converter.screenFromBitmap(bytes, name), { message: e.message }, name);
        continue;
      }
      ++converted;
      const got = converter.screenFromBitmap(bytes, name), back = converter.fromImageScreen(want.document, "x.xml");
      assert.deepEqual([got.document, got.warnings], [want.document, want.warnings], name);
      assert.deepEqual([got.width, got.height, got.caption, got.ink], [back.width, back.height, back.caption, back.ink], name);
      assert.deepEqual(got.bmp, back.bmp(), name);
    }
    assert.ok(converted >= 5, `only ${converted} one-bit bitmaps converted`);
  });

  test("npx img2screen writes what img2screen writes, as a document, a preview and a PBM", () => {
    for (const path of pictures) {
      commandAgrees([path]);
      commandAgrees(["--preview=blocks", "--dither=bayer", path]);
    }
    for (const path of pictures.filter((p) => /\.(png|jpg)$/.test(p)).slice(0, 4)) commandAgrees(["--pbm", path]);
  });
});

describe("the command's options and messages", () => {
  const logo = "tests/fixtures/pictures/logo.png";
  test("each option, usage error and failure as the native program", () => {
    const cases = [
      ["--help"], ["--version"], ["--bogus", logo], ["--dither=floyd", logo], ["--dither"], [logo, logo],
      ["--max-pixels=0", logo], ["--max-pixels", "100", logo], ["--max-pixels=abc", logo], ["--max-pixels"],
      ["--bmp", "--pbm", logo], ["--preview=dots", logo], ["--color=sometimes", logo], ["-o"], ["--output="],
      ["--text=Hi"], ["--text", "\u0416", "--font=spleen-5x8"], ["--font=fixed-6x13"], ["--text=a", "--text-place=40"],
      ["tests/fixtures/pictures/missing.png"], ["tests/fixtures"], ["--", logo], ["--brightness=+-5", logo],
      ["--invert", logo], ["--invert", "false", logo], ["--background=1,2,300", logo], ["--preview", "--color=always", logo],
    ];
    for (const args of cases) commandAgrees(args);
  });

  test("standard input: a pipe's picture, the text alone, nothing", () => {
    const input = readFileSync(join(root, logo));
    for (const args of [[], ["-"], ["--preview", "-"], ["--text=Hi", "-"]]) commandAgrees(args, { input });
    commandAgrees(["--text=Hi"], { input: Buffer.alloc(0) });
    commandAgrees([], { input: Buffer.alloc(0) });
  });

  test("-o: the file made once the picture is good, nothing made for a bad one", () => {
    for (const [args, made] of [[[logo], true], [["--bmp", logo], true], [["tests/fixtures/pictures/make_pictures.sh"], false]]) {
      const outputs = ["native.xml", "npm.xml"].map((name) => join(work, name));
      for (const path of outputs) rmSync(path, { force: true });
      const expected = native(["-o", outputs[0], ...args]);
      const got = npm(["-o", outputs[1], ...args]);
      assert.deepEqual([got.status, got.err, got.out], [expected.status, expected.err, expected.out], args.join(" "));
      let files;
      try {
        files = outputs.map((path) => readFileSync(path));
      } catch {
        files = null;
      }
      if (made) assert.deepEqual(files[1], files[0], `-o ${args.join(" ")}`);
      else assert.equal(files, null, `-o ${args.join(" ")} made a file`);
    }
  });
});

describe("hostile files and maxPixels", () => {
  const bombs = (what) => execFileSync("python3", ["-c", `import sys; sys.path.insert(0, "tests/img2screen"); import bombs
sys.stdout.buffer.write(${what})`], { cwd: root, maxBuffer: 1 << 28 });

  test("bombs and caps end within seconds, refused in img2screen's words", () => {
    const cases = [
      ["zeros.png", "bombs.grey1_png_of_zeros(100000, 100000)", [], {}],
      ["zeros.gif", "bombs.gif_of_zeros(65535, 65535)", [], {}],
      ["runs.bmp", 'bombs.rle8_bmp(32768, 262144, b"\\1\\5\\0\\0" * 262144 + b"\\0\\1")', [], {}],
      ["ztxt.png", "bombs.ztxt_bomb()", [], {}],
      ["small.png", "bombs.small_png()", ["--max-pixels=255"], { maxPixels: 255 }],
      ["small.png", "bombs.small_png()", ["--max-pixels=256"], { maxPixels: "256" }],
      ["wide.png", "bombs.grey1_png_of_zeros(2000000, 8)", [], {}],
    ];
    for (const [name, make, args, settings] of cases) {
      const path = writeTemp(work, name, bombs(make));
      const began = performance.now();
      fitFileAgrees(path, readFileSync(path), settings, [`--dither=${converter.fitChoices.defaults.dither}`, ...args]);
      const took = (performance.now() - began) / 1000;
      assert.ok(took < 10, `${name}: ${took.toFixed(1)} s`);
    }
  });

  test("maxPixels refused as img2screen refuses --max-pixels, in its words", () => {
    const logo = readFileSync(join(root, "tests/fixtures/pictures/logo.png"));
    for (const value of [0, -1, 1.5, "abc", "", "1099511627777", 2 ** 53, NaN, "5 ", [7, 8]]) {
      const expected = native([`--max-pixels=${value}`, "tests/fixtures/pictures/logo.png"]);
      assert.equal(expected.status, 1, `--max-pixels=${value}`);
      const said = lines(expected.err)[0].replace(/^img2screen: max-pixels/, "maxPixels");
      assert.throws(() => converter.fitFile(logo, { maxPixels: value }, "logo.png"),
        (e) => e instanceof ImageScreenError && e.message === said, `maxPixels ${value}: ${said}`);
    }
    // The logo is 120 x 60: 7200 pixels.
    for (const value of [1099511627776, "268435456", 7200, "+7200"]) {
      assert.equal(converter.fitFile(logo, { maxPixels: value }).decoder, "PNG", `maxPixels ${value}`);
    }
    assert.throws(() => converter.fitFile(logo, { maxPixels: 7199 }, "logo.png"),
      (e) => e instanceof ImageScreenError && e.message === "logo.png: the picture is 120 x 60 pixels, more than the 7199 allowed (--max-pixels)");
    assert.throws(() => converter.fitFile(logo, { maxpixels: 5 }),
      (e) => e instanceof ImageScreenError && /^there is no setting "maxpixels": the settings are .*, maxPixels$/.test(e.message));
  });

  test("a 100000 x 4000 PNG in tens of MiB, by fitFile and by the command", () => {
    // 400 million pixels: past the default cap, which is lifted for it.
    const path = writeTemp(work, "wide.png", bombs("bombs.grey1_png_of_zeros(100000, 4000)"));
    const uncapped = 1000000000;
    const fresh = execFileSync(process.execPath, ["--input-type=module", "-e", `
      import { readFileSync, rmSync } from "node:fs";
      const { load } = await import(${JSON.stringify(join(packageDir, "index.js"))});
      const converter = await load();
      const before = converter.memoryBytes;
      const fitted = converter.fitFile(readFileSync(${JSON.stringify(path)}), { maxPixels: ${uncapped} }, "wide.png");
      console.log(JSON.stringify({ before, after: converter.memoryBytes, caption: fitted.caption }));`]);
    const { before, after } = JSON.parse(fresh);
    console.log(`fitFile: a 100000 x 4000 PNG: the module from ${before / 2 ** 20} to ${after / 2 ** 20} MiB`);
    assert.ok(after <= 48 * 2 ** 20, `the module grew to ${after / 2 ** 20} MiB`);
    // The command's whole process, Node included, against the native one's.
    const peak = (command) => Number(execFileSync("python3", ["-c", `import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)`, ...command, `--max-pixels=${uncapped}`, path]));
    const [nativePeak, npmPeak] = [peak([nativeImg2screen]), peak([process.execPath, npmImg2screen])];
    const idle = peak([process.execPath, npmImg2screen, "--version"]);
    console.log(`img2screen: a 100000 x 4000 PNG: native ${nativePeak >> 10} MiB, npm ${npmPeak >> 10} MiB ` +
      `(${idle >> 10} MiB for --version)`);
    assert.ok(npmPeak - idle <= 64 * 1024, `npx img2screen took ${(npmPeak - idle) >> 10} MiB more than --version`);
    commandAgrees([`--max-pixels=${uncapped}`, path]);
    commandAgrees([path]);
  });
});

test("a file of the wrong kind or none", () => {
  for (const [value, message] of [[undefined, "the file must be a Uint8Array"], ["abc", "the file must be a Uint8Array"],
    [new Uint8Array(0), "picture: the file is empty"], [new Uint8Array(3), "picture: not a picture that img2screen reads (PNG, JPEG, GIF, WebP or BMP)"]]) {
    assert.throws(() => converter.fitFile(value), (e) => e instanceof ImageScreenError && e.message === message, String(value));
  }
  // An ArrayBuffer and a view over part of one are bytes as a Uint8Array is.
  const logo = readFileSync(join(root, "tests/fixtures/pictures/logo.png"));
  const inside = new Uint8Array(logo.length + 8);
  inside.set(logo, 4);
  const whole = converter.fitFile(logo).document;
  assert.equal(converter.fitFile(inside.subarray(4, 4 + logo.length)).document, whole);
  assert.equal(converter.fitFile(inside.slice(4, 4 + logo.length).buffer).document, whole);
  assert.equal(basename(npmImg2screen), "img2screen.cjs");
});
