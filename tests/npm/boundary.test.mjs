// The module's boundary under values that throw as they are read (a
// getter, toString, valueOf, a Proxy, a detached buffer, a Symbol, a
// stack overflow): each refused with an ImageScreenError, and tens of
// thousands of them in a row leave the module as it was, its stack and its
// memory, so that a good call after them gives what it gave before.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";
import { ImageScreenError, load, root } from "./support.mjs";

const converter = await load();
const bitmap = readFileSync(`${root}/examples/diagonal.bmp`);
const goodDocument = converter.toImageScreen(bitmap, "d.bmp").document;
const rgba = new Uint8Array(30 * 20 * 4).map((_, i) => (i % 4 === 3 ? 255 : (i * 7) % 256));
const goodFit = converter.fitPicture(rgba, 30, 20, { dither: "atkinson", text: "ok" });

// Enough calls that a few hundred bytes of stack lost in each would have
// used up the module's 5 MiB stack.
const rounds = 20000;

function detached() {
  const buffer = new ArrayBuffer(64);
  const view = new Uint8Array(buffer, 8), data = new DataView(buffer);
  structuredClone(buffer, { transfer: [buffer] });
  return { buffer, view, data };
}

const thrower = (kind = Error) => () => {
  throw new kind("thrown by the caller");
};
const traps = ["get", "has", "ownKeys", "getOwnPropertyDescriptor", "getPrototypeOf", "apply"];
const trapping = (target = {}) => new Proxy(target, Object.fromEntries(traps.map((t) => [t, thrower()])));
const revoked = () => {
  const { proxy, revoke } = Proxy.revocable({}, {});
  revoke();
  return proxy;
};
// A value whose reading recurses until the stack overflows: a RangeError.
const bottomless = () => {
  const v = { valueOf: () => Number(v), toString: () => String(v) };
  return v;
};

// Values that throw when read, whatever they are read as.
const hostile = [
  ["a Symbol", () => Symbol("s")],
  ["a throwing toString and valueOf", () => ({ toString: thrower(), valueOf: thrower(), [Symbol.toPrimitive]: undefined })],
  ["a throwing Symbol.toPrimitive", () => ({ [Symbol.toPrimitive]: thrower(TypeError) })],
  ["a RangeError from toString", () => ({ toString: thrower(RangeError), valueOf: thrower(RangeError) })],
  ["a stack overflow", bottomless],
  ["a Proxy that throws", () => trapping()],
  ["a Proxy of bytes that throws", () => trapping(new Uint8Array(bitmap))],
  ["a revoked Proxy", revoked],
  ["an object with throwing getters", () => Object.defineProperties({}, Object.fromEntries(
    ["length", "buffer", "byteOffset", "byteLength", "as", "write", "form", "color", "columns", "0", "1", "2",
      "text", "dither", "background", "font"].map((n) => [n, { get: thrower(), enumerable: true }])))],
  ["a detached Uint8Array", () => detached().view],
  ["a detached ArrayBuffer", () => detached().buffer],
  ["a DataView over a detached buffer", () => detached().data],
  ["bytes with a throwing own length", () => Object.defineProperty(new Uint8Array(bitmap), "length", { get: thrower() })],
  ["a BigInt", () => 5n],
  ["a function", () => thrower()],
];

// Settings whose values, keys or items throw.
const hostileSettings = () => {
  const [, make] = pick(hostile);
  const name = pick(["dither", "background", "threshold", "invert", "rotate", "text", "font", "text-place", "zoom",
    "maxPixels"]);
  return pick([
    () => ({ [name]: make() }),
    () => Object.defineProperty({}, name, { get: thrower(), enumerable: true }),
    () => ({ background: [0, make(), 0] }),
    () => ({ background: Object.defineProperty([0, 0, 0], 1, { get: thrower() }) }),
    () => ({ background: Object.defineProperty([0, 0, 0], "length", { value: 1000 }) }),
    () => trapping(),
    () => revoked(),
    () => make(),
  ])();
};

// A generator of numbers from a seed, so that a failure can be run again.
let seed = 20240601;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
const pick = (list) => list[Math.floor(random() * list.length)];

const picture = converter.fromImageScreen(goodDocument, "d.xml");

// Every call of the package with one argument made hostile.
const calls = [
  ["toImageScreen bytes", (v) => converter.toImageScreen(v, "x.bmp")],
  ["toImageScreen name", (v) => converter.toImageScreen(bitmap, v)],
  ["toImageScreen options", (v) => converter.toImageScreen(bitmap, "x.bmp", v)],
  ["toImageScreen as", (v) => converter.toImageScreen(bitmap, "x.bmp", { as: v })],
  // A function given as write is called, and what it throws is thrown on (below).
  ["toImageScreen write", (v) => converter.toImageScreen(bitmap, "x.bmp", { write: v }),
    () => pick(hostile.filter(([what]) => what !== "a function"))[1]()],
  ["fromImageScreen document", (v) => converter.fromImageScreen(v)],
  ["fromImageScreen name", (v) => converter.fromImageScreen(goodDocument, v)],
  ["bitmapFromInk width", (v) => converter.bitmapFromInk(v, 1, new Uint8Array(1))],
  ["bitmapFromInk height", (v) => converter.bitmapFromInk(1, v, new Uint8Array(1))],
  ["bitmapFromInk ink", (v) => converter.bitmapFromInk(1, 1, v)],
  ["isMonoBitmap", (v) => converter.isMonoBitmap(v)],
  ["shownName", (v) => converter.shownName(v)],
  ["preview", (v) => picture.preview(v)],
  ["preview columns", (v) => picture.preview({ columns: v, form: "blocks" })],
  ["fitter width", (v) => converter.fitter(v, 2).free()],
  ["fitPicture rgba", (v) => converter.fitPicture(v, 30, 20)],
  ["fitPicture width", (v) => converter.fitPicture(rgba, v, 20)],
  ["fitPicture settings", (v) => converter.fitPicture(rgba, 30, 20, v), hostileSettings],
  ["textScreen", (v) => converter.textScreen(v), hostileSettings],
  ["screenFromInk ink", (v) => converter.screenFromInk(v)],
  ["screenFromInk settings", (v) => converter.screenFromInk(goodFit.ink, v), hostileSettings],
  ["fitFile bytes", (v) => converter.fitFile(v, undefined, "x.png")],
  ["fitFile settings", (v) => converter.fitFile(bitmap, v, "x.bmp"), hostileSettings],
  ["fitFile maxPixels", (v) => converter.fitFile(bitmap, { maxPixels: v }, "x.bmp")],
  ["fitFile name", (v) => converter.fitFile(bitmap, undefined, v)],
  ["fileFormat", (v) => converter.fileFormat(v)],
  ["screenFromBitmap bytes", (v) => converter.screenFromBitmap(v, "x.bmp")],
  ["screenFromBitmap name", (v) => converter.screenFromBitmap(bitmap, v)],
  ["fitterFromFile bytes", (v) => converter.fitterFromFile(v, undefined, "x.png").free()],
  ["fitterFromFile settings", (v) => converter.fitterFromFile(bitmap, v, "x.bmp").free(), hostileSettings],
  ["fitterFromFile maxPixels", (v) => converter.fitterFromFile(bitmap, { maxPixels: v }, "x.bmp").free()],
  ["fitterFromFile name", (v) => converter.fitterFromFile(bitmap, undefined, v).free()],
  ["a file fitter's calls", (v) => {
    const f = converter.fitterFromFile(bitmap, undefined, "x.bmp");
    try {
      for (const use of [() => f.addRows(v, rgba), () => f.window(v), () => f.render(v), () => f.render({ scale: "none" }, v)])
        try {
          use();
        } catch (e) {
          if (!(e instanceof ImageScreenError)) throw e;
        }
    } finally {
      f.free();
    }
  }],
  ["a fitter's calls", (v) => {
    const f = converter.fitter(30, 20);
    try {
      for (const use of [() => f.addRows(v, rgba), () => f.addRows(0, v), () => f.window(v),
        () => f.render(v), () => f.render({ scale: "none" }, v)])
        try {
          use();
        } catch (e) {
          if (!(e instanceof ImageScreenError)) throw e;
        }
    } finally {
      f.free();
    }
  }],
];

// A call that is refused must be refused with an ImageScreenError; some
// values are taken (a function converts to its source text, say).
function refusedOrTaken(call, value, what) {
  try {
    call(value);
  } catch (e) {
    assert.ok(e instanceof ImageScreenError, `${what}: ${e?.name}: ${e?.message}`);
    assert.equal(typeof e.message, "string");
    return e.message;
  }
  return null;
}

// What must hold after them all: a good call gives what it gave before,
// and the module's memory has not grown with them.
function stillGood(memory) {
  assert.equal(converter.toImageScreen(bitmap, "d.bmp").document, goodDocument);
  assert.deepEqual(converter.fitPicture(rgba, 30, 20, { dither: "atkinson", text: "ok" }), goodFit);
  assert.deepEqual(converter.screenFromInk(goodFit.ink, { text: "ok" }).ink, goodFit.ink);
  assert.equal(converter.fitFile(bitmap, { dither: "atkinson" }, "d.bmp").decoder, "BMP");
  assert.equal(converter.screenFromBitmap(bitmap, "d.bmp").document, goodDocument);
  const f = converter.fitterFromFile(bitmap, { dither: "atkinson" }, "d.bmp");
  try {
    const { decoder, ...fitted } = converter.fitFile(bitmap, { dither: "atkinson" }, "d.bmp");
    assert.deepEqual([f.decoder, f.render({ dither: "atkinson" })], [decoder, fitted]);
  } finally {
    f.free();
  }
  assert.equal(converter.memoryBytes, memory);
}

describe("values that throw when the module reads them", () => {
  test("each of the ways the module was left midway, tens of thousands of times, then a good call", () => {
    const memory = converter.memoryBytes;
    const cases = [
      ["a detached buffer", () => converter.toImageScreen(detached().buffer, "x.bmp"),
        "Unable to read bitmap header"],
      ["a detached Uint8Array", () => converter.toImageScreen(detached().view, "x.bmp"),
        "Unable to read bitmap header"],
      ["a Symbol width", () => converter.bitmapFromInk(Symbol("w"), 1, new Uint8Array(1)),
        "width NaN is not a whole number from 1 to 2147483647"],
      ["a name whose toString throws", () => converter.toImageScreen(bitmap, { toString: thrower() }),
        "the name could not be read: reading it threw an exception"],
      ["a setting's getter that throws", () => converter.fitPicture(rgba, 30, 20,
        Object.defineProperty({}, "dither", { get: thrower(), enumerable: true })),
      "dither could not be read: reading it threw an exception"],
      ["a RangeError", () => converter.fitPicture(rgba, 30, 20, { dither: { toString: thrower(RangeError) } }),
        "dither could not be read: reading it threw an exception"],
      ["a stack overflow", () => converter.textScreen({ text: bottomless() }),
        "text could not be read: reading it threw an exception", rounds / 10],
      ["a Proxy for the settings", () => converter.fitPicture(rgba, 30, 20, trapping()),
        "the settings could not be read: reading it threw an exception"],
      ["a file's maxPixels whose getter throws", () => converter.fitFile(bitmap,
        Object.defineProperty({}, "maxPixels", { get: thrower(), enumerable: true }), "d.bmp"),
      "maxPixels could not be read: reading it threw an exception"],
      ["a file's detached buffer", () => converter.fitFile(detached().buffer, undefined, "x.png"),
        "x.png: the file is empty"],
      ["ink whose toString throws", () => converter.screenFromInk(goodFit.ink, { text: { toString: thrower() } }),
        "text could not be read: reading it threw an exception"],
      ["an option's getter that throws", () => converter.toImageScreen(bitmap, "x.bmp",
        Object.defineProperty({}, "as", { get: thrower() })),
      "as could not be read: reading it threw an exception"],
    ];
    for (const [what, call, message, times = rounds] of cases) {
      for (let i = 0; i < times; ++i) {
        assert.throws(call, (e) => e instanceof ImageScreenError && e.message === message, what);
      }
      stillGood(memory);
    }
  });

  test("random hostile values in every argument of every call, then a good call", () => {
    const memory = converter.memoryBytes;
    const seen = new Set();
    for (let i = 0; i < rounds; ++i) {
      const [what, call, make] = pick(calls);
      const value = make ? make() : pick(hostile)[1]();
      const message = refusedOrTaken(call, value, `${what} (round ${i})`);
      if (message !== null) seen.add(message);
    }
    stillGood(memory);
    // The refusals are the module's own, in its words.
    assert.ok([...seen].some((m) => m.endsWith("could not be read: reading it threw an exception")), [...seen].join("\n"));
    assert.ok([...seen].some((m) => m.includes("must be a Uint8Array")));
  });

  test("a view of the module's own memory, kept past the call and the module's growth, is bytes like any other", () => {
    const pieces = [];
    converter.toImageScreen(bitmap, "d.bmp", { write: (piece) => pieces.push(piece) });
    const [piece] = pieces;
    // While it is good, and once the module's memory has grown under it and
    // left it detached.
    const copy = Buffer.from(piece);
    assert.equal(converter.fromImageScreen(piece, "p.xml").caption, converter.fromImageScreen(copy, "p.xml").caption);
    const grown = converter.fitter(1048576, 1048576);
    grown.addRows(0, new Uint8Array(1048576 * 4 * 8));
    grown.free();
    assert.throws(() => converter.fromImageScreen(piece, "p.xml"), ImageScreenError);
    assert.equal(converter.fromImageScreen(copy, "p.xml").caption, picture.caption);
  });

  test("the caller's own write still throws its own error, the converter usable after it", () => {
    const mine = new Error("mine");
    for (let i = 0; i < 1000; ++i) {
      assert.throws(() => converter.toImageScreen(bitmap, "d.bmp", { write: () => { throw mine; } }), (e) => e === mine);
    }
    // A write read through a getter that throws is the module's refusal.
    assert.throws(() => converter.toImageScreen(bitmap, "d.bmp", { get write() { throw mine; } }),
      (e) => e instanceof ImageScreenError && e.message === "write could not be read: reading it threw an exception");
    assert.equal(converter.toImageScreen(bitmap, "d.bmp").document, goodDocument);
  });
});
