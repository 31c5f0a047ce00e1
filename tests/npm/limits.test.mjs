// Failures at the limits, each an ImageScreenError in the programs' words,
// and the converter usable after each: an input the module cannot hold, a
// document longer than a string, and the module out of memory.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { ImageScreenError, load, nativeBmp2screen, root, run, monoBitmap } from "./support.mjs";

const diagonal = readFileSync(`${root}/examples/diagonal.bmp`);
const expected = run(nativeBmp2screen, [`${root}/examples/diagonal.bmp`]).out.toString("latin1");
const diagonalXml = expected;

// The converter still converts, and reads back, as before.
function stillWorks(c) {
  assert.equal(c.toImageScreen(diagonal, "diagonal.bmp").document, expected);
  assert.equal(c.fromImageScreen(diagonalXml).width, 3);
}

const refusal = (message, warnings = []) => (e) => {
  assert.ok(e instanceof ImageScreenError, String(e));
  assert.equal(e.message, message);
  assert.deepEqual(e.warnings, warnings);
  return true;
};

test("an input of 4 GiB is refused before any of it is copied", async () => {
  const c = await load();
  const before = c.memoryBytes;
  const huge = new Uint8Array(2 ** 32);
  huge.set(diagonal);
  assert.throws(() => c.toImageScreen(huge, "huge.bmp"), refusal("Unable to allocate memory for the image"));
  assert.throws(() => c.fromImageScreen(huge, "huge.xml"), refusal("huge.xml: not enough memory for the document"));
  assert.throws(() => c.bitmapFromInk(65536, 65536, huge), refusal("Unable to allocate memory for the image"));
  assert.equal(c.memoryBytes, before);
  stillWorks(c);
});

test("a document longer than a string can hold is refused with its warnings", async () => {
  // 65536 x 32776: a 537 MB document, which the native program writes.
  const c = await load();
  const file = monoBitmap({ width: 65536, height: 32776 });
  assert.throws(() => c.toImageScreen(file, "wide.bmp"), refusal(
    "The image screen document would be 537001984 characters long, more than the 536870888 that a JavaScript string can hold",
    ["This image is too wide for a K series phone", "This image is too tall for a K series phone"]));
  stillWorks(c);
});

test("out of memory, every call gives the memory message and the converter recovers", async () => {
  // The module filled to its 4 GiB with fitters of the largest reduction
  // (some 15 s here: the first touch of 4 GiB is that slow on this machine).
  const c = await load();
  const fitters = [];
  let last;
  for (;;) {
    try {
      fitters.push(c.fitter(1151, 319));
    } catch (e) {
      last = e;
      break;
    }
  }
  assert.ok(fitters.length > 500, `${fitters.length} fitters`);
  refusal("Unable to allocate memory for the image")(last);
  assert.throws(() => c.toImageScreen(monoBitmap({ width: 8000, height: 8000 }), "big.bmp"), refusal("Unable to allocate memory for the image"));
  assert.throws(() => c.bitmapFromInk(4000, 4000, new Uint8Array(16e6)), refusal("Unable to allocate memory for the image"));
  // A 6 MB document of a 24 MB picture: as fitters are freed, first its
  // text has no room, then its picture, then it is read.
  const doc = `<KivrelIPPhoneImageScreen><Image height="400" width="60000">${"0".repeat(100 * 60000)}</Image></KivrelIPPhoneImageScreen>`;
  const seen = [];
  while (fitters.length) {
    fitters.pop().free();
    let message = "read";
    try {
      c.fromImageScreen(doc, "big.xml");
    } catch (e) {
      assert.ok(e instanceof ImageScreenError, String(e));
      message = e.message;
    }
    if (seen.at(-1) !== message) seen.push(message);
    if (message === "read") break;
  }
  assert.deepEqual(seen, ["big.xml: not enough memory for the document", "big.xml: not enough memory for the picture", "read"]);
  fitters.forEach((f) => f.free());
  stillWorks(c);
  const again = c.fitter(1151, 319);
  again.free();
});
