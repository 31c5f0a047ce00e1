// The converter, compiled from the same C++ as the bmp2screen and screen2bmp
// programs. This layer only copies bytes into the module and results out of
// it; every check, message and rule is the C++ one. Each call hands the
// module its own blocks and reads back its own result, which it frees at
// once (src/wasm/bindings.cpp gives the order of calls).
import createCore from "./bmp2screen-core.mjs";

/** A refusal or failure, with the program's message and the warnings before it. */
export class ImageScreenError extends Error {
  constructor(message, warnings) {
    super(message);
    this.name = "ImageScreenError";
    this.warnings = warnings;
  }
}

const utf8 = new TextDecoder("utf-8");
const encoder = new TextEncoder();
const nodeBuffer = typeof globalThis.Buffer === "function" ? globalThis.Buffer : null;
const formats = { bmp: 0, pbm: 1 };
// The longest string V8 makes (Node, Chromium): a longer document is refused.
const longestString = 0x1fffffe8;
// What a memory message is for: the bitmap's, the document's, the picture's.
const forBitmap = 0, forDocument = 1, forPicture = 2;

// An object and everything in it made read-only.
function frozen(value) {
  if (value && typeof value === "object") Object.values(value).forEach(frozen);
  return Object.freeze(value);
}

function bytesOf(value, what) {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  throw new TypeError(`${what} must be a Uint8Array`);
}

export async function load() {
  const core = await createCore();
  // The heap's views are replaced whenever memory grows: take them afresh.
  const heap = () => core.HEAPU8;
  const view = (pointer, size) => heap().subarray(pointer >>> 0, (pointer >>> 0) + (size >>> 0));
  const text = (pointer, size) => utf8.decode(view(pointer, size));

  // A result read whole, then freed.
  const read = (result) => {
    const warnings = [];
    const count = core._b2s_result_warning_count(result) >>> 0;
    for (let i = 0; i < count; ++i)
      warnings.push(text(core._b2s_result_warning(result, i), core._b2s_result_warning_size(result, i)));
    const out = {
      failed: core._b2s_result_failed(result) === 1,
      failure: text(core._b2s_result_failure(result), core._b2s_result_failure_size(result)),
      warnings,
      caption: text(core._b2s_result_caption(result), core._b2s_result_caption_size(result)),
      width: core._b2s_result_width(result),
      height: core._b2s_result_height(result),
      fitter: core._b2s_result_fitter(result) >>> 0,
      pointer: (i) => core._b2s_result_bytes(result, i) >>> 0,
      size: (i) => core._b2s_result_bytes_size(result, i) >>> 0,
    };
    out.bytes = (i) => view(out.pointer(i), out.size(i)).slice();
    return out;
  };

  // The memory messages come from the C++ too, once, for the calls that the
  // module refuses before they start.
  const memoryTexts = [forBitmap, forDocument, forPicture].map((kind) => {
    const result = core._b2s_memory_message(kind);
    const message = read(result).failure;
    core._b2s_result_free(result);
    return message;
  });
  const outOfMemory = (kind, name) =>
    new ImageScreenError(kind === forBitmap ? memoryTexts[kind] : `${name}${memoryTexts[kind]}`, []);

  // Copies bytes into a block of the module's own; 0 when there is no room.
  const hand = (bytes) => {
    const pointer = core._b2s_block(bytes.length) >>> 0;
    if (pointer) heap().set(bytes, pointer);
    return pointer;
  };

  // One call: its blocks handed over, its result read and freed. `take`
  // reads what the call gave, before the result is freed.
  const call = (kind, name, inputs, operation, take) => {
    const blocks = [];
    for (const bytes of inputs) {
      const pointer = hand(bytes);
      if (!pointer) {
        blocks.forEach((b) => core._b2s_block_free(b));
        throw outOfMemory(kind, name);
      }
      blocks.push(pointer);
    }
    let result;
    try {
      result = operation(...blocks);
    } catch (error) {
      // The module ended the call itself: it found no memory at all.
      if (error instanceof WebAssembly.RuntimeError) throw outOfMemory(kind, name);
      throw error;
    }
    if (!result) throw outOfMemory(kind, name);
    try {
      const r = read(result);
      if (r.failed) throw new ImageScreenError(r.failure, r.warnings);
      return take(r);
    } finally {
      core._b2s_result_free(result);
    }
  };

  // The document in a result as a string: it is ASCII, and Node's latin1
  // decoding is the fastest way there.
  const documentOf = (r) =>
    nodeBuffer
      ? nodeBuffer.from(heap().buffer, r.pointer(1), r.size(1)).toString("latin1")
      : utf8.decode(view(r.pointer(1), r.size(1)));

  const writePicture = (width, height, ink, format) => {
    const bytes = bytesOf(ink, "ink");
    return call(forBitmap, "", [bytes], (i) =>
      core._b2s_write_picture(Number(width), Number(height), formats[format], i, bytes.length), (r) => r.bytes(0));
  };
  // screen2bmp --preview[=FORM] --color=WHEN, to memory: there is no
  // terminal, so auto paints nothing, and the form is blocks unless
  // `columns` gives a terminal's width to choose it by.
  const previewForms = { blocks: 0, braille: 1 };
  const preview = (width, height, ink, options) => {
    if (options !== undefined && (options === null || typeof options !== "object"))
      throw new TypeError("the preview's options must be an object");
    const { form, color = "auto", columns = 0 } = options ?? {};
    if (form !== undefined && !Object.hasOwn(previewForms, form)) throw new TypeError(`form must be "blocks" or "braille"`);
    if (!["auto", "always", "never"].includes(color)) throw new TypeError(`color must be "auto", "always" or "never"`);
    const bytes = bytesOf(ink, "ink");
    const formNumber = form === undefined ? -1 : previewForms[form];
    return call(forBitmap, "", [bytes], (i) =>
      core._b2s_preview(Number(width), Number(height), formNumber, Number(columns) || 0, color === "always" ? 1 : 0, i,
        bytes.length), (r) => r.bytes(0));
  };

  // The screen's size and the fitter's choices, each a list of names in
  // order, and its defaults: the C++'s, taken once.
  const { screen, fitChoices } = call(forBitmap, "", [], () => core._b2s_fit_choices(), (r) => ({
    screen: frozen({ width: r.width, height: r.height }),
    fitChoices: frozen(JSON.parse(text(r.pointer(0), r.size(0)))),
  }));
  const defaults = fitChoices.defaults;
  // A choice by its index in its list, which is what the module takes. A
  // name not in the list, or none, is the default, as it always was; an
  // alignment may go by the other axis's name in its place ("top" across is
  // "left"), as it always could.
  const index = (key, name, also = []) => {
    for (const names of [fitChoices[key], also]) {
      const i = names.indexOf(name);
      if (i >= 0) return i;
    }
    return fitChoices[key].indexOf(defaults[key]);
  };
  const halign = (settings) => index("halign", settings.halign, fitChoices.valign);
  const valign = (settings) => index("valign", settings.valign, fitChoices.halign);

  // A fitter not freed by its user is freed when it is collected: a backstop only.
  const unfreed = new FinalizationRegistry((pointer) => core._b2s_fit_free(pointer));

  return {
    get screen() {
      return screen;
    },

    get fitChoices() {
      return fitChoices;
    },

    toImageScreen(bytes, name = "bitmap.bmp") {
      const input = bytesOf(bytes, "bytes");
      const nameBytes = encoder.encode(String(name));
      return call(forBitmap, String(name), [nameBytes, input],
        (n, i) => core._b2s_to_image_screen(n, nameBytes.length, i, input.length, longestString),
        (r) => ({ document: documentOf(r), warnings: r.warnings }));
    },

    fromImageScreen(document, name = "screen.xml") {
      const input = typeof document === "string" ? encoder.encode(document) : bytesOf(document, "document");
      const nameBytes = encoder.encode(String(name));
      const { width, height, warnings, caption, ink } = call(forDocument, String(name), [nameBytes, input],
        (n, i) => core._b2s_from_image_screen(n, nameBytes.length, i, input.length),
        (r) => ({ width: r.width, height: r.height, warnings: r.warnings, caption: r.caption, ink: r.bytes(0) }));
      return {
        width,
        height,
        warnings,
        caption,
        ink,
        bmp: () => writePicture(width, height, ink, "bmp"),
        pbm: () => writePicture(width, height, ink, "pbm"),
        preview: (options) => preview(width, height, ink, options),
      };
    },

    fitter(width, height) {
      let pointer = call(forBitmap, "", [], () => core._b2s_fit_start(Number(width), Number(height)),
        (r) => r.fitter);
      const handle = {};
      unfreed.register(handle, pointer, handle);
      const live = () => {
        if (!pointer) throw new ImageScreenError("the fitter has been freed", []);
        return pointer;
      };
      return Object.assign(handle, {
        addRows(top, rgba) {
          const rows = bytesOf(rgba, "rgba");
          const fitter = live();
          call(forBitmap, "", [rows], (block) => core._b2s_fit_rows(fitter, Number(top), block, rows.length), () => {});
        },
        finish() {
          core._b2s_fit_finish(live());
        },
        window(settings = {}) {
          const fitter = live();
          return call(forBitmap, "", [], () => core._b2s_fit_window(fitter, halign(settings), valign(settings)),
            (r) => {
              const [x, y, w, h] = new Uint32Array(r.bytes(0).buffer);
              return { x, y, width: w, height: h, needed: r.width === 1 };
            });
        },
        render(settings = {}, windowRgba) {
          const fitter = live();
          const window = windowRgba ? bytesOf(windowRgba, "window") : new Uint8Array(0);
          // Three levels, which the core refuses unless whole numbers from 0 to 255.
          const background = settings.background ?? defaults.background;
          const [red, green, blue] = Array.isArray(background) || ArrayBuffer.isView(background)
            ? Array.from(background, Number) : [NaN, NaN, NaN];
          return call(forBitmap, "", [window], (w) => core._b2s_fit_render(fitter, index("scale", settings.scale),
            halign(settings), valign(settings), red, green, blue, index("dither", settings.dither),
            Number(settings.threshold ?? defaults.threshold), (settings.invert ?? defaults.invert) ? 1 : 0, w,
            window.length, longestString),
          (r) => ({ width: r.width, height: r.height, ink: r.bytes(0), document: documentOf(r), bmp: r.bytes(2),
            caption: r.caption, warnings: r.warnings }));
        },
        free() {
          if (!pointer) return;
          unfreed.unregister(handle);
          core._b2s_fit_free(pointer);
          pointer = 0;
        },
      });
    },

    isMonoBitmap(bytes) {
      // The signature and the info header say it.
      const head = bytesOf(bytes, "bytes").subarray(0, 64);
      const block = hand(head);
      if (!block) throw outOfMemory(forBitmap, "");
      return core._b2s_is_mono_bitmap(block, head.length) === 1;
    },

    bitmapFromInk(width, height, ink) {
      return writePicture(width, height, ink, "bmp");
    },

    get memoryBytes() {
      return heap().length;
    },
  };
}
