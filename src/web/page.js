// The page: a picture in, the phone's screen out, all in this browser. The
// browser decodes pictures; the converter (the program's C++ in WebAssembly)
// fits them to the screen, makes them one bit, and makes the bitmap, the
// document and the picture the phone shows, in one call a redraw. This
// script moves the bytes between them and the page.
import { load } from "./index.js";

const byId = (id) => document.getElementById(id);
const ui = {
  file: byId("file"), scale: byId("scale"), halign: byId("halign"), valign: byId("valign"),
  background: byId("background"), dither: byId("dither"), threshold: byId("threshold"),
  thresholdValue: byId("threshold-value"), thresholdNote: byId("threshold-note"), invert: byId("invert"),
  refit: byId("refit"), settingsNote: byId("settings-note"), screenSize: byId("screen-size"), fileName: byId("file-name"),
  output: byId("output"), screen: byId("screen"), frame: byId("frame"), box: byId("screen-box"), cursor: byId("cursor"),
  progress: byId("progress"), caption: byId("caption"), messages: byId("messages"),
  downloadXml: byId("download-xml"), downloadBmp: byId("download-bmp"), copy: byId("copy"),
  undo: byId("undo"), clearEdits: byId("clear-edits"), view: byId("view"),
  document: byId("document"),
};

let converter = null;  // once loaded; it gives the screen's size and the fitter's choices
let picture = null;   // the fitted picture's source, once decoded; it owns its fitter
let shown = null;     // { document } on show, for Copy
let urls = [];        // blob addresses of the downloads on show
let run = 0;          // each input's number: a slower earlier one must not overwrite it
// How long each step took, and how the picture was read, for the tests and
// the benchmark.
const times = { decodeMs: null, readMs: null, fitMs: null, redrawMs: null, placeMs: null, totalMs: null, strips: 0, decoder: null };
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
const decoder = new TextDecoder();

// A name as the converter's messages show it: whatever could break the line
// or turn the text round (controls, bidirectional overrides) escaped.
const shownName = (name) => converter.shownName(name);

// --- What is on show ---------------------------------------------------------

function clearOutput() {
  touch.last = null;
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

// The canvas holds the picture exactly, one canvas pixel a phone pixel; CSS
// enlarges it by a whole number, as much as the room allows.
function drawInk(width, height, ink) {
  const canvas = ui.screen;
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  const context = canvas.getContext("2d");
  const image = context.createImageData(width, height);
  const rgba = new Uint32Array(image.data.buffer);
  for (let i = 0; i < ink.length; ++i) rgba[i] = ink[i] ? 0xff000000 : 0xffffffff;
  context.putImageData(image, 0, 0);
  fitToRoom();
}

// The zoom is a whole number of device pixels, so that every phone pixel is
// the same square on any display; CSS pixels may be fractions of them. From
// the desk, the screen is drawn at about the phone's own size, a phone pixel
// some 0.4 mm (1.5 CSS pixels), in the same box.
const deskPixel = 1.5;
// The eye's blur from the desk: one phone pixel.
byId("desk-blur").setAttribute("stdDeviation", String(deskPixel));
function fitToRoom() {
  const canvas = ui.screen;
  const ratio = devicePixelRatio || 1;
  const section = getComputedStyle(ui.frame.parentElement);
  const room = Math.max(1, (ui.frame.parentElement.clientWidth || 320) - parseFloat(section.paddingLeft) -
    parseFloat(section.paddingRight) - 14) * ratio;
  const widest = Math.max(canvas.width, converter?.screen.width ?? 1);
  const zoom = Math.max(1, Math.min(6 * Math.ceil(ratio), Math.floor(room / widest)));
  const [width, height] = [canvas.width, canvas.height].map((side) => (side * zoom) / ratio);
  const desk = ui.frame.dataset.view === "desk";
  ui.box.style.width = `${width}px`;
  ui.box.style.height = `${height}px`;
  canvas.style.width = `${desk ? canvas.width * deskPixel : width}px`;
  canvas.style.height = `${desk ? canvas.height * deskPixel : height}px`;
  placeCursor();
}

// The keyboard's cursor over its pixel, wherever the screen is drawn.
function placeCursor() {
  const canvas = ui.screen, { x, y } = touch.cursor;
  const across = canvas.clientWidth / (canvas.width || 1), down = canvas.clientHeight / (canvas.height || 1);
  Object.assign(ui.cursor.style, { left: `${canvas.offsetLeft + x * across}px`, top: `${canvas.offsetTop + y * down}px`,
    width: `${across}px`, height: `${down}px` });
}

// A document the converter gave or read: its picture, caption and warnings.
function showScreen(documentText, warnings, name, { offerXml }) {
  const read = converter.fromImageScreen(documentText, `${name}.xml`);
  show({ width: read.width, height: read.height, ink: read.ink, caption: read.caption, bmp: read.bmp(),
    warnings: [...warnings, ...read.warnings],
    document: typeof documentText === "string" ? documentText : decodeDocument(documentText) },
  name, offerXml ? documentText : null);
}

// --- Touch-ups: pixels set or cleared by hand, a layer over what is shown --------

const touch = {
  edits: new Map(),  // pixel index: 1 ink, 0 paper
  strokes: [],       // for undo: each stroke's [index, value before or undefined]
  stroke: null,      // the stroke being drawn: its pointer, the value it paints, its pixels, where it was last
  cursor: { x: 0, y: 0 },  // the keyboard's
  last: null,        // what was last shown, before the touch-ups: show's arguments
  ink: null,         // the ink on show, touch-ups included
  width: 0,
};

function paint(x, y) {
  const { stroke } = touch, { width, height } = ui.screen;
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  const index = y * width + x;
  if (stroke.painted.has(index)) return;
  stroke.painted.add(index);
  stroke.changes.push([index, touch.edits.get(index)]);
  touch.edits.set(index, stroke.value);
  // Drawn at once; the document and the bitmap are made when the stroke ends.
  const context = ui.screen.getContext("2d");
  context.fillStyle = stroke.value ? "#000000" : "#ffffff";
  context.fillRect(x, y, 1, 1);
}

// Every pixel of the line from the stroke's last point to (x, y), so that a
// fast stroke leaves no gap (Bresenham's line).
function paintTo(x, y) {
  const from = touch.stroke.at;
  let [x0, y0] = from ?? [x, y];
  const dx = Math.abs(x - x0), dy = -Math.abs(y - y0), sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
  for (let error = dx + dy; ; ) {
    paint(x0, y0);
    if (x0 === x && y0 === y) break;
    const twice = 2 * error;
    if (twice >= dy) { error += dy; x0 += sx; }
    if (twice <= dx) { error += dx; y0 += sy; }
  }
  touch.stroke.at = [x, y];
}

function startStroke(pointer, x, y) {
  touch.stroke = { pointer, value: 1 - touch.ink[y * ui.screen.width + x], painted: new Set(), changes: [], at: null };
  paintTo(x, y);
}

function endStroke() {
  if (touch.stroke?.changes.length) touch.strokes.push(touch.stroke.changes);
  touch.stroke = null;
  if (touch.last) show(...touch.last);
}

// A stroke the page took over (a second finger: the page scrolls or zooms)
// leaves nothing behind.
function dropStroke() {
  if (!touch.stroke) return;
  for (const [i, before] of touch.stroke.changes.reverse()) {
    if (before === undefined) touch.edits.delete(i);
    else touch.edits.set(i, before);
  }
  touch.stroke = null;
  if (touch.last) show(...touch.last);
}

function clearTouchUps() {
  touch.edits.clear();
  touch.strokes = [];
}

// The ink with the touch-ups on it, and its bitmap and document made afresh.
function touchedUp(shown, name) {
  if (shown.width !== touch.width) {
    clearTouchUps();
    touch.width = shown.width;
  }
  ui.undo.disabled = touch.strokes.length === 0;
  ui.clearEdits.disabled = touch.edits.size === 0;
  if (touch.edits.size === 0) return shown;
  const ink = Uint8Array.from(shown.ink);
  for (const [i, v] of touch.edits) if (i < ink.length) ink[i] = v;
  const bmp = converter.bitmapFromInk(shown.width, shown.height, ink);
  const document = converter.toImageScreen(bmp, `${name}.bmp`).document;
  return { ...shown, ink, bmp, document };
}

// The phone pixel under a pointer, outside the screen too (a stroke may
// leave it and come back).
function pixelAt(event) {
  const canvas = ui.screen, box = canvas.getBoundingClientRect();
  return [Math.floor(((event.clientX - box.left) / box.width) * canvas.width),
    Math.floor(((event.clientY - box.top) / box.height) * canvas.height)];
}
const onScreen = ([x, y]) => x >= 0 && y >= 0 && x < ui.screen.width && y < ui.screen.height;

ui.screen.addEventListener("pointerdown", (event) => {
  // A second finger is the page's: a pinch or a scroll, not a stroke.
  if (!event.isPrimary) {
    dropStroke();
    return;
  }
  if (event.button !== 0 || !touch.last || !touch.ink) return;
  const at = pixelAt(event);
  if (!onScreen(at)) return;
  ui.screen.setPointerCapture(event.pointerId);
  startStroke(event.pointerId, ...at);
});
ui.screen.addEventListener("pointermove", (event) => {
  if (touch.stroke?.pointer !== event.pointerId) return;
  // Every point the browser saw since the last event, not the last alone.
  const points = event.getCoalescedEvents?.() ?? [];
  for (const point of points.length ? points : [event]) paintTo(...pixelAt(point));
});
ui.screen.addEventListener("pointerup", (event) => { if (touch.stroke?.pointer === event.pointerId) endStroke(); });
ui.screen.addEventListener("pointercancel", dropStroke);

// The cursor's pixel said, as the screen's name.
function sayCursor() {
  const { x, y } = touch.cursor;
  ui.caption.dataset.cursor = `${x}, ${y}`;
  const what = touch.ink ? `; the pixel at ${x}, ${y} is ${touch.ink[y * ui.screen.width + x] ? "ink" : "paper"}` : "";
  ui.screen.setAttribute("aria-label", `The phone's screen${what}`);
}

ui.screen.addEventListener("keydown", (event) => {
  if (!touch.last || !touch.ink) return;
  const { width, height } = ui.screen;
  const moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  if (moves[event.key]) {
    const [dx, dy] = moves[event.key];
    touch.cursor = { x: Math.min(width - 1, Math.max(0, touch.cursor.x + dx)), y: Math.min(height - 1, Math.max(0, touch.cursor.y + dy)) };
    placeCursor();
  } else if (event.key === " " || event.key === "Enter") {
    startStroke("keyboard", touch.cursor.x, touch.cursor.y);
    endStroke();
  } else if (event.key === "z" && (event.ctrlKey || event.metaKey)) {
    ui.undo.click();
  } else {
    return;
  }
  event.preventDefault();
  sayCursor();
});
ui.screen.addEventListener("focus", () => {
  const { width, height } = ui.screen;
  touch.cursor = { x: Math.min(touch.cursor.x, width - 1), y: Math.min(touch.cursor.y, height - 1) };
  placeCursor();
  sayCursor();
});

// What the phone shows, and what the page offers with it.
function show(...args) {
  touch.last = args;
  const [given, name, xml] = args;
  const touched = touchedUp(given, name);
  showTouchedUp(touched, name, touched === given ? xml : touched.document);
}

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

// The text of a document as opened: UTF-16 by its byte order mark, else UTF-8.
function decodeDocument(bytes) {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder("utf-16le").decode(bytes);
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder("utf-16be").decode(bytes);
  return decoder.decode(bytes);
}

function fail(error, name) {
  clearOutput();
  addMessages(error.warnings ?? [], error.message);
  setState("failed");
  console.debug(name, error);
}

// --- Input ---------------------------------------------------------------------

function isDocument(file, bytes) {
  if (/\.svg$/i.test(file.name) || file.type === "image/svg+xml") return false;
  if (/\.xml$/i.test(file.name)) return true;
  let i = 0;
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) i = 3;
  if ((bytes[0] === 0xff && bytes[1] === 0xfe) || (bytes[0] === 0xfe && bytes[1] === 0xff)) {
    const utf16 = decodeDocument(bytes.subarray(0, 64)).trimStart();
    return utf16.startsWith("<") && !/^<(\?xml[^>]*>\s*)?<svg/i.test(utf16);
  }
  while (i < bytes.length && " \t\r\n".includes(String.fromCharCode(bytes[i]))) ++i;
  if (bytes[i] !== 0x3c) return false;
  // An SVG picture starts with '<' too.
  const head = decoder.decode(bytes.subarray(i, i + 512));
  return !/<svg[\s>]/i.test(head);
}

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
  release(picture);
  picture = null;
  asItIs(false);
  clearTimeout(placing);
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
      const { document: text, warnings } = converter.toImageScreen(bytes, file.name);
      showScreen(text, warnings, name, { offerXml: true });
      asItIs(true);
      ui.refit.onclick = () => fitPicture(file, name, mine);
    } else {
      await fitPicture(file, name, mine, early);
      return;
    }
    early?.then((image) => image?.close());
    setState("done");
  } catch (error) {
    early?.then((image) => image?.close());
    if (mine === run) fail(error, file.name);
  }
}

// A file whose type says it is a photograph or a picture of the web's starts
// decoding at once, off the page's thread, while the page reads its bytes
// to tell what it is (a BMP may be one bit, converted as it is, and is not
// decoded before that is known): the decoded bitmap, or null.
const earlyTypes = new Set(["image/jpeg", "image/png", "image/webp", "image/gif", "image/avif"]);
function earlyDecoding(file) {
  return earlyTypes.has(file.type) ? createImageBitmap(file).catch(() => null) : null;
}

async function fitPicture(file, name, mine, early = null) {
  setState("working");
  progress.start();
  clearOutput();
  asItIs(false);
  const started = performance.now();
  let source;
  try {
    source = await decodePicture(file, mine, early);
  } catch (error) {
    if (mine !== run) return;
    if (error?.name === "ImageScreenError") {
      fail(error, file.name);
      return;
    }
    fail({ message: `${shownName(file.name)} is not a picture this browser can read (PNG, JPEG, GIF, WebP, BMP or SVG), nor an image screen document` }, file.name);
    return;
  }
  if (mine !== run) {
    release(source);
    return;
  }
  release(picture);
  picture = { ...source, name };
  times.fitMs = performance.now() - started;
  redraw();
}

// --- Fitting -------------------------------------------------------------------

// A fitted picture no longer shown: its fitter freed, and its decoded
// image let go at once rather than when collected.
function release(source) {
  source?.fitter.free();
  source?.image.close?.();
}

// The picture as the browser decodes it (createImageBitmap; an image
// element for an SVG, which that does not take), with a way to read its rows
// as RGBA (sRGB, straight alpha) into a buffer of the caller's. An opaque
// bitmap's rows are copied straight out of it as a VideoFrame, in the
// bitmap's own byte order, which is then put in RGBA order: no canvas, and
// no conversion by the browser, which is slower. A bitmap with alpha (which
// the browser holds premultiplied), one without VideoFrame (outside a secure
// context), an SVG, or any when ?decoder=canvas is in the page's address, is
// drawn on a canvas and read back.
async function openPicture(file, early) {
  let image = await early;
  if (!image) {
    try {
      image = await createImageBitmap(file);
    } catch {
      const url = URL.createObjectURL(file);
      try {
        image = new Image();
        image.src = url;
        await image.decode();
      } finally {
        URL.revokeObjectURL(url);
      }
    }
  }
  let width = image.naturalWidth ?? image.width, height = image.naturalHeight ?? image.height;
  if (!width || !height) { width = 300; height = 150; }  // an SVG with no size of its own
  const frame = frameOf(image);
  times.decoder = frame ? "frame" : "canvas";
  if (frame) {
    const bgr = frame.format === "BGRX";
    return {
      image, frame, width, height,
      read: async (top, rows, into) => {
        await frame.copyTo(into, { rect: { x: 0, y: top, width, height: rows } });
        // Red and blue in RGBA's places, and alpha opaque: the X byte is none.
        const words = new Uint32Array(into.buffer, into.byteOffset, into.byteLength >> 2);
        if (bgr) {
          for (let i = 0; i < words.length; ++i) {
            const v = words[i];
            words[i] = 0xff000000 | ((v & 0xff) << 16) | (v & 0xff00) | ((v >>> 16) & 0xff);
          }
        } else {
          for (let i = 0; i < words.length; ++i) words[i] |= 0xff000000;
        }
        return into;
      },
    };
  }
  let context = null;
  return {
    image, width, height,
    read: async (top, rows) => {
      if (!context) {
        const strip = document.createElement("canvas");
        strip.width = width;
        strip.height = rows;
        context = strip.getContext("2d", { willReadFrequently: true });
      }
      context.clearRect(0, 0, width, rows);
      context.drawImage(image, 0, -top, width, height);
      return context.getImageData(0, 0, width, rows).data;
    },
  };
}

// Opaque formats whose bytes are the picture's RGB, in one order or the other.
const rgbFrames = new Set(["RGBX", "BGRX"]);
const frameReading = typeof VideoFrame === "function" && new URLSearchParams(location.search).get("decoder") !== "canvas";

function frameOf(image) {
  if (!frameReading || !(image instanceof ImageBitmap)) return null;
  try {
    const frame = new VideoFrame(image, { timestamp: 0 });
    // Its rows must be the bitmap's, as shown: not turned or mirrored.
    if (rgbFrames.has(frame.format) && frame.codedWidth === image.width && frame.codedHeight === image.height &&
        !frame.rotation && !frame.flip)
      return frame;
    frame.close();
  } catch {
    // Read through the canvas instead.
  }
  return null;
}

// The decoded picture handed to the converter's fitter in strips of rows, so
// that a large photo never needs its whole RGBA at once; the fitter keeps a
// box-filtered reduction of it in linear light, from which every setting
// renders at once. The next strip is read while the fitter takes this one.
// Now and then it lets the page answer, and checks that its file is still
// the newest: when not, it frees its fitter and gives null.
async function decodePicture(file, mine, early) {
  const opened = performance.now();
  const source = await openPicture(file, early);
  times.decodeMs = performance.now() - opened;
  if (mine !== run) {
    source.frame?.close();
    source.image.close?.();
    return null;
  }
  const { image, width, height } = source;
  let fitter;
  try {
    fitter = converter.fitter(width, height);
    const stripRows = Math.max(1, Math.min(height, Math.floor((1 << 22) / width)));
    const buffers = [0, 1].map(() => new Uint8Array(width * stripRows * 4));
    const strip = (top, which) => {
      const rows = Math.min(stripRows, height - top);
      return source.read(top, rows, buffers[which].subarray(0, width * rows * 4));
    };
    const reading = performance.now();
    let answered = reading;
    let next = strip(0, 0);
    for (let top = 0, which = 0; top < height; top += stripRows, which ^= 1) {
      const rows = await next;
      if (top + stripRows < height) next = strip(top + stripRows, which ^ 1);
      fitter.addRows(top, rows);
      ++times.strips;
      progress.set(Math.min(height, top + stripRows) / height);
      if (performance.now() - answered > 30) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        answered = performance.now();
      }
      if (mine !== run) {
        await next.catch(() => {});
        release({ fitter, image });
        return null;
      }
    }
    fitter.finish();
    times.readMs = performance.now() - reading;
  } catch (error) {
    if (fitter) release({ fitter, image }); else image.close?.();
    throw error;
  } finally {
    // The bitmap stays, for the window at 1:1; the frame over it is done with.
    source.frame?.close();
  }
  return { image, width, height, fitter };
}

// At 1:1 a large picture's window is read again, exactly, from the image.
function windowPixels(source, options) {
  const w = source.fitter.window(options);
  if (!w.needed || !w.width || !w.height) return undefined;
  const canvas = document.createElement("canvas");
  canvas.width = w.width;
  canvas.height = w.height;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  context.drawImage(source.image, w.x, w.y, w.width, w.height, 0, 0, w.width, w.height);
  return context.getImageData(0, 0, w.width, w.height).data;
}

// The settings as the controls have them, by the converter's names.
function settings() {
  const { defaults } = converter.fitChoices;
  const out = {};
  for (const [key, value] of Object.entries(defaults)) {
    const control = byId(key);
    if (!control) continue;
    // Until it is moved, automatic's threshold cuts between the picture's own paper and ink.
    if (key === "threshold" && !control.dataset.moved) continue;
    if (control.type === "checkbox") out[key] = control.checked;
    else if (control.type === "color") out[key] = [1, 3, 5].map((i) => parseInt(control.value.slice(i, i + 2), 16));
    else if (typeof value === "number") out[key] = Number(control.value);
    else out[key] = control.value;
  }
  return { ...out, ...textSettings() };
}

// The text settings, in their order (the lines first, their style after
// them), when there is text to set.
function textSettings() {
  const out = {};
  if (!converter.textChoices || byId("text").value === "") return out;
  for (const key of Object.keys(converter.textChoices.defaults)) out[key] = byId(key).value;
  return out;
}

// The fitted picture, one bit, in one call: screen, document, bitmap, caption.
function redraw() {
  redrawPending = false;
  clearTimeout(placing);
  if (!picture) {
    showWhatApplies();
    // The screen of text alone, while no picture is chosen.
    const text = textSettings();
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
    const options = settings();
    const fitted = rendered(picture, options);
    // How it was made one bit, and why when automatic chose.
    show({ ...fitted, caption: `${fitted.caption}; one bit: ${fitted.oneBit}` }, picture.name, fitted.document);
    // Whether the placement can move the picture, once the settings rest;
    // until then, as it was.
    showWhatApplies({ oneBit: fitted.oneBit, dither: fitted.dither, still: applies.still });
    const checking = picture;
    placing = setTimeout(() => {
      if (picture !== checking) return;
      const checked = performance.now();
      showWhatApplies({ oneBit: fitted.oneBit, dither: fitted.dither, still: unmoved(options, fitted) });
      times.placeMs = performance.now() - checked;
    }, 120);
    setState("done");
  } catch (error) {
    showWhatApplies();
    fail(error, picture.name);
  }
  times.redrawMs = performance.now() - started;
}
let placing = null;

function rendered(source, options) {
  return source.fitter.render(options, options.scale === "none" ? windowPixels(source, options) : undefined);
}

// The placement controls under which no choice changes the screen: the
// converter renders each, and the screens are compared.
const placements = ["halign", "valign"];
function unmoved(options, fitted) {
  const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
  try {
    return placements.filter((key) => [...byId(key).options].every((option) =>
      option.value === options[key] || same(rendered(picture, { ...options, [key]: option.value }).ink, fitted.ink)));
  } catch {
    return [];
  }
}

// A control that does nothing under the current choices is disabled, and
// says why: the threshold when the screen was made one bit otherwise (by
// the converter's answer, automatic's choice included), a placement that
// cannot move the picture. With nothing fitted on show, every one stands.
let applies = { oneBit: undefined, dither: undefined, still: [] };
function showWhatApplies({ oneBit, dither, still = [] } = {}) {
  applies = { oneBit, dither, still };
  for (const output of document.querySelectorAll(".settings output")) output.textContent = byId(output.htmlFor).value;
  const unused = (control, why) => {
    control.disabled = why !== "";
    byId(`${control.id}-note`).textContent = why;
  };
  unused(ui.threshold, dither === undefined || dither === "none" ? "" : `Not used: this screen is made one bit by ${oneBit}.`);
  // Only Floyd-Steinberg's dots are moved, automatic's choice included.
  unused(byId("refine"), dither === undefined || dither === "floyd-steinberg" ? "" : `Not used: only Floyd-Steinberg's dots are moved; this screen is made one bit by ${oneBit}.`);
  for (const key of placements)
    unused(byId(key), still.includes(key) ? "Not used: the picture has no room to move this way." : "");
}

// One redraw a frame, however many events came in it.
let redrawPending = false;
function redrawSoon() {
  if (redrawPending) return;
  redrawPending = true;
  requestAnimationFrame(redraw);
}

// --- Start-up ------------------------------------------------------------------

// The controls offer the converter's settings: each choice its names, in its
// order, labelled in the page's words (a choice the page has no words for
// goes by its name), each number its range; all start at its defaults. A
// setting the page has no control for gets one, by its name.
function setUpControls() {
  const { defaults, ranges } = converter.fitChoices;
  const grid = document.querySelector(".settings .grid");
  for (const [key, value] of Object.entries(defaults)) {
    let control = byId(key);
    const names = converter.fitChoices[key];
    if (!control) {
      const label = document.createElement("label");
      label.htmlFor = key;
      label.textContent = key;
      control = document.createElement(Array.isArray(names) ? "select" : "input");
      if (!Array.isArray(names)) control.type = typeof value === "boolean" ? "checkbox" : "range";
      control.id = key;
      grid.append(label, control);
    }
    if (Array.isArray(names)) {
      const words = new Map([...control.options].map((option) => [option.value, option.textContent]));
      control.replaceChildren(...names.map((name) => new Option(words.get(name) ?? name, name)));
      control.value = value;
    } else if (ranges?.[key]) {
      [control.min, control.max] = ranges[key].map(String);
      control.value = String(value);
    } else if (typeof value === "boolean") {
      control.checked = value;
    } else if (control.type === "color") {
      control.value = `#${value.map((v) => v.toString(16).padStart(2, "0")).join("")}`;
    }
    // Both events: a pointer or the keyboard sends input, and assistive and
    // automation tools may send change alone.
    for (const type of ["input", "change"]) {
      if (key === "threshold") control.addEventListener(type, () => { control.dataset.moved = "yes"; });
      control.addEventListener(type, redrawSoon);
    }
  }
  // The text's controls, when the converter has fonts.
  if (converter.textChoices) {
    const { defaults: textDefaults, ...textLists } = converter.textChoices;
    for (const [key, names] of Object.entries(textLists)) {
      if (key === "ranges") continue;
      const control = byId(key);
      const words = new Map([...control.options].map((option) => [option.value, option.textContent]));
      control.replaceChildren(...names.map((name) => new Option(words.get(name) ?? name, name)));
    }
    for (const [key, value] of Object.entries(textDefaults)) {
      byId(key).value = value;
      for (const type of ["input", "change"]) byId(key).addEventListener(type, redrawSoon);
    }
    byId("text-settings").hidden = false;
  }
  // Each now holds the converter's default: usable, and shown.
  for (const control of document.querySelectorAll(".settings :is(select, input, textarea)")) control.disabled = false;
  showWhatApplies();
  ui.screenSize.textContent = `${converter.screen.width} x ${converter.screen.height}`;
}

// --- Wiring --------------------------------------------------------------------

ui.file.addEventListener("change", () => {
  const file = ui.file.files[0];
  ui.file.value = "";  // so that choosing the same file again is a change too
  take(file);
});
ui.undo.addEventListener("click", () => {
  const stroke = touch.strokes.pop();
  if (!stroke) return;
  for (const [i, before] of stroke.reverse()) {
    if (before === undefined) touch.edits.delete(i);
    else touch.edits.set(i, before);
  }
  if (touch.last) show(...touch.last);
});
ui.clearEdits.addEventListener("click", () => {
  clearTouchUps();
  if (touch.last) show(...touch.last);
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
ui.view.addEventListener("change", (event) => {
  ui.frame.dataset.view = event.target.value;
  fitToRoom();
});

// --- The pinned screen -----------------------------------------------------------

// While the screen is pinned at the top of the view, whatever is brought into
// view stops below it (scroll-padding-top is its height), and the focused
// control is kept out from under it when it grows or the view shrinks (a
// phone's keyboard opening).
function pinnedHeight() {
  return getComputedStyle(ui.output).position === "sticky" ? ui.output.offsetHeight : 0;
}
// A control scrolled away on purpose stays away when the screen merely grows.
function keepInView(control, { outOfView = true } = {}) {
  if (!control || control === document.body || ui.output.contains(control)) return;
  const box = control.getBoundingClientRect(), top = pinnedHeight();
  const under = box.top < top && box.bottom > 0, out = box.bottom > innerHeight || box.bottom <= 0;
  if (under || (outOfView && out)) control.scrollIntoView({ block: box.height > innerHeight - top ? "start" : "nearest" });
}
function pinned(moved) {
  document.documentElement.style.setProperty("--pinned", `${pinnedHeight()}px`);
  keepInView(document.activeElement, { outOfView: moved });
}
new ResizeObserver(() => pinned(false)).observe(ui.output);
let viewHeight = innerHeight;
addEventListener("resize", () => {
  fitToRoom();
  // A view that got shorter (a keyboard opening) must not hide the control being typed into.
  pinned(innerHeight < viewHeight);
  viewHeight = innerHeight;
});
// After the browser's own scroll to it.
document.addEventListener("focusin", (event) => requestAnimationFrame(() => keepInView(event.target)));

converter = await load();
setUpControls();
clearOutput();
setState("ready");
