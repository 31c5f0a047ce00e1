// The page on a phone and at every width, in Debian's headless Chromium:
// drawing by finger (touch sent through the DevTools protocol), pen and
// mouse; the pinned screen's height and the controls it must never hide;
// labels and names that fit; the keyboard's cursor; the controls that say
// why they do nothing; the desk's view; and axe-core's report.
//   PAGE (default build-wasm/web/index.html), CHROMIUM (default /usr/bin/chromium).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const pagePath = resolve(process.env.PAGE ?? join(root, "build-wasm/web/index.html"));
const work = mkdtempSync(join(tmpdir(), "bmp2screen-phone-"));
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const logo = join(root, "tests/fixtures/logo.png");
// The text's place beside a picture, once the converter has the setting: its choices.
const packageDir = resolve(process.env.BMP2SCREEN_NPM ?? join(dirname(pagePath), "../npm"));
const layouts = (await (await import(pathToFileURL(join(packageDir, "index.js")).href)).load()).textChoices?.["text-layout"];

let browser;
before(async () => {
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
  });
});
after(async () => {
  await browser?.close();
});

// Pictures made by Pillow: white, a checkerboard of the screen's size, a
// square photograph-like gradient, a wide one.
function picture(name, code) {
  const path = join(work, name);
  const made = spawnSync("/usr/bin/python3", ["-c", `from PIL import Image, ImageDraw\n${code.replaceAll("OUT", JSON.stringify(path))}`]);
  assert.equal(made.status, 0, made.stderr.toString());
  return path;
}
const white = () => picture("white.png", `Image.new("RGB", (144, 40), (255, 255, 255)).save(OUT)`);
const checkerboard = () => picture("checks.png", `
im = Image.new("L", (144, 40))
im.putdata([255 * ((x + y) % 2) for y in range(40) for x in range(144)])
im.convert("RGB").save(OUT)`);
const squarePhoto = () => picture("square.jpg", `
im = Image.merge("RGB", [Image.linear_gradient("L").rotate(a).resize((400, 400)) for a in (0, 90, 45)])
ImageDraw.Draw(im).ellipse((80, 80, 320, 320), fill=(60, 90, 140))
im.save(OUT, quality=90)`);

// A page of its own: a phone's (touch, 2 device pixels a CSS pixel) or a desktop's.
async function openPage(viewport, { touch = false, scale = touch ? 2 : 1 } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: scale, hasTouch: touch, isMobile: touch });
  const page = await context.newPage();
  page.on("pageerror", (error) => { throw error; });
  await page.goto(pathToFileURL(pagePath).href);
  await page.waitForSelector("body[data-state=ready]");
  return { context, page };
}

async function choose(page, file) {
  await page.evaluate(() => { document.body.dataset.state = "test-pending"; });
  await page.setInputFiles("#file", file);
  await page.waitForSelector("body[data-state=done], body[data-state=failed]");
  // The placement's check follows the redraw once the settings rest.
  await page.waitForTimeout(300);
}

// The screen's pixels (1 ink) and where each phone pixel is on the page.
function screenNow() {
  const canvas = document.getElementById("screen");
  const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  const ink = [];
  for (let i = 0; i < data.length; i += 4) ink.push(data[i] === 0 ? 1 : 0);
  const r = canvas.getBoundingClientRect();
  return { ink, width: canvas.width, height: canvas.height, left: r.left, top: r.top,
    cell: [r.width / canvas.width, r.height / canvas.height], document: document.getElementById("document").textContent,
    scrollY, viewportTop: visualViewport.offsetTop, scale: visualViewport.scale };
}
const centreOf = (s, x, y) => [s.left + (x + 0.5) * s.cell[0], s.top + (y + 0.5) * s.cell[1]];
const changed = (a, b) => a.ink.flatMap((v, i) => (v !== b.ink[i] ? [[i % a.width, Math.floor(i / a.width)]] : []));

// Whether the pixels form one 8-connected run from `from` to `to`.
function connected(pixels, from, to) {
  const key = ([x, y]) => `${x},${y}`;
  const left = new Set(pixels.map(key));
  if (!left.has(key(from)) || !left.has(key(to))) return false;
  const queue = [from];
  left.delete(key(from));
  while (queue.length) {
    const [x, y] = queue.pop();
    for (let dx = -1; dx <= 1; ++dx)
      for (let dy = -1; dy <= 1; ++dy)
        if (left.delete(key([x + dx, y + dy]))) queue.push([x + dx, y + dy]);
  }
  return left.size === 0;
}

test("a finger draws a continuous line and the page does not scroll; two fingers scroll and zoom it and draw nothing", async () => {
  const { context, page } = await openPage({ width: 360, height: 640 }, { touch: true });
  try {
    await choose(page, white());
    // Scrolled a little, so that a scroll either way would show.
    await page.evaluate(() => scrollTo(0, 60));
    const cdp = await context.newCDPSession(page);
    const touches = (type, points) => cdp.send("Input.dispatchTouchEvent",
      { type, touchPoints: points.map(([x, y], id) => ({ x, y, id, radiusX: 10, radiusY: 10, force: 1 })) });
    const plain = await page.evaluate(screenNow);
    // Down and across the screen in 12 moves, far apart: from (10, 3) to (130, 36).
    const [x0, y0] = centreOf(plain, 10, 3), [x1, y1] = centreOf(plain, 130, 36);
    await touches("touchStart", [[x0, y0]]);
    for (let i = 1; i <= 12; ++i) await touches("touchMove", [[x0 + ((x1 - x0) * i) / 12, y0 + ((y1 - y0) * i) / 12]]);
    await touches("touchEnd", []);
    // A sideways swipe the page lets the browser have goes back in its history.
    assert.equal(page.url(), pathToFileURL(pagePath).href, "the finger's stroke left the page");
    const drawn = await page.evaluate(screenNow);
    assert.deepEqual([drawn.scrollY, drawn.viewportTop, drawn.scale], [plain.scrollY, plain.viewportTop, plain.scale], "the page moved under the finger");
    const line = changed(plain, drawn);
    assert.ok(connected(line, [10, 3], [130, 36]), `the line has gaps: ${line.length} pixels`);
    // A line, no more: 121 columns, one pixel to each (or two at a step).
    assert.ok(line.length >= 121 && line.length <= 121 + 12, `${line.length} pixels`);
    assert.ok(line.every(([x, y]) => drawn.ink[y * 144 + x] === 1));
    assert.notEqual(drawn.document, plain.document, "the document does not hold the stroke");

    // Two fingers on the screen, moved up together: the page scrolls, and no pixel changes.
    const [a, b] = [centreOf(plain, 40, 20), centreOf(plain, 100, 20)];
    await touches("touchStart", [a]);
    await touches("touchStart", [a, b]);
    for (let i = 1; i <= 10; ++i) await touches("touchMove", [[a[0], a[1] - 12 * i], [b[0], b[1] - 12 * i]]);
    await touches("touchEnd", []);
    await page.waitForTimeout(300);
    const panned = await page.evaluate(screenNow);
    assert.ok(panned.scrollY > drawn.scrollY || panned.viewportTop > drawn.viewportTop,
      `two fingers did not scroll the page (${drawn.scrollY} then ${panned.scrollY})`);
    assert.deepEqual(changed(drawn, panned), [], "two fingers drew");
    assert.equal(panned.document, drawn.document);
    // Two fingers spread apart on the screen zoom the page, and draw nothing either.
    const [mx, my] = await page.evaluate(() => { const r = document.getElementById("screen").getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; });
    await touches("touchStart", [[mx - 20, my]]);
    await touches("touchStart", [[mx - 20, my], [mx + 20, my]]);
    for (let i = 1; i <= 10; ++i) await touches("touchMove", [[mx - 20 - 8 * i, my], [mx + 20 + 8 * i, my]]);
    await touches("touchEnd", []);
    await page.waitForTimeout(300);
    const pinched = await page.evaluate(screenNow);
    assert.ok(pinched.scale > 1.2, `a pinch did not zoom the page (${pinched.scale})`);
    assert.deepEqual(changed(drawn, pinched), [], "a pinch drew");
  } finally {
    await context.close();
  }
});

test("a mouse stroke of 4 moves inks every pixel on its line, sets or clears by its first pixel, and undoes whole", async () => {
  const { context, page } = await openPage({ width: 1280, height: 800 });
  try {
    await choose(page, white());
    const plain = await page.evaluate(screenNow);
    const stroke = async (from, to, moves = 4) => {
      const [x0, y0] = centreOf(plain, ...from), [x1, y1] = centreOf(plain, ...to);
      await page.mouse.move(x0, y0);
      await page.mouse.down();
      for (let i = 1; i <= moves; ++i) await page.mouse.move(x0 + ((x1 - x0) * i) / moves, y0 + ((y1 - y0) * i) / moves);
      await page.mouse.up();
      return page.evaluate(screenNow);
    };
    // 31 pixels across, and 20 down and across.
    const across = await stroke([10, 20], [40, 20]);
    assert.deepEqual(changed(plain, across), Array.from({ length: 31 }, (_, i) => [10 + i, 20]));
    const diagonal = await stroke([60, 5], [79, 24]);
    assert.deepEqual(changed(across, diagonal).sort((p, q) => p[0] - q[0]), Array.from({ length: 20 }, (_, i) => [60 + i, 5 + i]));
    // Begun on ink, a stroke clears: down through the line, from its pixel (25, 20).
    const clearing = await stroke([25, 20], [25, 30]);
    assert.deepEqual(changed(diagonal, clearing), [[25, 20]]);
    // A tap toggles, either way.
    const tapped = await stroke([100, 30], [100, 30], 1);
    assert.deepEqual(changed(clearing, tapped), [[100, 30]]);
    assert.deepEqual(changed(clearing, await stroke([100, 30], [100, 30], 1)), []);
    // Undo takes back a stroke at a time, each whole.
    const undone = [];
    for (let i = 0; i < 5; ++i) {
      await page.click("#undo");
      undone.push(await page.evaluate(screenNow));
    }
    assert.deepEqual(undone.map((s) => s.ink), [tapped, clearing, diagonal, across, plain].map((s) => s.ink));
    assert.equal(undone[4].document, plain.document);
    assert.equal(await page.evaluate(() => document.getElementById("undo").disabled), true);
  } finally {
    await context.close();
  }
});

// The pinned screen's share of the view, and whether it is pinned at all.
function pinnedNow() {
  const panel = document.getElementById("output");
  return { height: panel.getBoundingClientRect().height, sticky: getComputedStyle(panel).position === "sticky", view: innerHeight };
}

test("the pinned screen takes at most 40 % of a phone's view, and scrolls with the page where the view is short", async () => {
  for (const height of [740, 640, 380]) {
    const { context, page } = await openPage({ width: 360, height }, { touch: true });
    try {
      for (const file of [null, logo, squarePhoto()]) {
        if (file) await choose(page, file);
        const got = await page.evaluate(pinnedNow);
        const what = `360 x ${height}, ${file ?? "no picture"}`;
        if (height >= 640) {
          assert.ok(got.sticky, `${what}: not pinned`);
          assert.ok(got.height <= 0.4 * height, `${what}: the pinned screen is ${got.height} of ${height}`);
        } else {
          assert.ok(!got.sticky, `${what}: pinned, ${got.height} of ${height}`);
        }
      }
    } finally {
      await context.close();
    }
  }
});

// Whether the focused control (or the label that shows for it) is in the
// view and is what the browser finds at its centre: not under the pinned screen.
function focusedInView() {
  const control = document.activeElement;
  const shown = control.classList.contains("out-of-sight") ? control.labels[0] : control;
  const r = shown.getBoundingClientRect();
  const [x, y] = [r.left + r.width / 2, r.top + Math.min(r.height, innerHeight) / 2];
  const hit = document.elementFromPoint(x, y);
  const own = hit === shown || shown.contains(hit) || [...(control.labels ?? [])].includes(hit);
  const name = control.id || control.name || control.tagName;
  if (r.top < -1 || r.top + Math.min(r.height, innerHeight / 2) > innerHeight + 1) return `${name} is out of the view at ${r.top.toFixed(0)}`;
  return own ? null : `${name} is under ${hit ? `${hit.tagName}#${hit.id}.${hit.className}` : "nothing"}`;
}
const nextFrames = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

const views = [[360, 740], [360, 640], [360, 380], [1024, 768], [1280, 800]];

test("every control, reached by Tab, is in view and not under the pinned screen", async () => {
  for (const [width, height] of views) {
    const { context, page } = await openPage({ width, height }, { touch: width < 800 });
    try {
      await choose(page, logo);
      await page.fill("#text", "Dial 4410");
      await page.waitForSelector("body[data-state=done]");
      await page.evaluate(() => { document.activeElement.blur(); scrollTo(0, 0); });
      const seen = new Set(), hidden = [];
      for (let i = 0; i < 40; ++i) {
        await page.keyboard.press("Tab");
        await nextFrames(page);
        const id = await page.evaluate(() => (document.activeElement === document.body ? "" : document.activeElement.id || document.activeElement.name));
        if (id === "" || seen.has(id)) continue;
        seen.add(id);
        const wrong = await page.evaluate(focusedInView);
        if (wrong) hidden.push(wrong);
      }
      assert.deepEqual(hidden, [], `${width} x ${height}`);
      for (const id of ["file", "view", "screen", "download-xml", "download-bmp", "copy", "scale", "halign", "rotate", "flip",
        "background", "brightness", "contrast", "levels", "dither", "threshold", "invert", "text", "font", "text-align",
        "text-place", "text-mode", ...(layouts ? ["text-layout"] : []), "document"])
        assert.ok(seen.has(id), `${width} x ${height}: Tab never reached ${id}: ${[...seen]}`);
    } finally {
      await context.close();
    }
  }
});

test("the Lines box, tapped at 360 x 640, stays in view and clear of the screen as it is typed in and the keyboard opens", async () => {
  const { context, page } = await openPage({ width: 360, height: 640 }, { touch: true });
  try {
    await choose(page, logo);
    await page.evaluate(() => document.getElementById("text").scrollIntoView({ block: "end" }));
    await page.tap("#text");
    await page.keyboard.type("Dial 4410\nHelp desk");
    await nextFrames(page);
    assert.equal(await page.evaluate(focusedInView), null, "typing");
    // The keyboard takes the lower part of the view.
    await page.setViewportSize({ width: 360, height: 380 });
    await nextFrames(page);
    assert.equal(await page.evaluate(() => document.activeElement.id), "text");
    assert.equal(await page.evaluate(focusedInView), null, "with the keyboard open");
  } finally {
    await context.close();
  }
});

// Text wider than its box, controls over each other, labels on more than
// one line: none. The chosen file's name alone may be cut, with an
// ellipsis, and is then whole in its tooltip.
function overflowNow() {
  const visible = (e) => { const r = e.getBoundingClientRect(); return r.width > 1 && r.height > 1 && getComputedStyle(e).visibility !== "hidden"; };
  const out = [];
  for (const e of document.querySelectorAll("body *")) {
    if (!visible(e) || e.closest(".out-of-sight, svg, #document") || getComputedStyle(e).display === "inline") continue;
    if (e.scrollWidth <= e.clientWidth + 1) continue;
    const style = getComputedStyle(e);
    if (e.id === "file-name" && style.textOverflow === "ellipsis" && e.title === e.textContent) continue;
    if (["INPUT", "SELECT", "TEXTAREA", "CANVAS", "PROGRESS"].includes(e.tagName)) continue;
    out.push(`${e.tagName}#${e.id}.${e.className}: ${e.scrollWidth} > ${e.clientWidth}`);
  }
  const wide = document.documentElement.scrollWidth;
  if (wide > innerWidth) out.push(`the page is ${wide} wide`);
  const controls = [...document.querySelectorAll("label.file, #file-name, a[href], button, select, textarea, input:not(.out-of-sight), .view label, #frame")]
    .filter(visible);
  for (const [i, a] of controls.entries())
    for (const b of controls.slice(i + 1)) {
      if (a.contains(b) || b.contains(a)) continue;
      const p = a.getBoundingClientRect(), q = b.getBoundingClientRect();
      if (p.left < q.right - 0.5 && q.left < p.right - 0.5 && p.top < q.bottom - 0.5 && q.top < p.bottom - 0.5)
        out.push(`${a.id || a.textContent.trim()} over ${b.id || b.textContent.trim()}`);
    }
  // Each button's words on one line, and the touch-ups' hint.
  for (const e of document.querySelectorAll(".actions > *, .tools > button, label.file, #file-name, #touch-hint")) {
    if (!visible(e)) continue;
    const range = document.createRange();
    range.selectNodeContents(e);
    const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
    if (lines.size > 1) out.push(`${e.id || e.className}: ${lines.size} lines`);
  }
  return out;
}

const longNames = ["IMG_20241217_153012_HDR.jpg", "PXL_20241217_153012345.NIGHT.PORTRAIT-01.COVER.jpg",
  "Screenshot-2024-12-17-at-15-30-12-from-the-front-desk-phone-in-the-hall.png",
  "DSC-RX100M7-2024-12-17-15-30-12-0001-edited-cropped-final-final-2.jpeg", "x".repeat(240) + ".png"];

test("no text overflows its box and no two controls overlap, at 360, 1024 and 1280 pixels, with long camera names", async () => {
  const bytes = readFileSync(logo);
  for (const [width, height] of [[360, 740], [1024, 768], [1280, 800]]) {
    const { context, page } = await openPage({ width, height }, { touch: width < 800 });
    try {
      assert.deepEqual(await page.evaluate(overflowNow), [], `${width}, no picture`);
      for (const name of longNames) {
        await page.evaluate(() => { document.body.dataset.state = "test-pending"; });
        await page.setInputFiles("#file", { name, mimeType: "image/png", buffer: bytes });
        await page.waitForSelector("body[data-state=done]");
        const got = await page.evaluate(overflowNow);
        assert.deepEqual(got, [], `${width}, ${name}`);
        // The name once, whole in its tooltip; the downloads say what they give.
        const shown = await page.evaluate(() => ({
          name: document.getElementById("file-name").title,
          labels: [...document.querySelectorAll(".actions > *")].map((e) => e.textContent.trim()),
          elsewhere: document.querySelector("main").innerText.split(document.getElementById("file-name").title).length - 1,
        }));
        assert.deepEqual(shown, { name, labels: ["Document (.xml)", "Bitmap (.bmp)", "Copy"], elsewhere: 1 },
          `${width}, ${name}`);
      }
    } finally {
      await context.close();
    }
  }
});

test("the chosen file's name is shown as the converter's messages show it: a bidirectional override cannot turn it round", async () => {
  const { context, page } = await openPage({ width: 1280, height: 800 }, { scale: 1 });
  try {
    const name = "invoice\u202Egnp.exe.png";
    await page.setInputFiles("#file", { name, mimeType: "image/png", buffer: readFileSync(logo) });
    await page.waitForSelector("body[data-state=done]");
    const got = await page.evaluate(() => ({
      shown: document.getElementById("file-name").textContent, tooltip: document.getElementById("file-name").title,
      downloads: ["xml", "bmp"].map((e) => document.getElementById(`download-${e}`).download),
    }));
    assert.deepEqual(got, { shown: "invoice\\u202Egnp.exe.png", tooltip: "invoice\\u202Egnp.exe.png",
      downloads: ["invoice\\u202Egnp.exe.xml", "invoice\\u202Egnp.exe.bmp"] });
    // A file that is no picture: the page's own message shows it so too.
    await page.evaluate(() => { document.body.dataset.state = "test-pending"; });
    await page.setInputFiles("#file", { name: "x\u2067y.png", mimeType: "image/png", buffer: Buffer.alloc(40, 0x55) });
    await page.waitForSelector("body[data-state=failed]");
    const message = await page.textContent("#messages");
    assert.ok(message.startsWith("x\\u2067y.png is not a picture"), message);
  } finally {
    await context.close();
  }
});

// The screen's pixels on the page, as grey levels, read back by Pillow from
// a screenshot of `clip`.
async function greys(page, clip) {
  const png = await page.screenshot({ clip });
  const r = spawnSync("/usr/bin/python3", ["-c", `
import io, sys
from PIL import Image
im = Image.open(io.BytesIO(sys.stdin.buffer.read())).convert("L")
print(im.width, im.height, *im.getdata())`], { input: png, maxBuffer: 1 << 26 });
  assert.equal(r.status, 0, r.stderr.toString());
  const [w, h, ...values] = r.stdout.toString().trim().split(" ").map(Number);
  return { w, h, values };
}

test("the keyboard's cursor shows over ink and over paper while the screen has the focus", async () => {
  const { context, page } = await openPage({ width: 1280, height: 800 });
  try {
    await choose(page, logo);
    const plain = await page.evaluate(screenNow);
    // A pixel of ink and one of paper, each amid its own kind.
    const amid = (value) => {
      for (let y = 2; y < 38; ++y)
        for (let x = 2; x < 142; ++x) {
          let all = true;
          for (let dy = -2; dy <= 2 && all; ++dy) for (let dx = -2; dx <= 2 && all; ++dx) all = plain.ink[(y + dy) * 144 + x + dx] === value;
          if (all) return [x, y];
        }
      return null;
    };
    // Tab onto the screen, so that it has the keyboard's focus.
    for (let i = 0; i < 30 && (await page.evaluate(() => document.activeElement.id)) !== "screen"; ++i) await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "screen");
    let at = [0, 0];
    for (const value of [1, 0]) {
      const target = amid(value);
      assert.ok(target, `no pixel amid ${value ? "ink" : "paper"}`);
      for (; at[0] !== target[0]; at[0] += Math.sign(target[0] - at[0])) await page.keyboard.press(target[0] > at[0] ? "ArrowRight" : "ArrowLeft");
      for (; at[1] !== target[1]; at[1] += Math.sign(target[1] - at[1])) await page.keyboard.press(target[1] > at[1] ? "ArrowDown" : "ArrowUp");
      const [cx, cy] = centreOf(plain, ...target);
      const clip = { x: cx - 2 * plain.cell[0], y: cy - 2 * plain.cell[1], width: 4 * plain.cell[0], height: 4 * plain.cell[1] };
      const focused = await greys(page, clip);
      const label = await page.getAttribute("#screen", "aria-label");
      assert.equal(label, `The phone's screen; the pixel at ${target[0]}, ${target[1]} is ${value ? "ink" : "paper"}`);
      // Without the cursor, all one kind; with it, the other kind shows round the pixel.
      const other = focused.values.filter((v) => (value ? v > 200 : v < 55)).length;
      assert.ok(other >= 4 * plain.cell[0], `over ${value ? "ink" : "paper"} the cursor shows ${other} pixels of the other kind`);
      await page.evaluate(() => document.getElementById("screen").blur());
      const unfocused = await greys(page, clip);
      assert.equal(unfocused.values.filter((v) => (value ? v > 200 : v < 55)).length, 0, "the cursor stays without the focus");
      await page.focus("#screen");
      await page.keyboard.press("Shift");
    }
  } finally {
    await context.close();
  }
});

test("the threshold is disabled, saying why, whenever automatic dithers; a placement that cannot move the picture says so", async () => {
  const { context, page } = await openPage({ width: 1280, height: 800 });
  try {
    const state = () => page.evaluate(() => Object.fromEntries(["threshold", "halign", "valign"].map((id) => {
      const control = document.getElementById(id);
      const why = control.getAttribute("aria-describedby").split(" ").map((n) => document.getElementById(n).textContent).join("");
      return [id, control.disabled ? why : "enabled"];
    })));
    const set = async (id, value) => {
      await page.selectOption(`#${id}`, value);
      await page.waitForTimeout(400);
    };
    // A square photograph: automatic dithers it (the caption says so), and under Fit it fills the screen's height.
    await choose(page, squarePhoto());
    const caption = await page.textContent("#caption");
    assert.ok(caption.endsWith("; one bit: Floyd-Steinberg (auto: many tones)"), caption);
    let got = await state();
    assert.equal(got.threshold, "Not used: this screen is made one bit by Floyd-Steinberg (auto: many tones).");
    assert.equal(got.halign, "enabled");
    assert.match(got.valign, /^Not used: the picture has no room to move this way/);
    // By name, the threshold is used; a dithering by name is not.
    await set("dither", "none");
    assert.equal((await state()).threshold, "enabled");
    await set("dither", "atkinson");
    assert.equal((await state()).threshold, "Not used: this screen is made one bit by Atkinson.");
    await set("dither", "auto");
    // Stretched, neither placement moves it; filled, down crops it.
    await set("scale", "stretch");
    got = await state();
    assert.ok(got.halign !== "enabled" && got.valign !== "enabled", JSON.stringify(got));
    await set("scale", "fill");
    got = await state();
    assert.deepEqual([got.halign === "enabled", got.valign === "enabled"], [false, true], JSON.stringify(got));
    // The logo: automatic takes the threshold, which stays enabled.
    await set("scale", "fit");
    await choose(page, logo);
    assert.equal((await state()).threshold, "enabled");
    // The one-bit bitmap's note shows only for a one-bit bitmap taken as it is.
    assert.equal(await page.isVisible("#settings-note"), false);
    await choose(page, join(root, "examples/screen.bmp"));
    assert.equal(await page.isVisible("#settings-note"), true);
    assert.deepEqual(await state(), { threshold: "enabled", halign: "enabled", valign: "enabled" });
    await page.click("#refit");
    await page.waitForSelector("body[data-state=done]");
    assert.equal(await page.isVisible("#settings-note"), false);
  } finally {
    await context.close();
  }
});

test("from the desk: the one-bit screen at the phone's size, filtered in linear light, switchable with the pixels", async () => {
  const { context, page } = await openPage({ width: 1280, height: 800 });
  try {
    await choose(page, checkerboard());
    const plain = await page.evaluate(screenNow);
    assert.equal(plain.ink.reduce((a, b) => a + b), 144 * 20, "the checkerboard is not half ink");
    const frame = () => page.evaluate(() => {
      const f = document.getElementById("frame").getBoundingClientRect(), c = document.getElementById("screen").getBoundingClientRect();
      return { frame: [f.width, f.height], canvas: { x: c.x, y: c.y, width: c.width, height: c.height } };
    });
    const mean = async (box) => {
      const clip = { x: box.x + box.width * 0.25, y: box.y + box.height * 0.25, width: box.width * 0.5, height: box.height * 0.5 };
      const { values } = await greys(page, clip);
      return { mean: values.reduce((a, b) => a + b) / values.length, greys: new Set(values).size };
    };
    const pixels = await frame();
    const enlarged = await mean(pixels.canvas);
    await page.check("input[name=view][value=desk]");
    const desk = await frame();
    const seen = await mean(desk.canvas);
    // Half the light: 0.5 in linear light is 188 in sRGB; an average of sRGB's levels would give 128.
    assert.ok(Math.abs(enlarged.mean - 127.5) < 8 && enlarged.greys <= 4, `the pixels: ${JSON.stringify(enlarged)}`);
    assert.ok(Math.abs(seen.mean - 187.5) < 10, `from the desk: ${JSON.stringify(seen)}`);
    // At a phone pixel 1.5 CSS pixels, in the same frame.
    assert.deepEqual([desk.canvas.width, desk.canvas.height], [216, 60]);
    assert.deepEqual(desk.frame, pixels.frame);
    await page.check("input[name=view][value=pixels]");
    assert.deepEqual(await frame(), pixels);
  } finally {
    await context.close();
  }
});

for (const width of [360, 1280]) {
  test(`axe-core finds no serious or critical violation at ${width} pixels, before and after a picture`, async () => {
    const { context, page } = await openPage({ width, height: 800 }, { touch: width < 800 });
    try {
      const report = async (when) => {
        await page.evaluate(axeSource);
        const { violations, passes } = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
        const grave = violations.filter((v) => ["serious", "critical"].includes(v.impact));
        console.log(`axe: at ${width}, ${when}, ${passes.length} rules passed, ${violations.length} violated`);
        for (const v of violations) console.log(`axe: at ${width}, ${when}, ${v.impact} ${v.id} (${v.nodes.length})`);
        assert.deepEqual(grave.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`), [], `${width}, ${when}`);
        assert.ok(passes.length > 10, `axe checked only ${passes.length} rules`);
      };
      await report("before a picture");
      await choose(page, logo);
      await page.fill("#text", "Dial 4410");
      await page.waitForSelector("body[data-state=done]");
      await report("with the logo and text");
      await page.selectOption("#dither", "floyd-steinberg");
      await page.waitForTimeout(300);
      await report("with the threshold disabled");
    } finally {
      await context.close();
    }
  });
}
