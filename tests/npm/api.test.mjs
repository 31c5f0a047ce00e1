// The package's API against the native programs, byte for byte and message
// for message, on the project's fixtures, the fuzz corpora and tables of
// bad inputs; and what it keeps up under hostile input and memory pressure.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, test } from "node:test";
import {
  filesIn, ImageScreenError, lines, load, monoBitmap, nativeBmp2screen, nativeScreen2bmp, packageDir, root, run, tempDir, writeTemp,
} from "./support.mjs";

const converter = await load();
const work = tempDir();

const refusal = (message, warnings = []) => (e) => {
  assert.ok(e instanceof ImageScreenError, String(e));
  assert.equal(e.message, message);
  assert.deepEqual(e.warnings, warnings);
  return true;
};

// toImageScreen must give what `bmp2screen NAME` gives for the same bytes.
function agreesWithBmp2screen(bytes, name) {
  const path = writeTemp(work, "in.bmp", bytes);
  const native = run(nativeBmp2screen, [path]);
  const shown = (text) => text.split(path).join(name);
  const nativeLines = lines(shown(native.err));
  let result;
  try {
    result = converter.toImageScreen(bytes, name);
  } catch (e) {
    assert.ok(e instanceof ImageScreenError, String(e));
    assert.equal(native.status, 255, `native converted what the package refused: ${e.message}`);
    assert.equal(native.out.length, 0);
    assert.deepEqual([...e.warnings, e.message], nativeLines);
    return;
  }
  assert.equal(native.status, 1, `native refused what the package converted: ${native.err}`);
  assert.equal(result.document, native.out.toString("latin1"));
  assert.deepEqual(result.warnings, nativeLines);
}

describe("toImageScreen", () => {
  test("gives the native document and messages for every fixture and corpus file", () => {
    const files = filesIn("tests/fixtures", "examples", "fuzz/corpus").filter((f) => !/\.(sh|png)$/.test(f));
    assert.ok(files.length > 80);
    for (const file of files) agreesWithBmp2screen(readFileSync(file), relative(root, file));
  });

  test("gives the native message for a table of bad bitmaps", () => {
    const row = [0x00, 0, 0, 0];
    const cases = {
      empty: Buffer.alloc(0),
      "13 bytes": Buffer.from("BM34567890123"),
      "not BM": Buffer.from("PK".padEnd(80, "x")),
      "info header cut": monoBitmap({ width: 1, height: 1, rows: [row], size: 30 }),
      "8 bits": monoBitmap({ width: 1, height: 1, bits: 8, rows: [row] }),
      compressed: monoBitmap({ width: 1, height: 1, compression: 1, rows: [row] }),
      "width 0": monoBitmap({ width: 0, height: 1, rows: [row] }),
      "height 0": monoBitmap({ width: 1, height: 0, rows: [row] }),
      "negative offset": monoBitmap({ width: 1, height: 1, offset: -1, rows: [row] }),
      "too large, cut short": monoBitmap({ width: 200, height: 60, rows: [row] }),
      "top-down": monoBitmap({ width: 3, height: -2, rows: [[0x40, 0, 0, 0], [0xa0, 0, 0, 0]] }),
      "a name with a path": Buffer.from("XX".padEnd(40, "x")),
    };
    for (const [what, bytes] of Object.entries(cases)) {
      assert.doesNotThrow(() => agreesWithBmp2screen(bytes, `dir/${what} é.bmp`), what);
    }
  });

  test("refuses an unaffordable picture with the memory message and stays usable", () => {
    // 2147483647 x 2147483647 needs a document far past 4 GiB.
    const huge = monoBitmap({ width: 2147483647, height: 2147483647, rows: [[0, 0, 0, 0]] });
    assert.throws(() => converter.toImageScreen(huge, "huge.bmp"), (e) => {
      assert.ok(e instanceof ImageScreenError);
      assert.equal(e.message, "Unable to allocate memory for the image");
      assert.deepEqual(e.warnings, [
        "This image is too wide for a K series phone",
        "This image is too tall for a K series phone",
        "The image data is cut short: the missing pixels show as ink",
      ]);
      return true;
    });
    agreesWithBmp2screen(readFileSync(`${root}/examples/diagonal.bmp`), "diagonal.bmp");
  });

  test("keeps the module's memory flat over a thousand conversions of 1 MiB", () => {
    // 2896 x 2896: 1 MiB of pixels, a 2 MiB document.
    const width = 2896, stride = Math.ceil(width / 32) * 4;
    const rows = Array.from({ length: width }, (_, y) => Buffer.alloc(stride, y % 251));
    const bytes = monoBitmap({ width, height: width, rows });
    converter.toImageScreen(bytes, "big.bmp");
    const before = converter.memoryBytes;
    for (let i = 0; i < 1000; ++i) converter.toImageScreen(bytes, "big.bmp");
    assert.equal(converter.memoryBytes, before);
    // And failures, which end midway, leave nothing behind either.
    for (let i = 0; i < 1000; ++i) assert.throws(() => converter.toImageScreen(bytes.subarray(0, 40), "cut.bmp"));
    assert.equal(converter.memoryBytes, before);
  });
});

// Documents: the fuzz corpus, every fixture as the native program writes it,
// and a table of the accepted and the refused.
function utf16(text, bigEndian) {
  const units = [0xfeff, ...Array.from(text, (c) => c.codePointAt(0)).flatMap((c) =>
    c >= 0x10000 ? [0xd800 + ((c - 0x10000) >> 10), 0xdc00 + ((c - 0x10000) & 0x3ff)] : [c])];
  const b = Buffer.alloc(2 * units.length);
  units.forEach((u, i) => (bigEndian ? b.writeUInt16BE(u, 2 * i) : b.writeUInt16LE(u, 2 * i)));
  return b;
}
const diagonal = '<KivrelIPPhoneImageScreen>\n<Image height="9" width="3">920049002480</Image>\n</KivrelIPPhoneImageScreen>\n';
const documents = {
  "as written": diagonal,
  "declaration, comments, CR LF": `<?xml version="1.0" encoding="UTF-8"?>\r\n<!-- a -->${diagonal.replace(/\n/g, "\r\n")}`,
  "CR line ends, upper case, CDATA": '<KivrelIPPhoneImageScreen>\r<Image width="3" height="9">92<![CDATA[0049]]>\r0024\r80</Image>\r</KivrelIPPhoneImageScreen>',
  "pad bits set": diagonal.replace("920049002480", "927f49012480"),
  "UTF-16 LE": utf16(`<!-- \u20ac \u{1f600} -->${diagonal}`, false),
  "UTF-16 BE": utf16(diagonal, true),
  "UTF-16 without a mark": utf16(diagonal, false).subarray(2),
  "UTF-16 cut in half a character": Buffer.concat([utf16(diagonal, false), Buffer.from("x")]),
  empty: "",
  "not XML": "hello",
  "-- in a comment": `<!-- a -- b -->${diagonal}`,
  "declaration after a line": `\n<?xml version="1.0"?>${diagonal}`,
  "declaration of garbage": `<?xml garbage?>${diagonal}`,
  "declaration in mixed case": `<?XmL version="1.0"?>${diagonal}`,
  "a control character in a comment": `<!-- \u0001 -->${diagonal}`,
  "doctype": `<!DOCTYPE x>${diagonal}`,
  "a wrong root": "<a/>",
  "a bad digit on line 5": '<KivrelIPPhoneImageScreen>\n<Image\nheight="9"\nwidth="3"\n>92004900248z</Image>\n</KivrelIPPhoneImageScreen>\n',
  "too few digits": diagonal.replace("920049002480", "9200490024"),
  "an odd number of digits": diagonal.replace("920049002480", "92004900248"),
  "a NUL": diagonal.replace("4900", "49\u00000"),
  "height 0": diagonal.replace('height="9"', 'height="0"'),
  "a large empty picture": '<KivrelIPPhoneImageScreen><Image height="300" width="700">' + "0".repeat(2 * 38 * 700) + "</Image></KivrelIPPhoneImageScreen>",
};

function agreesWithScreen2bmp(document, name) {
  const bytes = typeof document === "string" ? Buffer.from(document, "utf8") : document;
  const path = writeTemp(work, "in.xml", bytes);
  const shown = (text) => text.split(path).join(name);
  const outputs = ["", "--pbm", "--preview"].map((option) => run(nativeScreen2bmp, option ? [option, path] : [path]));
  // The package reads at the least stride, as --pbm does; a bitmap too large
  // for its file is refused only by bmp(), where the native program refuses
  // it from its size at once.
  if (outputs[0].err === "screen2bmp: the picture is too large for a Windows bitmap file; --pbm can write it\n")
    outputs[0] = outputs[1];
  const nativeLines = lines(shown(outputs[0].err)).map((l) => l.replace(/^screen2bmp: /, ""));
  let picture;
  try {
    picture = converter.fromImageScreen(typeof document === "string" ? document : bytes, name);
  } catch (e) {
    assert.ok(e instanceof ImageScreenError, String(e));
    assert.equal(outputs[0].status, 1, `native read what the package refused: ${e.message}`);
    assert.deepEqual([...e.warnings, e.message], nativeLines);
    return;
  }
  assert.equal(outputs[0].status, 0, `native refused what the package read: ${outputs[0].err}`);
  assert.deepEqual(picture.warnings, nativeLines);
  assert.deepEqual(Buffer.from(picture.bmp()), outputs[0].out);
  assert.deepEqual(Buffer.from(picture.pbm()), outputs[1].out);
  assert.deepEqual(Buffer.from(picture.preview()), outputs[2].out);
  // The command's preview options, and a terminal's width choosing the form.
  const braille = run(nativeScreen2bmp, ["--preview=braille", path]).out;
  const painted = run(nativeScreen2bmp, ["--preview", "--color=always", path]).out;
  assert.deepEqual(Buffer.from(picture.preview({ form: "braille" })), braille);
  assert.deepEqual(Buffer.from(picture.preview({ color: "always" })), painted);
  assert.deepEqual(Buffer.from(picture.preview({ color: "never", form: "blocks" })), outputs[2].out);
  assert.deepEqual(Buffer.from(picture.preview({ columns: picture.width })), outputs[2].out);
  if (picture.width > 1 && picture.width <= 130000)
    assert.deepEqual(Buffer.from(picture.preview({ columns: Math.ceil(picture.width / 2) })), braille);
  // The ink is the picture the PBM shows: rows from the top, 1 for black.
  const pbm = outputs[1].out, head = `P4\n${picture.width} ${picture.height}\n`.length, rowBytes = Math.ceil(picture.width / 8);
  assert.equal(picture.ink.length, picture.width * picture.height);
  for (let y = 0; y < picture.height; ++y)
    for (let x = 0; x < picture.width; ++x)
      assert.equal(picture.ink[y * picture.width + x], (pbm[head + y * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1);
}

describe("fromImageScreen", () => {
  test("reads back every fixture as the native converter writes it", () => {
    for (const file of filesIn("tests/fixtures", "examples").filter((f) => f.endsWith(".bmp"))) {
      const doc = run(nativeBmp2screen, [file]).out.toString("latin1");
      agreesWithScreen2bmp(doc, "doc.xml");
      agreesWithScreen2bmp(Buffer.from(doc, "latin1"), "doc.xml");
    }
  });

  test("accepts and refuses what the native program does, with its messages", () => {
    for (const [what, doc] of Object.entries(documents)) {
      assert.doesNotThrow(() => agreesWithScreen2bmp(doc, `${what}.xml`), what);
    }
    for (const file of filesIn("fuzz/screen-corpus")) agreesWithScreen2bmp(readFileSync(file), relative(root, file));
  });
  test("refuses preview options the command does not take, in the command's words", () => {
    const picture = converter.fromImageScreen(diagonal);
    const cases = [
      [{ form: "dots" }, 'form "dots" is not one of blocks, braille'],
      [{ color: "yes" }, 'color "yes" is not one of auto, always, never'],
      [{ form: "toString" }, 'form "toString" is not one of blocks, braille'],
      [{ form: "constructor" }, 'form "constructor" is not one of blocks, braille'],
      [{ form: "__proto__" }, 'form "__proto__" is not one of blocks, braille'],
      [{ form: 1 }, "form 1 is not one of blocks, braille"],
      [{ form: "braille\n\u001b[31m" }, 'form "braille\\n\\x1B[31m" is not one of blocks, braille'],
      ["braille", "the preview's options must be an object"],
      [7, "the preview's options must be an object"],
    ];
    for (const [options, message] of cases)
      assert.throws(() => picture.preview(options), refusal(message), JSON.stringify(options));
    assert.deepEqual(picture.preview(undefined), picture.preview({}));
    assert.deepEqual(picture.preview(null), picture.preview({}));
    assert.equal(Buffer.from(picture.preview({ form: "braille" })).toString(),
      "3 x 9, fits a K series screen (144 x 40)\n⡑⠄\n⢌⠂\n⠀⠁\n");
  });
});

describe("what JavaScript hands over", () => {
  test("anything but bytes is refused with an ImageScreenError, never a TypeError", () => {
    const cases = [
      [() => converter.toImageScreen("BM"), "the bitmap must be a Uint8Array"],
      [() => converter.toImageScreen(undefined), "the bitmap must be a Uint8Array"],
      [() => converter.fromImageScreen(42), "the document must be a Uint8Array"],
      [() => converter.bitmapFromInk(1, 1, [1]), "the ink must be a Uint8Array"],
      [() => converter.isMonoBitmap({ length: 3 }), "the bytes must be a Uint8Array"],
      [() => converter.toImageScreen(new Uint8Array(0), "x.bmp", "bytes"), "the options must be an object"],
      [() => converter.toImageScreen(new Uint8Array(0), "x.bmp", { as: "text" }), 'as "text" is not one of string, bytes'],
    ];
    for (const [call, message] of cases) assert.throws(call, refusal(message), message);
  });

  test("every typed array and ArrayBuffer is taken as its bytes", () => {
    const bytes = readFileSync(`${root}/examples/diagonal.bmp`);
    const expected = converter.toImageScreen(bytes, "d.bmp").document;
    const copy = new Uint8Array(bytes);
    for (const given of [copy.buffer, new DataView(copy.buffer), new Uint8ClampedArray(copy.buffer),
      new Uint8Array(Uint8Array.from([0, 0, 0, ...bytes]).buffer, 3)])
      assert.equal(converter.toImageScreen(given, "d.bmp").document, expected);
  });
});

describe("the document as bytes", () => {
  test("is the string form's characters, byte for byte, for every fixture and failure alike", () => {
    const files = filesIn("tests/fixtures", "examples").filter((f) => f.endsWith(".bmp"));
    for (const file of files) {
      const bytes = readFileSync(file);
      let text;
      try {
        text = converter.toImageScreen(bytes, "in.bmp");
      } catch (e) {
        assert.throws(() => converter.toImageScreen(bytes, "in.bmp", { as: "bytes" }), refusal(e.message, e.warnings));
        continue;
      }
      const raw = converter.toImageScreen(bytes, "in.bmp", { as: "bytes" });
      assert.ok(raw.document instanceof Uint8Array);
      assert.deepEqual(raw.warnings, text.warnings);
      assert.equal(Buffer.from(raw.document).toString("latin1"), text.document, file);
      assert.deepEqual(converter.toImageScreen(bytes, "in.bmp", { as: "string" }), text);
      const pieces = [];
      const written = converter.toImageScreen(bytes, "in.bmp", { write: (piece) => pieces.push(Buffer.from(piece)) });
      assert.deepEqual(written, { written: text.document.length, warnings: text.warnings });
      assert.equal(Buffer.concat(pieces).toString("latin1"), text.document, file);
    }
  });

  test("goes to write in pieces of 1 MiB that stop when write answers false, or throws", () => {
    // 2896 x 2896: a document of 2 MB, in two pieces.
    const bytes = monoBitmap({ width: 2896, height: 2896, fill: 0x5a });
    const { document } = converter.toImageScreen(bytes, "big.bmp");
    const sizes = [];
    converter.toImageScreen(bytes, "big.bmp", { write: (piece) => { sizes.push(piece.length); } });
    assert.deepEqual(sizes, [2 ** 20, document.length - 2 ** 20]);
    assert.deepEqual(converter.toImageScreen(bytes, "big.bmp", { write: () => false }), { written: 0, warnings: [
      "This image is too wide for a K series phone", "This image is too tall for a K series phone"] });
    const before = converter.memoryBytes;
    const full = new Error("disk full");
    for (let i = 0; i < 200; ++i)
      assert.throws(() => converter.toImageScreen(bytes, "big.bmp", { write: () => { throw full; } }), (e) => e === full);
    assert.equal(converter.memoryBytes, before);
    assert.equal(converter.toImageScreen(bytes, "big.bmp").document, document);
    assert.throws(() => converter.toImageScreen(bytes, "big.bmp", { write: "out.xml" }), refusal("write must be a function"));
    // A failure writes nothing.
    let called = false;
    assert.throws(() => converter.toImageScreen(bytes.subarray(0, 40), "cut.bmp", { write: () => { called = true; } }), ImageScreenError);
    assert.equal(called, false);
  });
});

describe("bitmapFromInk", () => {
  test("round trips drawn pictures through the converter and matches screen2bmp", () => {
    let seed = 11;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) >> 16) & 1;
    for (const [width, height] of [[1, 1], [3, 9], [8, 8], [33, 7], [144, 40], [600, 300]]) {
      const ink = Uint8Array.from({ length: width * height }, random);
      const bmp = converter.bitmapFromInk(width, height, ink);
      const { document, warnings } = converter.toImageScreen(bmp, "drawn.bmp");
      assert.deepEqual(warnings, width > 144 ? ["This image is too wide for a K series phone", "This image is too tall for a K series phone"] : []);
      const back = converter.fromImageScreen(document);
      assert.deepEqual([back.width, back.height], [width, height]);
      assert.deepEqual(back.ink, ink);
      // Exactly the bitmap that screen2bmp writes for that document.
      const path = writeTemp(work, "drawn.xml", document);
      assert.deepEqual(Buffer.from(bmp), run(nativeScreen2bmp, [path]).out);
    }
  });

  test("refuses sizes and ink that give no picture, and stays usable", () => {
    const cases = [
      [0, 3, new Uint8Array(0), "width 0 is not a whole number from 1 to 2147483647"],
      [3, 2.5, new Uint8Array(0), "height 2.5 is not a whole number from 1 to 2147483647"],
      [undefined, 1, new Uint8Array(0), "width NaN is not a whole number from 1 to 2147483647"],
      [3, Infinity, new Uint8Array(0), "height Infinity is not a whole number from 1 to 2147483647"],
      [2147483648, 1, new Uint8Array(0), "width 2147483648 is not a whole number from 1 to 2147483647"],
      ["three", 1, new Uint8Array(0), "width NaN is not a whole number from 1 to 2147483647"],
      [3, 3, new Uint8Array(8), "the ink holds 8 bytes, but a 3 x 3 picture needs 9"],
    ];
    for (const [width, height, ink, message] of cases) {
      assert.throws(() => converter.bitmapFromInk(width, height, ink), (e) => e instanceof ImageScreenError && e.message === message);
    }
    assert.equal(converter.bitmapFromInk(1, 1, new Uint8Array([1])).length, 66);
  });
});

describe("shownName", () => {
  test("shows a file's name as bmp2screen's messages show it, escaped and whole", () => {
    const cases = [
      ["plain.bmp", "plain.bmp"],
      ["caf\u00e9 \u2603.bmp", "caf\u00e9 \u2603.bmp"],
      ["invoice\u202Egnp.exe.bmp", "invoice\\u202Egnp.exe.bmp"],
      ["x\u2067y\u2028z.bmp", "x\\u2067y\\u2028z.bmp"],
      ["bell\x07 tab\t line\nfeed\x7f.bmp", "bell\\x07 tab\\t line\\nfeed\\x7F.bmp"],
      ["next\u0085line.bmp", "next\\u0085line.bmp"],
      // Longer than the 40 characters a value shows: a name is shown whole.
      ["n".repeat(200) + ".bmp", "n".repeat(200) + ".bmp"],
    ];
    const dir = tempDir(), notBitmap = Buffer.from("PK".padEnd(80, "x"));
    for (const [name, shown] of cases) {
      assert.equal(converter.shownName(name), shown, JSON.stringify(name));
      // The native program's message for a file of that name, and the module's.
      writeTemp(dir, name, notBitmap);
      const native = run(nativeBmp2screen, [name], { cwd: dir });
      assert.deepEqual([native.status, native.err], [255, `${shown} is not a valid bitmap file\n`], JSON.stringify(name));
      assert.throws(() => converter.toImageScreen(notBitmap, name), refusal(`${shown} is not a valid bitmap file`));
    }
    assert.equal(converter.shownName(42), "42");
  });
});

describe("the package README", () => {
  test("names every member that the declarations give the converter and a fitter", () => {
    const declared = readFileSync(join(packageDir, "index.d.ts"), "utf8");
    const readme = readFileSync(join(packageDir, "README.md"), "utf8");
    for (const name of ["Converter", "Fitter"]) {
      const body = declared.slice(declared.indexOf(`export interface ${name} {`));
      const members = [...body.slice(0, body.indexOf("\n}")).matchAll(/^  (?:readonly )?(\w+)[(?:]/gm)].map((m) => m[1]);
      assert.ok(members.length >= 4, name);
      for (const member of members) assert.match(readme, new RegExp(`\`${member}\\b`), `${name}.${member}`);
    }
    // The converter itself has each of them, and nothing more.
    assert.deepEqual(Object.keys(converter).sort(), ["bitmapFromInk", "fileFormat", "fitChoices", "fitFile", "fitPicture", "fitter",
      "fitterFromFile", "fromImageScreen", "isMonoBitmap", "memoryBytes", "screen", "screenFromBitmap", "screenFromInk",
      "shownName", "textChoices", "textScreen", "toImageScreen"]);
  });
});
