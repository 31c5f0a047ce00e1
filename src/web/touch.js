// Touch-ups: pixels set or cleared by hand, by pointer or keyboard, a layer
// over the screen on show. A stroke is drawn on the canvas as it goes; once
// it ends, the page shows the screen again with the layer on it.
import { ui } from "./elements.js";
import { cursor, placeCursor } from "./screen.js";

export const touch = {
  edits: new Map(),  // pixel index: 1 ink, 0 paper
  strokes: [],       // for undo: each stroke's [index, value before or undefined]
  stroke: null,      // the stroke being drawn: its pointer, the value it paints, its pixels, where it was last
  shown: null,       // whether a screen is on show to touch up
  ink: null,         // the ink on show, touch-ups included
  width: 0,
};

// What shows the screen again, touch-ups and all; the page's.
let reshow = () => {};
export function onTouchUp(show) {
  reshow = show;
}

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
  reshow();
}

// Changes taken back, newest first.
function undoChanges(changes) {
  for (const [i, before] of changes.reverse()) {
    if (before === undefined) touch.edits.delete(i);
    else touch.edits.set(i, before);
  }
}

// A stroke the page took over (a second finger: the page scrolls or zooms)
// leaves nothing behind.
function dropStroke() {
  if (!touch.stroke) return;
  undoChanges(touch.stroke.changes);
  touch.stroke = null;
  reshow();
}

export function clearTouchUps() {
  touch.edits.clear();
  touch.strokes = [];
}

// The touch-ups as ink over `shown` (its width x height), or null when there
// are none; a screen of another width starts without them. The buttons say
// what there is to take back.
export function touchedInk(shown) {
  if (shown.width !== touch.width) {
    clearTouchUps();
    touch.width = shown.width;
  }
  ui.undo.disabled = touch.strokes.length === 0;
  ui.clearEdits.disabled = touch.edits.size === 0;
  if (touch.edits.size === 0) return null;
  const ink = Uint8Array.from(shown.ink);
  for (const [i, v] of touch.edits) if (i < ink.length) ink[i] = v;
  return ink;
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
  if (event.button !== 0 || !touch.shown || !touch.ink) return;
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
export function sayCursor() {
  const { x, y } = cursor;
  ui.caption.dataset.cursor = `${x}, ${y}`;
  const what = touch.ink ? `; the pixel at ${x}, ${y} is ${touch.ink[y * ui.screen.width + x] ? "ink" : "paper"}` : "";
  ui.screen.setAttribute("aria-label", `The phone's screen${what}`);
}

ui.screen.addEventListener("keydown", (event) => {
  if (!touch.shown || !touch.ink) return;
  const { width, height } = ui.screen;
  const moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  if (moves[event.key]) {
    const [dx, dy] = moves[event.key];
    cursor.x = Math.min(width - 1, Math.max(0, cursor.x + dx));
    cursor.y = Math.min(height - 1, Math.max(0, cursor.y + dy));
    placeCursor();
  } else if (event.key === " " || event.key === "Enter") {
    startStroke("keyboard", cursor.x, cursor.y);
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
  cursor.x = Math.min(cursor.x, width - 1);
  cursor.y = Math.min(cursor.y, height - 1);
  placeCursor();
  sayCursor();
});

ui.undo.addEventListener("click", () => {
  const stroke = touch.strokes.pop();
  if (!stroke) return;
  undoChanges(stroke);
  reshow();
});
ui.clearEdits.addEventListener("click", () => {
  clearTouchUps();
  reshow();
});
