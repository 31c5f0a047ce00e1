// The page in Debian's headless Chromium, opened from the file system: a
// real file input, the real downloads read back as bytes, and everything
// judged against the native programs. Every request the browser makes is
// logged, and none may leave file:, data: or blob:.
//   PAGE (default build-wasm/web/index.html), BMP2SCREEN_NPM (the package
//   built with it, default npm/ beside its folder), BMP2SCREEN_EXE,
//   SCREEN2BMP_EXE, CHROMIUM (default /usr/bin/chromium), SCREENSHOT (where
//   to save one).
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const pagePath = resolve(process.env.PAGE ?? join(root, "build-wasm/web/index.html"));
const bmp2screen = resolve(process.env.BMP2SCREEN_EXE ?? join(root, "build/bmp2screen"));
const screen2bmp = resolve(process.env.SCREEN2BMP_EXE ?? join(root, "build/screen2bmp"));
const packageDir = resolve(process.env.BMP2SCREEN_NPM ?? join(dirname(pagePath), "../npm"));
const work = mkdtempSync(join(tmpdir(), "bmp2screen-page-"));
// The text's place beside a picture, once the converter has the setting: its choices.
const { load: loadPackage } = await import(pathToFileURL(join(packageDir, "index.js")).href);
const layouts = (await loadPackage()).textChoices?.["text-layout"];

let browser, context, page;
const requests = [];

before(async () => {
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1000, height: 900 } });
  context.on("request", (request) => requests.push(request.url()));
  page = await context.newPage();
  page.on("pageerror", (error) => { throw error; });
  await page.goto(pathToFileURL(pagePath).href);
  await page.waitForSelector("body[data-state=ready]");
});

after(async () => {
  await browser?.close();
});

function native(program, args, cwd) {
  const r = spawnSync(program, args, { cwd, maxBuffer: 1 << 28 });
  return { status: r.status, out: r.stdout, err: r.stderr.toString() };
}
const lines = (err) => (err === "" ? [] : err.replace(/\n$/, "").split("\n"));

// Gives the page a file through its file input and waits for it to finish.
async function open(path) {
  await page.evaluate(() => { document.body.dataset.state = "test-pending"; });
  await page.setInputFiles("#file", path);
  await page.waitForSelector("body[data-state=done], body[data-state=failed]");
  return shown();
}

async function shown() {
  return page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const pixels = [];
    let other = 0;
    for (let i = 0; i < data.length; i += 4) {
      const black = data[i] === 0 && data[i + 1] === 0 && data[i + 2] === 0;
      const white = data[i] === 255 && data[i + 1] === 255 && data[i + 2] === 255;
      if (data[i + 3] !== 255 || (!black && !white)) ++other;
      pixels.push(black ? 1 : 0);
    }
    const link = (id) => { const a = document.getElementById(id); return a.hidden ? null : { href: a.href, name: a.download }; };
    return {
      state: document.body.dataset.state,
      document: document.getElementById("document").textContent,
      messages: [...document.querySelectorAll("#messages li")].map((li) => li.textContent),
      caption: document.getElementById("caption").textContent,
      width: canvas.width, height: canvas.height, pixels, other,
      xml: link("download-xml"), bmp: link("download-bmp"),
    };
  });
}

// Clicks a download link once it offers its file and gives the file. On a
// loaded machine Chromium now and then drops the first click's download:
// the click is tried once more, and the file must still be right.
async function download(id) {
  await page.waitForSelector(`#${id}[href]:not([hidden])`);
  let file;
  for (let attempt = 1; !file; ++attempt) {
    try {
      [file] = await Promise.all([page.waitForEvent("download", { timeout: 15000 }), page.click(`#${id}`)]);
    } catch (error) {
      if (attempt === 2 || error?.name !== "TimeoutError") throw error;
      console.log(`# no download from #${id} on the first click; clicking again`);
    }
  }
  return { name: file.suggestedFilename(), bytes: readFileSync(await file.path()) };
}

// The ink of a PBM, rows from the top.
function pbmPixels(pbm) {
  const text = pbm.subarray(0, 40).toString("latin1");
  const [, w, h] = text.match(/^P4\n(\d+) (\d+)\n/);
  const start = text.indexOf("\n", 3) + 1;
  const width = Number(w), height = Number(h), rowBytes = Math.ceil(width / 8), pixels = [];
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) pixels.push((pbm[start + y * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1);
  return { width, height, pixels };
}

async function setControl(selector, value) {
  await page.evaluate(([s, v]) => {
    const control = document.querySelector(s);
    if (control.type === "checkbox") control.checked = v; else control.value = v;
    document.body.dataset.state = "test-pending";
    control.dispatchEvent(new Event("input", { bubbles: true }));
  }, [selector, value]);
  await page.waitForSelector("body[data-state=done], body[data-state=failed]");
  return shown();
}

// First, while the controls are as the page starts.
test("the controls offer the converter's choices in its order, in the page's words, at its defaults", async () => {
  const { load } = await import(pathToFileURL(join(packageDir, "index.js")).href);
  const converter = await load();
  const { defaults, ranges, ...lists } = converter.fitChoices;
  const controls = await page.evaluate((keys) => {
    const byId = (id) => document.getElementById(id);
    const got = Object.fromEntries(keys.filter((key) => byId(key)).map((key) => [key, {
      value: byId(key).value, options: [...byId(key).options].map((o) => [o.value, o.textContent]),
    }]));
    return { ...got, background: byId("background").value, threshold: byId("threshold").value,
      thresholdShown: byId("threshold-value").textContent, invert: byId("invert").checked,
      size: byId("screen-size").textContent, canvas: [byId("screen").width, byId("screen").height] };
  }, Object.keys(lists));
  // Every choice has its control, every number its range.
  assert.deepEqual(Object.keys(lists).filter((key) => !controls[key]), []);
  for (const [key, [least, most]] of Object.entries(ranges)) {
    const range = await page.evaluate((id) => {
      const r = document.getElementById(id);
      return { type: r.type, min: r.min, max: r.max, value: r.value, shown: r.labels[0].querySelector("output")?.textContent };
    }, key);
    assert.deepEqual(range, { type: "range", min: String(least), max: String(most), value: String(defaults[key]),
      shown: String(defaults[key]) }, key);
  }
  for (const [key, names] of Object.entries(lists)) {
    assert.deepEqual(controls[key].options.map(([value]) => value), names, key);
    assert.equal(controls[key].value, defaults[key], key);
    for (const [value, words] of controls[key].options) assert.notEqual(words, value, `the page has no words for ${key} ${value}`);
  }
  assert.equal(controls.background, `#${defaults.background.map((v) => v.toString(16).padStart(2, "0")).join("")}`);
  assert.deepEqual([controls.threshold, controls.thresholdShown], [String(defaults.threshold), String(defaults.threshold)]);
  assert.equal(controls.invert, defaults.invert);
  const { width, height } = converter.screen;
  assert.equal(controls.size, `${width} x ${height}`);
  assert.deepEqual(controls.canvas, [width, height]);
});

test("every one-bit fixture gives the native document and warnings, and downloads that agree", async () => {
  const files = ["tests/fixtures", "examples"].flatMap((dir) =>
    readdirSync(join(root, dir)).filter((f) => f.endsWith(".bmp")).map((f) => join(root, dir, f)));
  assert.ok(files.length >= 12);
  for (const file of files) {
    const r = native(bmp2screen, [basename(file)], dirname(file));
    assert.equal(r.status, 1, file);
    const got = await open(file);
    assert.equal(got.state, "done", file);
    assert.equal(got.document, r.out.toString("latin1"), file);
    assert.deepEqual(got.messages, lines(r.err), file);
    assert.equal(got.other, 0);
    const pbm = pbmPixels(pbmFromDocument(r.out));
    assert.deepEqual([got.width, got.height], [pbm.width, pbm.height], file);
    assert.deepEqual(got.pixels, pbm.pixels, file);
    // Named apart from the chosen file, so that saving it never clobbers the original.
    const stem = `${basename(file, ".bmp")}-screen`;
    const xml = await download("download-xml");
    assert.equal(xml.name, `${stem}.xml`);
    assert.equal(xml.bytes.toString("latin1"), got.document);
    const bmp = await download("download-bmp");
    assert.equal(bmp.name, `${stem}.bmp`);
    const again = native(bmp2screen, [writeTo(`${stem}.bmp`, bmp.bytes)]);
    assert.equal(again.out.toString("latin1"), got.document, `${file}: the downloaded bitmap`);
  }
});

test("a BMP of any depth downloads as NAME-screen, apart from the chosen file; other pictures as NAME", async () => {
  for (const [file, stem] of [["tests/fixtures/pictures/bmp-paint24.bmp", "bmp-paint24-screen"],
    ["tests/fixtures/pictures/bmp-pillow8.bmp", "bmp-pillow8-screen"], ["tests/fixtures/logo.png", "logo"]]) {
    const got = await open(join(root, file));
    assert.equal(got.state, "done", file);
    assert.deepEqual([got.xml.name, got.bmp.name], [`${stem}.xml`, `${stem}.bmp`], file);
    // The label says what it gives; the name is the chooser's, and the link's tooltip.
    assert.deepEqual(await page.evaluate(() => ["xml", "bmp"].map((e) => document.getElementById(`download-${e}`))
      .map((a) => [a.textContent, a.title])), [["Document (.xml)", `Download ${stem}.xml`], ["Bitmap (.bmp)", `Download ${stem}.bmp`]], file);
    const bmp = await download("download-bmp");
    assert.equal(bmp.name, `${stem}.bmp`, file);
    assert.notEqual(bmp.name, basename(file), file);
  }
});

function writeTo(name, bytes) {
  const path = join(work, name);
  writeFileSync(path, bytes);
  return path;
}
function pbmFromDocument(documentBytes) {
  return spawnSync(screen2bmp, ["--pbm"], { input: documentBytes, maxBuffer: 1 << 28 }).stdout;
}

test("the colour logo fits the screen with no warning, its ink where the logo is dark", async () => {
  const got = await open(join(root, "tests/fixtures/logo.png"));
  assert.equal(got.state, "done");
  assert.deepEqual(got.messages, []);
  // A few flat colours: automatic takes the threshold, and says so.
  assert.equal(got.caption, "144 x 40, fits a K series screen (144 x 40); read by the converter's PNG decoder; one bit: threshold (auto: few tones)");
  const check = spawnSync("python3", [join(root, "tests/docs/logo_regions.py")], { input: got.document });
  assert.equal(check.status, 0, check.stderr.toString());
  // The bitmap it offers converts to the document it shows.
  const bmp = await download("download-bmp");
  assert.equal(bmp.name, "logo.bmp");
  assert.equal(native(bmp2screen, [writeTo("logo.bmp", bmp.bytes)]).out.toString("latin1"), got.document);
  const xml = await download("download-xml");
  assert.equal(xml.bytes.toString("latin1"), got.document);
  // Inverted, the logo's regions take the other colour.
  const inverted = await setControl("#invert", true);
  assert.notEqual(spawnSync("python3", [join(root, "tests/docs/logo_regions.py")], { input: inverted.document }).status, 0);
  await setControl("#invert", false);
  if (process.env.SCREENSHOT) {
    await setControl("#dither", "floyd-steinberg");
    await page.screenshot({ path: process.env.SCREENSHOT, fullPage: true });
    await setControl("#dither", "none");
  }
});

test("a pale sign shows as img2screen shows it, and a blank screen is warned as img2screen warns it", async () => {
  const img2screen = join(dirname(bmp2screen), "img2screen");
  // Ink 190 on paper 245: every grey lighter than 128. Until the threshold
  // is moved, automatic's cuts between the picture's own paper and ink.
  const sign = join(work, "pale-sign.png"), blank = join(work, "blank.png");
  const made = spawnSync("/usr/bin/python3", ["-c", `from PIL import Image, ImageDraw
im = Image.new("RGB", (288, 80), (245, 245, 245)); ImageDraw.Draw(im).rectangle((40, 20, 119, 59), fill=(190, 190, 190)); im.save("${sign}")
Image.new("RGB", (300, 150), (255, 255, 255)).save("${blank}")`]);
  assert.equal(made.status, 0, made.stderr.toString());
  await open(sign);
  const got = await setControl("#dither", "auto");
  assert.equal(got.caption, "144 x 40, fits a K series screen (144 x 40); read by the converter's PNG decoder; one bit: threshold (auto: few tones)");
  assert.deepEqual(got.messages, []);
  assert.equal(got.document, native(img2screen, [sign]).out.toString("latin1"));
  assert.equal(got.pixels.reduce((a, b) => a + b), 40 * 20);
  const white = await open(blank);
  const said = native(img2screen, [blank]);
  assert.deepEqual(white.messages, ["the screen is all paper: nothing of the picture shows"]);
  assert.equal(said.err, `img2screen: ${blank}: warning: the screen is all paper: nothing of the picture shows\n`);
  assert.equal(white.document, said.out.toString("latin1"));
});

test("each dithering gives a grey patch's light: its white fraction the patch's linear luminance", async () => {
  for (const grey of [64, 128, 192]) {
    const png = join(work, `grey-${grey}.png`);
    const made = spawnSync("/usr/bin/python3", ["-c", `from PIL import Image; Image.new("RGB", (300, 150), (${grey},) * 3).save("${png}")`]);
    assert.equal(made.status, 0, made.stderr.toString());
    await open(png);
    for (const dither of ["floyd-steinberg", "atkinson", "bayer"]) {
      const got = await setControl("#dither", dither);
      // The patch fits as 80 x 40 at x = 32.
      let ink = 0;
      for (let y = 0; y < 40; ++y) for (let x = 32; x < 112; ++x) ink += got.pixels[y * 144 + x];
      const density = ink / 3200;
      const c = grey / 255, darkness = 1 - (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
      // Atkinson passes on only six eighths of the error, by design, and so
      // darkens the dark greys and lightens the light ones.
      const tolerance = dither === "atkinson" ? 0.1 : 0.05;
      assert.ok(Math.abs(density - darkness) < tolerance, `${dither} on grey ${grey}: ${density} ink for ${darkness}`);
      assert.equal(got.pixels.slice(0, 30).reduce((a, b) => a + b), 0, "the white canvas beside it");
    }
    await setControl("#dither", "none");
  }
});

test("an opened document draws what screen2bmp --pbm draws, with its warnings", async () => {
  const screen = native(bmp2screen, [join(root, "examples/screen.bmp")]).out;
  const padded = Buffer.from('<KivrelIPPhoneImageScreen><Image height="9" width="3">927f49012480</Image></KivrelIPPhoneImageScreen>');
  const utf16 = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(screen.toString("latin1"), "utf16le")]);
  for (const [name, bytes] of [["screen.xml", screen], ["padded.xml", padded], ["unicode.xml", utf16]]) {
    const path = writeTo(name, bytes);
    const r = native(screen2bmp, ["--pbm", name], work);
    const got = await open(path);
    assert.equal(got.state, "done", name);
    const pbm = pbmPixels(r.out);
    assert.deepEqual([got.width, got.height], [pbm.width, pbm.height]);
    assert.deepEqual(got.pixels, pbm.pixels, name);
    assert.deepEqual(got.messages, lines(r.err).map((l) => l.replace(/^screen2bmp: /, "")), name);
    assert.equal(got.xml, null);
    const bmp = await download("download-bmp");
    assert.deepEqual(bmp.bytes, native(screen2bmp, [name], work).out, name);
  }
});

test("a corrupt PNG and a refused document each give one message and no document", async () => {
  // A good picture first, so that nothing stale may stay on show.
  await open(join(root, "tests/fixtures/logo.png"));
  const png = readFileSync(join(root, "tests/fixtures/logo.png"));
  const corrupt = writeTo("corrupt.png", Buffer.concat([png.subarray(0, 16), Buffer.alloc(200, 0x55)]));
  let got = await open(corrupt);
  assert.equal(got.state, "failed");
  // The converter reads a PNG itself, and refuses it in img2screen's words.
  const said = native(join(dirname(bmp2screen), "img2screen"), ["corrupt.png"], work);
  assert.equal(said.status, 1);
  assert.deepEqual(got.messages, lines(said.err.toString()).map((l) => l.replace(/^img2screen: /, "")));
  assert.equal(await page.evaluate(() => document.getElementById("progress").hidden), true);
  assert.equal(got.document, "");
  assert.equal(got.bmp, null);
  assert.equal(got.pixels.reduce((a, b) => a + b), 0);
  const refused = writeTo("refused.xml", '<KivrelIPPhoneImageScreen>\n<Image height="9" width="3">92004900248z</Image>\n</KivrelIPPhoneImageScreen>\n');
  got = await open(refused);
  assert.equal(got.state, "failed");
  assert.deepEqual(got.messages, [lines(native(screen2bmp, ["refused.xml"], work).err)[0].replace(/^screen2bmp: /, "")]);
  assert.equal(got.document, "");
  assert.equal(got.xml, null);
  assert.equal(got.bmp, null);
});

test("a one-bit bitmap of the wrong size converts as it is, then refits on request", async () => {
  const got = await open(join(root, "tests/fixtures/glyph-white-first.bmp"));
  assert.ok(got.messages.some((m) => m.startsWith("This image will appear inverted")));
  await page.evaluate(() => { document.body.dataset.state = "test-pending"; });
  await page.click("#refit");
  await page.waitForSelector("body[data-state=done], body[data-state=failed]");
  const fitted = await shown();
  assert.deepEqual([fitted.width, fitted.height, fitted.messages], [144, 40, []]);
});

test("an 8000 x 8000 photo is fitted, and a setting redraws it at once", async () => {
  const jpeg = join(work, "photo.jpg");
  const made = spawnSync("/usr/bin/python3", ["-c", `
from PIL import Image, ImageDraw
im = Image.linear_gradient("L").resize((8000, 8000)).convert("RGB")
d = ImageDraw.Draw(im)
d.ellipse((1500, 1500, 6500, 6500), fill=(20, 40, 90))
im.save("${jpeg}", quality=85)`]);
  assert.equal(made.status, 0, made.stderr.toString());
  // The progress bar shows while it is read and is gone when done: busy while
  // the converter reads it in one call, filling as the browser's strips go in.
  const watchBar = (on) => on.evaluate(() => {
    const bar = document.getElementById("progress");
    window.progressSeen = { shown: false, most: 0 };
    window.progressWatch = new MutationObserver(() => {
      if (!bar.hidden) window.progressSeen.shown = true;
      window.progressSeen.most = Math.max(window.progressSeen.most, bar.value);
    });
    window.progressWatch.observe(bar, { attributes: true });
  });
  const barSeen = (on) => on.evaluate(() => {
    window.progressWatch.disconnect();
    return { ...window.progressSeen, hidden: document.getElementById("progress").hidden };
  });
  await watchBar(page);
  const got = await open(jpeg);
  assert.deepEqual([got.state, got.width, got.height, got.messages], ["done", 144, 40, []]);
  assert.deepEqual(await barSeen(page), { shown: true, most: 0, hidden: true });
  const browserPage = await context.newPage();
  try {
    await browserPage.goto(`${pathToFileURL(pagePath).href}?decoder=browser`);
    await browserPage.waitForSelector("body[data-state=ready]");
    await watchBar(browserPage);
    await browserPage.setInputFiles("#file", jpeg);
    await browserPage.waitForSelector("body[data-state=done], body[data-state=failed]");
    assert.deepEqual(await barSeen(browserPage), { shown: true, most: 1, hidden: true });
  } finally {
    await browserPage.close();
  }
  const fit = await page.evaluate(() => window.bmp2screenTimes.fitMs);
  const redraws = [];
  for (const t of [100, 140, 128]) {
    await setControl("#threshold", String(t));
    redraws.push(await page.evaluate(() => window.bmp2screenTimes.redrawMs));
  }
  console.log(`page: fitting the 8000 x 8000 photo took ${fit.toFixed(0)} ms; a threshold change redrew in ${redraws.map((r) => r.toFixed(1)).join(", ")} ms`);
});

test("a picture read from the browser's decoded frame gives the screen that reading it through a canvas gives", async () => {
  // A photograph-like JPEG and an animated GIF go straight from the frame;
  // a PNG of every alpha, which the browser holds premultiplied, and a JPEG
  // that its EXIF orientation turns a quarter (20 x 60 as shown, with the
  // dark corner top right), whose frame comes turned, through the canvas.
  const made = spawnSync("/usr/bin/python3", ["-c", `
import random
from PIL import Image, ImageDraw, ImageFilter
random.seed(2)
photo = Image.merge("RGB", [Image.linear_gradient("L").rotate(a).resize((800, 600)) for a in (0, 90, 45)])
d = ImageDraw.Draw(photo)
for _ in range(30):
    x, y, r = random.randrange(800), random.randrange(600), random.randrange(10, 150)
    d.ellipse((x - r, y - r, x + r, y + r), fill=tuple(random.randrange(256) for _ in range(3)))
photo = Image.blend(photo.filter(ImageFilter.GaussianBlur(2)), Image.effect_noise((800, 600), 40).convert("RGB"), 0.2)
photo.save("${work}/photo-route.jpg", quality=90)
alpha = Image.new("RGBA", (256, 64))
alpha.putdata([(x, 255 - x, (x * 7) % 256, (x + 4 * y) % 256) for y in range(64) for x in range(256)])
alpha.save("${work}/alpha-route.png")
frames = [Image.new("RGB", (90, 30), c) for c in ((0, 0, 0), (255, 255, 255))]
ImageDraw.Draw(frames[0]).rectangle((30, 10, 59, 19), fill=(255, 255, 255))
frames[0].save("${work}/animated-route.gif", save_all=True, append_images=frames[1:], duration=100, loop=0)
turned = Image.new("RGB", (60, 20), (255, 255, 255))
ImageDraw.Draw(turned).rectangle((0, 0, 9, 4), fill=(0, 0, 0))
exif = turned.getexif()
exif[0x0112] = 6
turned.save("${work}/turned-route.jpg", exif=exif.tobytes(), quality=95)`]);
  assert.equal(made.status, 0, made.stderr.toString());
  const canvasPage = await context.newPage(), framePage = await context.newPage();
  try {
    for (const [on, query] of [[canvasPage, "canvas"], [framePage, "browser"]]) {
      on.on("pageerror", (error) => { throw error; });
      await on.goto(`${pathToFileURL(pagePath).href}?decoder=${query}`);
      await on.waitForSelector("body[data-state=ready]");
    }
    const read = async (on, path, dither) => {
      await on.evaluate(() => { document.body.dataset.state = "test-pending"; });
      await on.setInputFiles("#file", path);
      await on.waitForSelector("body[data-state=done], body[data-state=failed]");
      assert.deepEqual(await on.evaluate(() => [document.body.dataset.state, document.getElementById("messages").textContent]),
        ["done", ""], path);
      await on.evaluate((d) => {
        const select = document.getElementById("dither");
        select.value = d;
        document.body.dataset.state = "test-pending";
        select.dispatchEvent(new Event("change"));
      }, dither);
      await on.waitForSelector("body[data-state=done]");
      return on.evaluate(() => ({ document: document.getElementById("document").textContent,
        decoder: window.bmp2screenTimes.decoder }));
    };
    for (const [name, decoder] of [["photo-route.jpg", "frame"], ["alpha-route.png", "canvas"],
      ["animated-route.gif", "frame"], ["turned-route.jpg", "canvas"]]) {
      // Floyd-Steinberg, which any change of light anywhere moves.
      const fromFrame = await read(framePage, join(work, name), "floyd-steinberg");
      const fromCanvas = await read(canvasPage, join(work, name), "floyd-steinberg");
      assert.deepEqual([fromFrame.decoder, fromCanvas.decoder], [decoder, "canvas"], name);
      assert.equal(fromFrame.document, fromCanvas.document, name);
    }
    // The turned JPEG as shown, by the converter's decoder too: 20 x 60 fits as
    // 13 x 40 from x = 65, its dark corner top right (unturned, 60 x 20 would
    // be 120 x 40 from x = 12, dark top left).
    await read(page, join(work, "turned-route.jpg"), "floyd-steinberg");
    const turned = await shown();
    assert.deepEqual([turned.pixels[144 + 77], turned.pixels[144 + 66], turned.pixels[144 + 20]], [1, 0, 0],
      "the EXIF orientation is not applied");
    await setControl("#dither", "none");
  } finally {
    await canvasPage.close();
    await framePage.close();
  }
});

test("a picture dropped while a large one is still loading is the only one shown", async () => {
  // The browser's strips, which the page reads a few at a time.
  await page.goto(`${pathToFileURL(pagePath).href}?decoder=browser`);
  await page.waitForSelector("body[data-state=ready]");
  // A black 6000 x 6000 photo, then a white 300 x 150 picture with a black
  // square in its middle, dropped while the photo's strips are arriving.
  const large = join(work, "black.png"), small = join(work, "square.png");
  const made = spawnSync("/usr/bin/python3", ["-c", `
from PIL import Image, ImageDraw
Image.new("RGB", (6000, 6000), (0, 0, 0)).save("${large}")
im = Image.new("RGB", (300, 150), (255, 255, 255))
ImageDraw.Draw(im).rectangle((100, 50, 199, 99), fill=(0, 0, 0))
im.save("${small}")`]);
  assert.equal(made.status, 0, made.stderr.toString());
  const alone = await open(small);
  assert.equal(alone.state, "done");
  const strips = () => page.evaluate(() => window.bmp2screenTimes.strips);
  const before = await strips();
  await page.evaluate(() => { document.body.dataset.state = "test-pending"; });
  await page.setInputFiles("#file", large);
  await page.waitForFunction((n) => window.bmp2screenTimes.strips >= n + 2, before);
  const bytes = readFileSync(small).toString("base64");
  await page.evaluate((b64) => {
    const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], "square.png", { type: "image/png" }));
    dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, cancelable: true }));
  }, bytes);
  await page.waitForSelector("body[data-state=done], body[data-state=failed]");
  const dropped = await shown();
  // The photo was still loading: it had more strips to come.
  const atDrop = await strips();
  assert.ok(atDrop - before < 6000 / Math.floor((1 << 22) / 6000), `the photo was read whole (${atDrop - before} strips)`);
  // Long after the photo would have finished, the square alone is on show.
  await page.waitForTimeout(3000);
  const later = await shown();
  for (const got of [dropped, later]) {
    assert.equal(got.state, "done");
    assert.deepEqual(got.pixels, alone.pixels);
    assert.equal(got.document, alone.document);
  }
  assert.equal(await strips(), atDrop, "the photo's strips kept coming after the drop");
  await page.goto(pathToFileURL(pagePath).href);
  await page.waitForSelector("body[data-state=ready]");
  // Read by the converter: chosen, and a moment later the square dropped.
  await page.evaluate(() => { document.body.dataset.state = "test-pending"; });
  await page.setInputFiles("#file", large);
  await page.evaluate((b64) => {
    const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], "square.png", { type: "image/png" }));
    dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, cancelable: true }));
  }, bytes);
  await page.waitForSelector("body[data-state=done], body[data-state=failed]");
  await page.waitForTimeout(1000);
  const read = await shown();
  assert.equal(read.state, "done");
  assert.deepEqual(read.pixels, alone.pixels);
  assert.match(read.caption, /read by the converter's PNG decoder/);
});

// What the eye meets at a phone's width (at 1.5 device pixels a CSS pixel,
// where whole device pixels are not whole CSS pixels) and a desktop's.
const firstViews = [
  { name: "phone", viewport: { width: 360, height: 740 }, deviceScaleFactor: 1.5 },
  { name: "desktop", viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 },
];

// The layout of the page as it is: what shows, what is cut, where the screen is.
function layoutNow() {
  const visible = (e) => {
    const r = e.getBoundingClientRect(), style = getComputedStyle(e);
    return r.width > 1 && r.height > 1 && style.visibility !== "hidden" && style.clipPath === "none";
  };
  const canvas = document.getElementById("screen");
  const box = canvas.getBoundingClientRect();
  const measure = document.createElement("canvas").getContext("2d");
  const clipped = [];
  for (const e of document.querySelectorAll("label, select")) {
    if (!visible(e)) continue;
    if (e.scrollWidth > e.clientWidth) clipped.push(`${e.id || e.htmlFor}: ${e.scrollWidth} > ${e.clientWidth}`);
    if (e.tagName !== "SELECT") continue;
    // A select shows its choice in its box, beside its arrow: every choice must fit there whole.
    const style = getComputedStyle(e);
    measure.font = style.font;
    const room = e.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - 20;
    for (const option of e.options) {
      const needs = measure.measureText(option.textContent).width;
      if (needs > room) clipped.push(`${e.id} "${option.textContent}": ${needs.toFixed(0)} > ${room}`);
    }
  }
  const file = document.getElementById("file");
  return {
    canvas: { top: box.top, bottom: box.bottom, left: box.left, right: box.right },
    view: { width: innerWidth, height: innerHeight, scrollWidth: document.documentElement.scrollWidth,
      scrollHeight: document.documentElement.scrollHeight },
    zoom: [box.width * devicePixelRatio / canvas.width, box.height * devicePixelRatio / canvas.height],
    rendering: getComputedStyle(canvas).imageRendering,
    fileControls: [...document.querySelectorAll("input[type=file], label[for=file], button, [role=button]")]
      .filter((e) => (e.type === "file" || e.htmlFor === "file") && visible(e)).map((e) => e.textContent.trim()),
    fileInput: { reachable: file.tabIndex >= 0 && !file.disabled && getComputedStyle(file).display !== "none",
      labels: [...file.labels].map((l) => l.textContent.trim()) },
    fileName: [...document.querySelectorAll("#file-name")].filter(visible).map((e) => e.textContent)[0] ?? null,
    clipped,
  };
}

for (const { name, viewport, deviceScaleFactor } of firstViews) {
  test(`${name}, ${viewport.width} x ${viewport.height}: the screen in view once a picture is chosen, one file control with the file's name, nothing cut`, async () => {
    const own = await browser.newContext({ viewport, deviceScaleFactor });
    try {
      const view = await own.newPage();
      view.on("pageerror", (error) => { throw error; });
      await view.goto(pathToFileURL(pagePath).href);
      await view.waitForSelector("body[data-state=ready]");
      // Chosen from where a user may be: the top of the page, or scrolled to its foot.
      for (const scrolled of [false, true]) {
        if (scrolled) await view.evaluate(() => scrollTo(0, document.documentElement.scrollHeight));
        await view.setInputFiles("#file", join(root, "tests/fixtures/logo.png"));
        await view.waitForSelector("body[data-state=done]");
        const got = await view.evaluate(layoutNow);
        const where = `${name}${scrolled ? ", scrolled" : ""}`;
        assert.ok(got.canvas.top >= 0 && got.canvas.bottom <= got.view.height && got.canvas.left >= 0 &&
          got.canvas.right <= got.view.width, `${where}: the screen is at ${JSON.stringify(got.canvas)}`);
        assert.ok(got.view.scrollWidth <= viewport.width, `${where}: the page is ${got.view.scrollWidth} wide`);
        if (name === "desktop") assert.ok(got.view.scrollHeight <= viewport.height, `the page is ${got.view.scrollHeight} tall`);
        assert.deepEqual(got.fileControls, ["Choose a picture"], where);
        assert.deepEqual(got.fileInput, { reachable: true, labels: ["Choose a picture"] }, where);
        assert.equal(got.fileName, "logo.png", where);
        assert.deepEqual(got.clipped, [], where);
        // Each phone pixel a square of whole device pixels, drawn as pixels.
        assert.ok(Number.isInteger(got.zoom[0]) && got.zoom[0] >= 2 && got.zoom[0] === got.zoom[1], `${where}: zoom ${got.zoom}`);
        assert.equal(got.rendering, "pixelated");
      }
      // A dithering adds the threshold's note: it all still fits on a desktop.
      await view.selectOption("#dither", "floyd-steinberg");
      await view.waitForFunction(() => document.getElementById("threshold").disabled);
      if (name === "desktop") {
        const tall = await view.evaluate(() => document.documentElement.scrollHeight);
        assert.ok(tall <= viewport.height, `under a dithering the page is ${tall} tall`);
      }
      // The screen stays in view while the settings scroll under it on a phone.
      await view.evaluate(() => document.getElementById("invert").scrollIntoView());
      const low = await view.evaluate(layoutNow);
      assert.ok(low.canvas.top >= 0 && low.canvas.bottom <= low.view.height, `${name}: scrolled to the settings, the screen is at ${JSON.stringify(low.canvas)}`);
    } finally {
      await own.close();
    }
  });
}

// Every control of the settings can be seen and clicked, and no two sections lie on each other.
for (const { name, viewport, deviceScaleFactor } of firstViews) {
  test(`${name}, ${viewport.width} x ${viewport.height}: every setting is its own at its centre, no section over another`, async () => {
    const own = await browser.newContext({ viewport, deviceScaleFactor });
    try {
      const view = await own.newPage();
      view.on("pageerror", (error) => { throw error; });
      await view.goto(pathToFileURL(pagePath).href);
      await view.waitForSelector("body[data-state=ready]");
      await view.setInputFiles("#file", join(root, "tests/fixtures/logo.png"));
      await view.waitForSelector("body[data-state=done]");
      const got = await view.evaluate(() => {
        scrollTo(0, 0);
        const sections = [...document.querySelectorAll("main > section")].filter((s) => !s.hidden)
          .map((s) => { const r = s.getBoundingClientRect(); return { id: s.id || s.className, r: [r.left, r.top, r.right, r.bottom] }; });
        const overlaps = [];
        for (const [i, a] of sections.entries())
          for (const b of sections.slice(i + 1))
            if (a.r[0] < b.r[2] && b.r[0] < a.r[2] && a.r[1] < b.r[3] && b.r[1] < a.r[3]) overlaps.push(`${a.id} over ${b.id}`);
        const controls = [...document.querySelectorAll(".settings :is(select, input, textarea, button)")]
          .filter((c) => c.getClientRects().length > 0);
        const covered = [];
        for (const control of controls) {
          // To the foot of the view: on a phone the screen stays at its top.
          control.scrollIntoView({ block: "end" });
          const r = control.getBoundingClientRect();
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          if (hit !== control) covered.push(`${control.id} under ${hit ? `${hit.tagName}#${hit.id}.${hit.className}` : "nothing"}`);
        }
        return { overlaps, covered, ids: controls.map((c) => c.id) };
      });
      assert.deepEqual(got.overlaps, [], name);
      assert.deepEqual(got.covered, [], name);
      // The fitting's and the text's controls all took part.
      for (const id of ["scale", "halign", "valign", "rotate", "flip", "background", "brightness", "contrast", "levels",
        "dither", "threshold", "invert", "text", "font", "text-align", "text-place", "text-mode", ...(layouts ? ["text-layout"] : [])])
        assert.ok(got.ids.includes(id), `${name}: ${id} is not shown`);
    } finally {
      await own.close();
    }
  });
}

test("until the converter has loaded, every setting is disabled and blank, and no screen is drawn", async () => {
  const own = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const view = await own.newPage();
    view.on("pageerror", (error) => { throw error; });
    // The module is held back until the test lets it go: the page as a slow phone shows it meanwhile.
    await view.addInitScript(() => {
      const held = new Promise((resolve) => { window.releaseModule = resolve; });
      for (const name of ["instantiate", "compile", "instantiateStreaming", "compileStreaming"]) {
        const real = WebAssembly[name];
        if (real) WebAssembly[name] = (...args) => held.then(() => real.apply(WebAssembly, args));
      }
    });
    await view.goto(pathToFileURL(pagePath).href);
    const state = () => view.evaluate(() => ({
      state: document.body.dataset.state,
      shown: [...document.querySelectorAll(".settings :is(select, input, textarea, output)")]
        .filter((c) => c.getClientRects().length > 0 && getComputedStyle(c).visibility !== "hidden").map((c) => c.id || c.htmlFor),
      enabled: [...document.querySelectorAll(".settings :is(select, input, textarea)")].filter((c) => !c.disabled).map((c) => c.id),
      screen: getComputedStyle(document.getElementById("screen")).visibility,
    }));
    await view.waitForTimeout(300);
    const waiting = await state();
    assert.equal(waiting.state, "loading");
    assert.deepEqual(waiting.shown, []);
    assert.deepEqual(waiting.enabled, []);
    assert.equal(waiting.screen, "hidden");
    await view.evaluate(() => window.releaseModule());
    await view.waitForSelector("body[data-state=ready]");
    const ready = await state();
    assert.ok(ready.shown.includes("halign") && ready.shown.includes("background"), JSON.stringify(ready.shown));
    assert.ok(ready.enabled.includes("halign") && ready.enabled.includes("invert"), JSON.stringify(ready.enabled));
    assert.equal(ready.screen, "visible");
    assert.deepEqual(await view.evaluate(() => [document.getElementById("halign").value, document.getElementById("valign").value]),
      ["center", "middle"]);
  } finally {
    await own.close();
  }
});

test("the threshold is disabled under a dithering, and says why", async () => {
  await open(join(root, "tests/fixtures/logo.png"));
  const names = await page.evaluate(() => [...document.getElementById("dither").options].map((o) => o.value));
  const was = await page.evaluate(() => document.getElementById("dither").value);
  for (const dither of names) {
    await setControl("#dither", dither);
    const got = await page.evaluate(() => {
      const threshold = document.getElementById("threshold");
      const notes = threshold.getAttribute("aria-describedby").split(" ").map((id) => document.getElementById(id).textContent.trim());
      return { disabled: threshold.disabled, why: notes.join("") };
    });
    const dithering = !["none", "auto"].includes(dither);
    assert.equal(got.disabled, dithering, dither);
    assert.equal(got.why !== "", dithering, `${dither}: "${got.why}"`);
  }
  await setControl("#dither", was);
});

test("every setting reaches the fitter: the page's screen is the package's for the same pixels and settings", async () => {
  // A dim picture (levels 50 to 170), a gradient across, a dark square in
  // its top left corner and a light bar down its right side, so that every
  // turn, mirror and tone moves the screen.
  const png = join(work, "settings.png"), raw = join(work, "settings.rgba");
  const made = spawnSync("/usr/bin/python3", ["-c", `
from PIL import Image, ImageDraw
im = Image.linear_gradient("L").rotate(90).resize((300, 150)).point(lambda v: 50 + v * 120 // 255).convert("RGB")
d = ImageDraw.Draw(im)
d.rectangle((0, 0, 59, 39), fill=(50, 50, 50))
d.rectangle((270, 0, 299, 149), fill=(170, 170, 170))
im.save("${png}")
open("${raw}", "wb").write(im.convert("RGBA").tobytes())`]);
  assert.equal(made.status, 0, made.stderr.toString());
  const { load } = await import(pathToFileURL(join(packageDir, "index.js")).href);
  const converter = await load();
  const rgba = new Uint8Array(readFileSync(raw));
  const { defaults } = converter.fitChoices;
  const change = (id, value) => page.evaluate(async ([key, v]) => {
    const control = document.getElementById(key);
    if (control.type === "checkbox") control.checked = v; else control.value = String(v);
    document.body.dataset.state = "test-pending";
    control.dispatchEvent(new Event("change"));
  }, [id, value]);
  // Every control at its default, as the page starts.
  await open(png);
  for (const [key, value] of Object.entries(defaults)) {
    if (key === "background") continue;
    await change(key, value);
    await page.waitForSelector("body[data-state=done]");
  }
  const plain = await shown();
  assert.equal(plain.document, converter.fitPicture(rgba, 300, 150, defaults).document);
  const cases = [["scale", "fill"], ["scale", "stretch"], ["rotate", "90"], ["rotate", "180"], ["rotate", "270"],
    ["flip", "horizontal"], ["flip", "vertical"], ["brightness", 40], ["contrast", 60], ["contrast", -60],
    ["levels", "auto"], ["dither", "none"], ["dither", "atkinson"], ["dither", "bayer"], ["invert", true]];
  for (const [key, value] of cases) {
    await change(key, value);
    await page.waitForSelector("body[data-state=done], body[data-state=failed]");
    const got = await shown();
    const fitted = converter.fitPicture(rgba, 300, 150, { ...defaults, [key]: value });
    assert.equal(got.document, fitted.document, `${key} ${value}: the page's screen is not the package's`);
    assert.notEqual(got.document, plain.document, `${key} ${value} changed nothing`);
    assert.ok(got.caption.endsWith(`; one bit: ${fitted.oneBit}`), `${key} ${value}: ${got.caption}`);
    await change(key, defaults[key]);
    await page.waitForSelector("body[data-state=done]");
  }
  assert.equal((await shown()).document, plain.document);
});

test("a change event alone redraws, as assistive and automation tools send it", async () => {
  const before = await open(join(root, "tests/fixtures/logo.png"));
  for (const [selector, value] of [["#invert", true], ["#dither", "bayer"], ["#scale", "stretch"]]) {
    const back = await page.evaluate((s) => { const c = document.querySelector(s); return c.type === "checkbox" ? c.checked : c.value; }, selector);
    const changed = await page.evaluate(([s, v]) => {
      const control = document.querySelector(s);
      if (control.type === "checkbox") control.checked = v; else control.value = v;
      document.body.dataset.state = "test-pending";
      control.dispatchEvent(new Event("change", { bubbles: true }));
      // Given five seconds, which a redraw takes a hundredth of.
      const until = performance.now() + 5000;
      return new Promise((done) => {
        const poll = () => {
          if (document.body.dataset.state !== "test-pending") done(document.body.dataset.state);
          else if (performance.now() > until) done("not redrawn");
          else requestAnimationFrame(poll);
        };
        poll();
      });
    }, [selector, value]);
    assert.equal(changed, "done", selector);
    assert.notDeepEqual((await shown()).pixels, before.pixels, `${selector}: the screen did not change`);
    await setControl(selector, back);
  }
  assert.deepEqual((await shown()).pixels, before.pixels);
});

test("the page works 360 pixels wide, in the dark scheme, from the keyboard", async () => {
  await page.setViewportSize({ width: 360, height: 800 });
  await page.emulateMedia({ colorScheme: "dark" });
  const got = await open(join(root, "examples/screen.bmp"));
  assert.equal(got.state, "done");
  const layout = await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const controls = [...document.querySelectorAll("input, select, button, a[href]")];
    return {
      scroll: document.documentElement.scrollWidth,
      canvasRight: canvas.getBoundingClientRect().right,
      background: getComputedStyle(canvas).backgroundColor,
      unlabelled: controls.filter((c) => !(c.labels?.length || c.textContent.trim() || c.getAttribute("aria-label"))).map((c) => c.id),
      fileShown: getComputedStyle(document.getElementById("file")).display !== "none",
    };
  });
  assert.ok(layout.scroll <= 360, `the page is ${layout.scroll} pixels wide`);
  assert.ok(layout.canvasRight <= 360);
  assert.equal(layout.background, "rgb(255, 255, 255)");
  assert.deepEqual(layout.unlabelled, []);
  assert.ok(layout.fileShown);
  assert.equal(got.other, 0);
  // Tab reaches every control, in order, starting with the file input.
  const reached = [];
  await page.evaluate(() => document.activeElement?.blur());
  for (let i = 0; i < 34; ++i) {  // the controls, the screen (for touch-ups) and the text's, and round again
    await page.keyboard.press("Tab");
    reached.push(await page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName));
  }
  for (const id of ["file", "scale", "halign", "valign", "rotate", "flip", "background", "brightness", "contrast", "levels",
    "dither", "threshold", "invert", "download-xml", "download-bmp", "copy", "screen", "text", "font", "text-align"])
    assert.ok(reached.includes(id), `Tab does not reach #${id}: ${reached}`);
  await page.setViewportSize({ width: 1000, height: 900 });
  await page.emulateMedia({ colorScheme: "light" });
});

test("from a static server too", async () => {
  const server = spawn("python3", ["-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", dirname(pagePath)], { stdio: ["ignore", "pipe", "pipe"] });
  try {
    const port = await new Promise((resolvePort, reject) => {
      server.stdout.on("data", (d) => { const m = String(d).match(/port (\d+)/); if (m) resolvePort(m[1]); });
      server.on("exit", reject);
    });
    const served = await context.newPage();
    await served.goto(`http://127.0.0.1:${port}/index.html`);
    await served.waitForSelector("body[data-state=ready]");
    await served.setInputFiles("#file", join(root, "examples/diagonal.bmp"));
    await served.waitForSelector("body[data-state=done]");
    const doc = await served.evaluate(() => document.getElementById("document").textContent);
    assert.equal(doc, native(bmp2screen, [join(root, "examples/diagonal.bmp")]).out.toString("latin1"));
    await served.close();
    const fromServer = requests.filter((u) => u.startsWith("http:"));
    assert.deepEqual(fromServer, [`http://127.0.0.1:${port}/index.html`], "the served page fetched more than itself");
    requests.splice(0, requests.length, ...requests.filter((u) => !u.startsWith("http:")));
  } finally {
    server.kill();
  }
});

test("no request leaves file:, data: or blob:", () => {
  assert.ok(requests.length > 0, "the browser's request log is empty");
  assert.deepEqual(requests.filter((u) => !/^(file|data|blob):/.test(u)), []);
});

test("typing draws the text: alone with no picture, the package's screen and document, and over a picture", async () => {
  const { load } = await import(pathToFileURL(join(packageDir, "index.js")).href);
  const converter = await load();
  await page.reload();
  await page.waitForSelector("body[data-state=ready]");
  assert.deepEqual(await page.evaluate(() => [...document.getElementById("font").options].map((o) => o.value)),
    converter.textChoices.font);
  await page.selectOption("#font", "spleen-8x16");
  // Ink over the picture, whatever mode the converter takes by default.
  await page.selectOption("#text-mode", "ink");
  await page.evaluate(() => { document.body.dataset.state = "test-pending"; });
  await page.type("#text", "Help desk");
  await page.waitForSelector("body[data-state=done]");
  const settings = { text: "Help desk", font: "spleen-8x16", "text-align": "center", "text-place": "middle", "text-mode": "ink" };
  const expected = converter.textScreen(settings);
  const alone = await shown();
  assert.deepEqual(alone.pixels, [...expected.ink]);
  assert.equal((await download("download-xml")).bytes.toString("latin1"), expected.document);
  // Over a picture: the picture's ink and the text's together.
  const over = await open(join(root, "tests/fixtures/logo.png"));
  const plain = await setControl("#text", "");
  assert.notDeepEqual(plain.pixels, over.pixels);
  assert.deepEqual(over.pixels, plain.pixels.map((v, i) => v | expected.ink[i]));
});

test("the text's layout: the converter's choices, unused with no picture, and the package's screen for each", {
  skip: layouts ? false : "NOT RUN: this converter has no text-layout setting",
}, async () => {
  const converter = await loadPackage();
  const note = () => page.evaluate(() => {
    const control = document.getElementById("text-layout");
    const why = control.getAttribute("aria-describedby").split(" ").map((id) => document.getElementById(id).textContent).join("");
    return { disabled: control.disabled, why, value: control.value, labels: [...control.labels].map((l) => l.textContent) };
  });
  await page.reload();
  await page.waitForSelector("body[data-state=ready]");
  const options = await page.evaluate(() => [...document.getElementById("text-layout").options].map((o) => [o.value, o.textContent]));
  assert.deepEqual(options.map(([value]) => value), layouts);
  for (const [value, words] of options) assert.notEqual(words, value, `the page has no words for text-layout ${value}`);
  // With no picture the text alone is the screen: the layout has nothing to place it beside.
  await setControl("#text", "Dial 4410");
  assert.deepEqual(await note(), { disabled: true, why: "Not used: with no picture the text alone is the screen.",
    value: converter.textChoices.defaults["text-layout"], labels: ["Layout"] });
  const png = join(work, "layout.png"), raw = join(work, "layout.rgba");
  const made = spawnSync("/usr/bin/python3", ["-c", `
from PIL import Image, ImageDraw
im = Image.new("RGB", (120, 60), (255, 255, 255))
ImageDraw.Draw(im).ellipse((10, 5, 110, 55), fill=(20, 20, 20))
im.save("${png}")
open("${raw}", "wb").write(im.convert("RGBA").tobytes())`]);
  assert.equal(made.status, 0, made.stderr.toString());
  const rgba = new Uint8Array(readFileSync(raw));
  await open(png);
  assert.equal((await note()).disabled, false);
  const text = await page.evaluate((keys) => Object.fromEntries(keys.map((k) => [k, document.getElementById(k).value])),
    Object.keys(converter.textChoices.defaults));
  const documents = new Set();
  for (const layout of layouts) {
    const got = await setControl("#text-layout", layout);
    const expected = converter.fitPicture(rgba, 120, 60, { ...text, "text-layout": layout });
    assert.equal(got.document, expected.document, `text-layout ${layout}: the page's screen is not the package's`);
    assert.deepEqual(got.messages, expected.warnings, layout);
    documents.add(got.document);
  }
  assert.equal(documents.size, layouts.length, "two layouts drew the same screen");
  await setControl("#text-layout", converter.textChoices.defaults["text-layout"]);
  await setControl("#text", "");
});

test("touch-ups: a click or a key sets or clears a pixel, in the screen and the document, survive a setting, undo and clear", async () => {
  const plain = await open(join(root, "tests/fixtures/logo.png"));
  const at = (x, y) => y * plain.width + x;
  const box = await page.locator("#screen").boundingBox();
  const click = async (x, y) => {
    await page.mouse.click(box.x + (x + 0.5) * (box.width / plain.width), box.y + (y + 0.5) * (box.height / plain.height));
    return shown();
  };
  const clicked = await click(10, 5);
  assert.equal(clicked.pixels[at(10, 5)], 1 - plain.pixels[at(10, 5)]);
  assert.equal(clicked.pixels.filter((v, i) => v !== plain.pixels[i]).length, 1);
  // The document and the bitmap hold it.
  const xml = (await download("download-xml")).bytes;
  assert.equal(xml.toString("latin1"), clicked.document);
  assert.notEqual(clicked.document, plain.document);
  const bmp = writeTo("touched.bmp", (await download("download-bmp")).bytes);
  assert.equal(native(bmp2screen, [bmp]).out.toString("latin1"), clicked.document);
  // A setting redraws under the touch-up.
  const inverted = await setControl("#invert", true);
  assert.equal(inverted.pixels[at(10, 5)], clicked.pixels[at(10, 5)]);
  await setControl("#invert", false);
  // From the keyboard: three to the right of the corner, then Space.
  await page.focus("#screen");
  for (const key of ["ArrowRight", "ArrowRight", "ArrowRight", " "]) await page.keyboard.press(key);
  const keyed = await shown();
  assert.equal(keyed.pixels[at(3, 0)], 1 - plain.pixels[at(3, 0)]);
  assert.equal(keyed.pixels[at(10, 5)], clicked.pixels[at(10, 5)]);
  await page.click("#undo");
  assert.deepEqual((await shown()).pixels, clicked.pixels);
  await page.click("#clear-edits");
  const cleared = await shown();
  assert.deepEqual(cleared.pixels, plain.pixels);
  assert.equal(cleared.document, plain.document);
});
