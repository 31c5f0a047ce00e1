// Regenerates the page's screenshots in doc/ in Debian's headless Chromium:
// the colour logo chosen, made one bit as the page chooses, a line of text on a cleared band over
// it, as the first view shows it, without scrolling, on a desktop and on a
// phone with its address bar (touch emulated), scrolled
// to the settings under the pinned screen.
//   doc/page.png        1280 x 800
//   doc/page-phone.png  360 x 640
// Needs the page (build-wasm/web/index.html, or the path given) and
// playwright-core from tests/web (cd tests/web && npm ci).
import { createRequire } from "node:module";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const { chromium } = createRequire(join(root, "tests/web/package.json"))("playwright-core");
const pagePath = resolve(process.argv[2] ?? join(root, "build-wasm/web/index.html"));

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  // Playwright adds --no-sandbox itself.
  args: ["--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
try {
  for (const [width, height, name, phone] of [[1280, 800, "page.png", false], [360, 640, "page-phone.png", true]]) {
    const page = await browser.newPage({ viewport: { width, height }, colorScheme: "light", hasTouch: phone,
      isMobile: phone });
    page.on("pageerror", (error) => { throw error; });
    await page.goto(pathToFileURL(pagePath).href);
    await page.waitForSelector("body[data-state=ready]");
    await page.setInputFiles("#file", join(root, "tests/fixtures/logo.png"));
    await page.waitForSelector("body[data-state=done]");
    for (const [id, value] of [["text-mode", "band"], ["text-place", "bottom"], ["text-align", "right"]])
      await page.selectOption(`#${id}`, value);
    await page.fill("#text", "Dial 4410");
    await page.waitForTimeout(200);  // the redraw of the last keystroke
    await page.waitForSelector("body[data-state=done]");
    // The first view again (typing scrolled to the box and focused it); on
    // the phone, the settings under the pinned screen.
    await page.evaluate((down) => {
      document.activeElement?.blur();
      scrollTo(0, 0);
      if (down) document.getElementById("settings-title").scrollIntoView({ block: "start" });
    }, phone);
    const path = join(root, "doc", name);
    await page.screenshot({ path });
    console.log(`page-screenshots: ${relative(root, path)}, ${width} x ${height}`);
    await page.close();
  }
} finally {
  await browser.close();
}
