// The page's decoders against the native img2screen: every file of the
// decoder corpus (tests/fixtures/pictures, whatever is added to it) gives
// img2screen's document and warnings, or its message and nothing to
// download; a truncated PNG and JPEG are refused so; and the caption names
// the decoder that read the picture.
//   PAGE, BMP2SCREEN_NPM, BMP2SCREEN_EXE and CHROMIUM as for page.test.mjs.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const pagePath = resolve(process.env.PAGE ?? join(root, "build-wasm/web/index.html"));
const bmp2screen = resolve(process.env.BMP2SCREEN_EXE ?? join(root, "build/bmp2screen"));
const img2screen = join(dirname(bmp2screen), "img2screen");
const packageDir = resolve(process.env.BMP2SCREEN_NPM ?? join(dirname(pagePath), "../npm"));
const pictures = join(root, "tests/fixtures/pictures");
const work = mkdtempSync(join(tmpdir(), "bmp2screen-page-decoders-"));
const converter = await (await import(pathToFileURL(join(packageDir, "index.js")).href)).load();
const decodes = typeof converter.fitFile === "function";

let browser, page;
before(async () => {
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
  page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  page.on("pageerror", (error) => { throw error; });
  // As the page reads by default: the converter's decoders what they know, the browser the rest.
  await page.goto(pathToFileURL(pagePath).href);
  await page.waitForSelector("body[data-state=ready]");
});
after(async () => {
  await browser?.close();
});

// Every picture of the corpus, by its name, copied into one folder with the
// damaged ones made here, so that the native program and the page see the same names.
const corpus = readdirSync(pictures).filter((name) => !/\.(sh|py)$|-expected\.png$/.test(name)).sort();
for (const name of corpus) copyFileSync(join(pictures, name), join(work, name));
const cut = (from, to, share) => {
  const bytes = readFileSync(join(pictures, from));
  writeFileSync(join(work, to), bytes.subarray(0, Math.floor(bytes.length * share)));
  return to;
};
const truncated = [cut("logo.png", "truncated.png", 0.5), cut("jpeg-colour.jpg", "truncated.jpg", 0.5)];

// What a native program says of a file: its document, and its lines on
// standard error (warnings, then a failure) as the page shows them, after
// the program's name.
function native(program, name) {
  const r = spawnSync(program, [name], { cwd: work, maxBuffer: 1 << 26 });
  const said = r.stderr.toString().split("\n").filter((line) => line !== "").map((line) => line.replace(/^[a-z0-9]+: /, ""));
  return { status: r.status, document: r.stdout.toString("latin1"), said };
}

async function shown() {
  return page.evaluate(() => {
    const link = (id) => !document.getElementById(id).hidden;
    return { state: document.body.dataset.state, document: document.getElementById("document").textContent,
      caption: document.getElementById("caption").textContent,
      messages: [...document.querySelectorAll("#messages li")].map((li) => li.textContent),
      offered: link("download-xml") || link("download-bmp"), asItIs: !document.getElementById("refit").hidden };
  });
}
async function open(name) {
  await page.evaluate(() => { document.body.dataset.state = "test-pending"; });
  await page.setInputFiles("#file", join(work, name));
  await page.waitForSelector("body[data-state=done], body[data-state=failed]");
  return shown();
}

// Which decoder reads each kind of file, as the caption names it.
const decoders = Object.fromEntries(Object.entries({ png: "PNG", jpg: "JPEG", gif: "GIF", webp: "WebP", bmp: "BMP" })
  .map(([extension, format]) => [extension, `; read by the converter's ${format} decoder; one bit: `]));

test("every picture of the corpus gives img2screen's document and warnings, or its message and no download", {
  skip: decodes ? false : "NOT RUN: this converter has no fitFile: the browser decodes",
}, async () => {
  assert.ok(corpus.length >= 20, `only ${corpus.length} pictures in ${pictures}`);
  for (const name of [...corpus, ...truncated]) {
    const want = native(img2screen, name);
    let got = await open(name);
    if (got.asItIs) {
      // A one-bit BMP is converted as it stands, as bmp2screen converts it;
      // fitted on request, as img2screen fits one larger than the screen.
      assert.equal(got.document, native(bmp2screen, name).document, `${name} as it stands`);
      await page.evaluate(() => { document.body.dataset.state = "test-pending"; });
      await page.click("#refit");
      await page.waitForSelector("body[data-state=done], body[data-state=failed]");
      const fitted = await shown();
      if (want.document !== got.document) got = fitted;
    }
    if (want.status === 0) {
      assert.equal(got.state, "done", `${name}: ${got.messages}`);
      assert.equal(got.document, want.document, `${name}: the page's document is not img2screen's`);
      assert.deepEqual(got.messages, want.said, name);
      if (!got.asItIs) assert.ok(got.caption.includes(decoders[name.split(".").pop()]), `${name}: ${got.caption}`);
    } else {
      assert.equal(got.state, "failed", name);
      assert.deepEqual(got.messages, want.said, name);
      assert.equal(got.document, "", name);
      assert.equal(got.offered, false, `${name}: refused, yet a download is offered`);
    }
  }
});

test("a truncated PNG and a truncated JPEG are refused with img2screen's message", {
  skip: decodes ? false : "NOT RUN: this converter has no fitFile: the browser decodes",
}, async () => {
  for (const name of truncated) {
    const want = native(img2screen, name);
    assert.equal(want.status, 1, `${name}: img2screen took it`);
    const got = await open(name);
    assert.equal(got.state, "failed", name);
    assert.equal(got.messages.at(-1), want.said.at(-1), name);
    assert.match(got.messages.at(-1), /PNG|JPEG/);
    assert.equal(got.offered, false, name);
  }
});
