// The page in headless Chromium: from choosing a large picture to the fitted
// screen on show, against the browser's own createImageBitmap decoding the
// same file in the same page, for a 12-megapixel JPEG photograph and
// 8000 x 8000 and 16000 x 1000 PNGs: the page as it reads by default (the
// converter's own decoders), decoded by the browser (?decoder=browser),
// and by the browser through a canvas (?decoder=canvas), as without
// VideoFrame. Not a timed test: it prints the medians and their ratios.
//   node bench/bench_page.mjs [PAGE] (default build-wasm/web/index.html;
//   CHROMIUM, default /usr/bin/chromium; RUNS, default 5)
// playwright-core comes from tests/web (npm ci there first).
import { spawnSync } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const { chromium } = createRequire(join(root, "tests/web/package.json"))("playwright-core");
const pagePath = resolve(process.argv[2] ?? join(root, "build-wasm/web/index.html"));
const runs = Number(process.env.RUNS ?? 5);
const work = mkdtempSync(join(tmpdir(), "bmp2screen-bench-page-"));

// A photograph-like scene (gradients, shapes, blur and grain) as a JPEG;
// the PNGs a smooth gradient with shapes, as a screenshot or a scan is.
const pictures = [
  ["photo 4000 x 3000 JPEG", "photo.jpg"],
  ["8000 x 8000 PNG", "square.png"],
  ["16000 x 1000 PNG", "panorama.png"],
];
const made = spawnSync("/usr/bin/python3", ["-c", `
import random
from PIL import Image, ImageDraw, ImageFilter
random.seed(1)
def scene(w, h, shapes):
    im = Image.merge("RGB", [Image.linear_gradient("L").rotate(a).resize((w, h)) for a in (0, 90, 45)])
    d = ImageDraw.Draw(im)
    for _ in range(shapes):
        x, y, r = random.randrange(w), random.randrange(h), random.randrange(h // 60, h // 5)
        d.ellipse((x - r, y - r, x + r, y + r), fill=tuple(random.randrange(256) for _ in range(3)))
    return im
photo = scene(4000, 3000, 60).filter(ImageFilter.GaussianBlur(3))
photo = Image.blend(photo, Image.effect_noise((4000, 3000), 40).convert("RGB"), 0.2)
photo.save("${work}/photo.jpg", quality=90)
scene(8000, 8000, 40).save("${work}/square.png")
scene(16000, 1000, 40).save("${work}/panorama.png")
`]);
if (made.status !== 0) throw new Error(made.stderr.toString());

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
// The page as it reads by default, and by the browser's decoding; each with
// a file input of the benchmark's own, for createImageBitmap.
async function open(query) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.on("pageerror", (error) => { throw error; });
  await page.goto(pathToFileURL(pagePath).href + query);
  await page.waitForSelector("body[data-state=ready]");
  await page.evaluate(() => {
    const input = document.createElement("input");
    input.type = "file";
    input.id = "bench-file";
    input.hidden = true;
    document.body.append(input);
  });
  return page;
}
const pages = { frame: await open("?decoder=browser"), canvas: await open("?decoder=canvas"), module: await open("") };

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
async function decodeMs(page, path) {
  await page.setInputFiles("#bench-file", path);
  return page.evaluate(async () => {
    const file = document.getElementById("bench-file").files[0];
    const started = performance.now();
    const image = await createImageBitmap(file);
    const ms = performance.now() - started;
    image.close();
    return ms;
  });
}
async function pageMs(page, path) {
  await page.evaluate(() => { document.body.dataset.state = "bench-pending"; });
  await page.setInputFiles("#file", path);
  await page.waitForSelector("body[data-state=done], body[data-state=failed]", { timeout: 60000 });
  const { state, totalMs } = await page.evaluate(() => ({ state: document.body.dataset.state, ...window.bmp2screenTimes }));
  if (state !== "done") throw new Error(`${path}: the page failed`);
  if (process.env.DETAIL) console.log(JSON.stringify(await page.evaluate(() => window.bmp2screenTimes)));
  return totalMs;
}

console.log(`page: ${pagePath}, median of ${runs} runs each, alternating`);
for (const [what, name] of pictures) {
  const path = join(work, name);
  const decode = [], shown = { frame: [], canvas: [], module: [] };
  for (const page of Object.values(pages)) await pageMs(page, path);  // warm up: memory grown once, code compiled
  for (let i = 0; i < runs; ++i) {
    decode.push(await decodeMs(pages.frame, path));
    for (const [route, page] of Object.entries(pages)) shown[route].push(await pageMs(page, path));
  }
  // The median, and the fastest, which is nearest to the machine unloaded.
  for (const [how, pick] of [["median", median], ["fastest", (xs) => Math.min(...xs)]]) {
    const d = pick(decode), f = pick(shown.frame), c = pick(shown.canvas), m = pick(shown.module);
    console.log(`${what}, ${how}: createImageBitmap ${d.toFixed(0)} ms; choosing to done ${m.toFixed(0)} ms, ratio ` +
      `${(m / d).toFixed(2)} (decoded by the browser ${f.toFixed(0)} ms, ratio ${(f / d).toFixed(2)}; ` +
      `through a canvas ${c.toFixed(0)} ms, ratio ${(c / d).toFixed(2)})`);
  }
}
await browser.close();
