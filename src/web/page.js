// The page: a picture in, the phone's screen out, all in this browser. The
// browser decodes pictures; the converter (the program's C++ in WebAssembly)
// fits them to the screen, makes them one bit, and makes the bitmap, the
// document and the picture the phone shows, in one call a redraw. This
// script moves the bytes between them and the page; reading a file, the
// screen's drawing, the touch-ups and the controls have files of their own.
import { load } from "./index.js";
import { ui } from "./elements.js";
import { drawInk, setScreenWidth } from "./screen.js";
import { clearTouchUps, onTouchUp, touch, touchedInk } from "./touch.js";
import { setUpControls, settings, showWhatApplies, textSettings } from "./controls.js";
import { decodeDocument, decodePicture, earlyDecoding, filePicture, isDocument, moduleReads } from "./read.js";

let converter = null;  // once loaded; it gives the screen's size and the fitter's choices
let picture = null;   // the picture on show, once decoded: its name, render() and free()
let shown = null;     // { document } on show, for Copy
let last = null;      // what was last shown, before the touch-ups: show's arguments
let urls = [];        // blob addresses of the downloads on show
let run = 0;          // each input's number: a slower earlier one must not overwrite it
// How long each step took, and how the picture was read, for the tests and
// the benchmark.
const times = { decodeMs: null, readMs: null, fitMs: null, redrawMs: null, totalMs: null, strips: 0, decoder: null };
let chosenAt = null;  // when the newest file was chosen, until it is on show
window.bmp2screenTimes = times;

const setState = (state) => {
  if (state === "done" && chosenAt !== null) {
    times.totalMs = performance.now() - chosenAt;
    chosenAt = null;
  }
  if (state !== "working") progress.stop();
  document.body.dataset.state = state;
};

// The progress bar, once reading a picture takes long enough to be noticed:
// it waits while the browser decodes, then fills as the strips go in.
const progress = {
  timer: null,
  start() {
    this.stop();
    ui.progress.removeAttribute("value");
    this.timer = setTimeout(() => { ui.progress.hidden = false; }, 100);
  },
  busy() {
    this.stop();
    ui.progress.removeAttribute("value");
    ui.progress.hidden = false;
  },
  set(fraction) {
    ui.progress.value = fraction;
  },
  stop() {
    clearTimeout(this.timer);
    this.timer = null;
    ui.progress.hidden = true;
  },
};
const stem = (name) => name.replace(/^.*[\\/]/, "").replace(/\.[^.]*$/, "") || "picture";

// A name as the converter's messages show it: whatever could break the line
// or turn the text round (controls, bidirectional overrides) escaped.
const shownName = (name) => converter.shownName(name);

// --- What is on show ---------------------------------------------------------

function clearOutput() {
  last = null;
  touch.shown = false;
  touch.ink = null;
  for (const url of urls) URL.revokeObjectURL(url);
  urls = [];
  shown = null;
  ui.messages.replaceChildren();
  ui.caption.textContent = "";
  ui.document.textContent = "";
  ui.copy.disabled = true;
  for (const link of [ui.downloadXml, ui.downloadBmp]) {
    link.hidden = true;
    link.removeAttribute("href");
  }
  const { width, height } = converter.screen;
  drawInk(width, height, new Uint8Array(width * height));
}

function addMessages(list, failure) {
  for (const text of list) {
    const item = document.createElement("li");
    item.textContent = text;
    ui.messages.append(item);
  }
  if (failure !== undefined) {
    const item = document.createElement("li");
    item.className = "failure";
    item.textContent = failure;
    ui.messages.append(item);
  }
}

// A download, named as the converter shows names; its label says what it
// gives, and the chosen file's name shows once, beside the chooser.
function offer(link, bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  urls.push(url);
  link.href = url;
  link.download = shownName(name);
  link.title = `Download ${link.download}`;
  link.hidden = false;
}

// A document the converter gave or read: its picture, caption and warnings.
function showScreen(documentText, warnings, name, { offerXml }) {
  const read = converter.fromImageScreen(documentText, `${name}.xml`);
  show({ width: read.width, height: read.height, ink: read.ink, caption: read.caption, bmp: read.bmp(),
    warnings: [...warnings, ...read.warnings],
    document: typeof documentText === "string" ? documentText : decodeDocument(documentText) },
  name, offerXml ? documentText : null);
}

// The screen with the touch-ups on it, its bitmap and document made afresh:
// by the converter's screen from ink for a screen of the phone's size, and
// for a bitmap or a document of another size shown as it stands, from its
// bitmap as bmp2screen converts it.
function touchedUp(given, name) {
  const ink = touchedInk(given);
  if (!ink) return given;
  if (given.width === converter.screen.width && given.height === converter.screen.height && converter.screenFromInk) {
    const { bmp, document } = converter.screenFromInk(ink);
    return { ...given, ink, bmp, document };
  }
  const bmp = converter.bitmapFromInk(given.width, given.height, ink);
  const document = converter.toImageScreen(bmp, `${name}.bmp`).document;
  return { ...given, ink, bmp, document };
}

// What the phone shows, and what the page offers with it.
function show(...args) {
  last = args;
  touch.shown = true;
  const [given, name, xml] = args;
  const touched = touchedUp(given, name);
  showTouchedUp(touched, name, touched === given ? xml : touched.document);
}
onTouchUp(() => { if (last) show(...last); });

function showTouchedUp({ width, height, ink, caption, warnings, document: text, bmp }, name, xml) {
  drawInk(width, height, ink);
  touch.ink = ink;
  ui.caption.textContent = caption;
  addMessages(warnings);
  ui.document.textContent = text;
  shown = { document: text };
  ui.copy.disabled = false;
  if (xml !== null) offer(ui.downloadXml, xml, `${name}.xml`, "application/xml");
  offer(ui.downloadBmp, bmp, `${name}.bmp`, "image/bmp");
}

function fail(error, name) {
  clearOutput();
  addMessages(error.warnings ?? [], error.message);
  setState("failed");
  console.debug(name, error);
}

// --- Input ---------------------------------------------------------------------

// A one-bit BMP converted as it stands, which the settings do not touch
// until it is fitted.
function asItIs(shown) {
  ui.refit.hidden = ui.settingsNote.hidden = !shown;
}

async function take(file) {
  if (!file || !converter) return;
  const mine = ++run;
  clearTouchUps();  // a new picture, a new screen
  chosenAt = performance.now();
  setState("working");
  clearOutput();
  picture?.free();
  picture = null;
  asItIs(false);
  showWhatApplies();
  ui.fileName.textContent = ui.fileName.title = shownName(file.name);
  // Where the result will be, on a phone below the fold or scrolled away
  // (pinned, it is in view already).
  const where = ui.output.getBoundingClientRect();
  if (where.top < 0 || where.bottom > innerHeight) scrollBy(0, where.top);
  // A BMP's one-bit bitmap must not take the chosen file's own name (the browser would save "paint (1).bmp" or
  // offer to overwrite it): both downloads of a BMP are NAME-screen.
  const name = /\.bmp$/i.test(file.name) ? `${stem(file.name)}-screen` : stem(file.name);
  const early = earlyDecoding(file);
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (mine !== run) {
      early?.then((image) => image?.close());
      return;
    }
    if (isDocument(file, bytes)) {
      showScreen(bytes, [], name, { offerXml: false });
    } else if (converter.isMonoBitmap(bytes)) {
      // As bmp2screen converts it, its warnings and all.
      const screen = converter.screenFromBitmap(bytes, file.name);
      show(screen, name, screen.document);
      asItIs(true);
      ui.refit.onclick = () => fitPicture(file, name, mine);
    } else {
      await fitPicture(file, name, mine, early, bytes);
      return;
    }
    early?.then((image) => image?.close());
    setState("done");
  } catch (error) {
    early?.then((image) => image?.close());
    if (mine === run) fail(error, file.name);
  }
}

async function fitPicture(file, name, mine, early = null, bytes = null) {
  setState("working");
  progress.start();
  clearOutput();
  asItIs(false);
  const started = performance.now();
  let source;
  try {
    const given = bytes ?? new Uint8Array(await file.arrayBuffer());
    if (mine !== run) return;
    if (moduleReads(converter, given)) {
      // The converter reads in one call, which the page cannot follow: the
      // bar shows it busy, painted before the call; a file chosen meanwhile wins.
      progress.busy();
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      if (mine !== run) return;
      // Read for the page's settings: a file it refuses is refused now, in its words.
      const reading = performance.now();
      source = filePicture(converter, given, file.name, settings(converter));
      times.decoder = "module";
      times.decodeMs = performance.now() - reading;
    } else {
      source = await decodePicture(file, converter,
        { early, wanted: () => mine === run, progress: (fraction) => progress.set(fraction), times });
    }
  } catch (error) {
    console.debug("reading", error);
    if (mine !== run) return;
    if (error?.name === "ImageScreenError") {
      fail(error, file.name);
      return;
    }
    fail({ message: `${shownName(file.name)} is not a picture this browser can read (PNG, JPEG, GIF, WebP, BMP or SVG), nor an image screen document` }, file.name);
    return;
  }
  if (!source) return;
  if (mine !== run) {
    source.free();
    return;
  }
  picture?.free();
  picture = { ...source, name };
  times.fitMs = performance.now() - started;
  redraw();
}

// --- Redrawing -------------------------------------------------------------------

// The fitted picture, one bit, in one call: screen, document, bitmap, caption.
function redraw() {
  redrawPending = false;
  if (!picture) {
    showWhatApplies(undefined, { picture: false });
    // The screen of text alone, while no picture is chosen.
    const text = textSettings(converter);
    clearOutput();
    if (Object.keys(text).length === 0) return;
    try {
      const screen = converter.textScreen(text);
      show(screen, "text", screen.document);
      setState("done");
    } catch (error) {
      fail(error, "text");
    }
    return;
  }
  const started = performance.now();
  clearOutput();
  try {
    const options = settings(converter);
    const fitted = picture.render(options);
    // How it was made one bit, and why when automatic chose.
    show({ ...fitted, caption: `${fitted.caption}; read by ${picture.decoder}; one bit: ${fitted.oneBit}` },
      picture.name, fitted.document);
    // What the converter says does nothing to this screen.
    showWhatApplies(fitted);
    setState("done");
  } catch (error) {
    showWhatApplies();
    fail(error, picture.name);
  }
  times.redrawMs = performance.now() - started;
}

// One redraw a frame, however many events came in it.
let redrawPending = false;
function redrawSoon() {
  if (redrawPending) return;
  redrawPending = true;
  requestAnimationFrame(redraw);
}

// --- Wiring --------------------------------------------------------------------

ui.file.addEventListener("change", () => {
  const file = ui.file.files[0];
  ui.file.value = "";  // so that choosing the same file again is a change too
  take(file);
});
ui.copy.addEventListener("click", async () => {
  if (!shown) return;
  try {
    await navigator.clipboard.writeText(shown.document);
  } catch {
    // Pages opened from a file may not reach the clipboard API: select the text instead.
    const range = document.createRange();
    range.selectNodeContents(ui.document);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    document.execCommand("copy");
  }
  ui.copy.textContent = "Copied";
  setTimeout(() => { ui.copy.textContent = "Copy"; }, 1500);
});
addEventListener("dragover", (event) => { event.preventDefault(); document.body.classList.add("dragging"); });
addEventListener("dragleave", (event) => { if (!event.relatedTarget) document.body.classList.remove("dragging"); });
addEventListener("drop", (event) => {
  event.preventDefault();
  document.body.classList.remove("dragging");
  take(event.dataTransfer.files[0]);
});

converter = await load();
setScreenWidth(converter.screen.width);
setUpControls(converter, redrawSoon);
showWhatApplies(undefined, { picture: false });
ui.screenSize.textContent = `${converter.screen.width} x ${converter.screen.height}`;
clearOutput();
setState("ready");
