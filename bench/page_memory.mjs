// The page's memory for a 20000 x 20000 PNG: the resident memory of all of
// Chromium's processes (the tab's renderer and the rest), sampled every
// 50 ms from before choosing the file until the screen is on show, against
// the same with the page idle. Not a timed test: it prints the figures.
//   node bench/page_memory.mjs [PAGE] (default build-wasm/web/index.html;
//   CHROMIUM, default /usr/bin/chromium; SIDE, default 20000; QUERY, after
//   the page's address, such as ?decoder=browser)
// playwright-core comes from tests/web (npm ci there first).
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const { chromium } = createRequire(join(root, "tests/web/package.json"))("playwright-core");
const pagePath = resolve(process.argv[2] ?? join(root, "build-wasm/web/index.html"));
const side = Number(process.env.SIDE ?? 20000);
const work = mkdtempSync(join(tmpdir(), "bmp2screen-bench-memory-"));
const png = join(work, `square-${side}.png`);

// Written a row at a time (a gradient with a dark band), so that making it
// takes no more memory than a row.
const made = spawnSync("/usr/bin/python3", ["-c", `
import struct, zlib
side = ${side}
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
with open(${JSON.stringify(png)}, "wb") as out:
    out.write(b"\\x89PNG\\r\\n\\x1a\\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)))
    z = zlib.compressobj(6)
    base = bytes(v for x in range(side) for v in ((x * 255 // side), 128, 255 - (x * 255 // side)))
    dark = bytes(30 for _ in range(side * 3))
    pending = b""
    for y in range(side):
        pending += z.compress(b"\\0" + (dark if side // 3 < y < side // 2 else base))
        if len(pending) > 1 << 20:
            out.write(chunk(b"IDAT", pending)); pending = b""
    pending += z.flush()
    out.write(chunk(b"IDAT", pending) + chunk(b"IEND", b""))
`]);
if (made.status !== 0) throw new Error(made.stderr.toString());

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
// The resident memory of the browser's processes: every descendant of this one.
function residentBytes() {
  const table = execFileSync("ps", ["-e", "-o", "pid=,ppid=,rss="]).toString().trim().split("\n")
    .map((line) => line.trim().split(/\s+/).map(Number));
  const ours = new Set([process.pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, ppid] of table) if (ours.has(ppid) && !ours.has(pid)) { ours.add(pid); grew = true; }
  }
  ours.delete(process.pid);
  return table.filter(([pid]) => ours.has(pid)).reduce((sum, [, , rss]) => sum + rss * 1024, 0);
}

const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
page.on("pageerror", (error) => { throw error; });
await page.goto(pathToFileURL(pagePath).href + (process.env.QUERY ?? ""));
await page.waitForSelector("body[data-state=ready]");
await page.waitForTimeout(500);
const idle = residentBytes();
let peak = idle;
const sampler = setInterval(() => { peak = Math.max(peak, residentBytes()); }, 50);
const started = performance.now();
await page.evaluate(() => { document.body.dataset.state = "bench-pending"; });
await page.setInputFiles("#file", png);
await page.waitForSelector("body[data-state=done], body[data-state=failed]", { timeout: 600000 });
const ms = performance.now() - started;
clearInterval(sampler);
peak = Math.max(peak, residentBytes());
const state = await page.evaluate(() => ({ state: document.body.dataset.state, caption: document.getElementById("caption").textContent,
  messages: [...document.querySelectorAll("#messages li")].map((li) => li.textContent) }));
const mib = (bytes) => (bytes / 2 ** 20).toFixed(0);
console.log(`page: ${pagePath}${process.env.QUERY ?? ""}; ${side} x ${side} PNG of ${mib(statSync(png).size)} MiB: ${state.state} in ${ms.toFixed(0)} ms` +
  ` (${state.caption}${state.messages.length ? `; ${state.messages.join("; ")}` : ""})`);
console.log(`browser's processes: ${mib(idle)} MiB idle, at most ${mib(peak)} MiB while reading it (${mib(peak - idle)} MiB more)`);
await browser.close();
