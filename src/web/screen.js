// The phone's screen as the page draws it: one canvas pixel a phone pixel,
// enlarged by CSS to whole device pixels, the keyboard's cursor over it, and
// the screen pinned at the top of a phone's view.
import { byId, ui } from "./elements.js";

// The keyboard's cursor, in phone pixels.
export const cursor = { x: 0, y: 0 };
// The widest a screen is drawn, once the converter says (its screen's width).
let widestScreen = 1;
export function setScreenWidth(width) {
  widestScreen = width;
}

// The canvas holds the picture exactly, one canvas pixel a phone pixel; CSS
// enlarges it by a whole number, as much as the room allows.
export function drawInk(width, height, ink) {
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
export function fitToRoom() {
  const canvas = ui.screen;
  const ratio = devicePixelRatio || 1;
  const section = getComputedStyle(ui.frame.parentElement);
  const room = Math.max(1, (ui.frame.parentElement.clientWidth || 320) - parseFloat(section.paddingLeft) -
    parseFloat(section.paddingRight) - 14) * ratio;
  const widest = Math.max(canvas.width, widestScreen);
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
export function placeCursor() {
  const canvas = ui.screen, { x, y } = cursor;
  const across = canvas.clientWidth / (canvas.width || 1), down = canvas.clientHeight / (canvas.height || 1);
  Object.assign(ui.cursor.style, { left: `${canvas.offsetLeft + x * across}px`, top: `${canvas.offsetTop + y * down}px`,
    width: `${across}px`, height: `${down}px` });
}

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
