// The converter, compiled from the same C++ as the bmp2screen and screen2bmp
// programs. This layer only copies bytes into the module and results out of
// it; every check, message and rule is the C++ one.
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
const formats = { bmp: 0, pbm: 1, preview: 2 };
const scales = { fit: 0, stretch: 1, none: 2 };
const dithers = { none: 0, "floyd-steinberg": 1, atkinson: 2, bayer: 3 };
const aligns = { left: -1, top: -1, center: 0, middle: 0, right: 1, bottom: 1 };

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

  const warnings = () => {
    const list = [];
    const count = core._b2s_warning_count() >>> 0;
    for (let i = 0; i < count; ++i) list.push(text(core._b2s_warning(i), core._b2s_warning_size(i)));
    return list;
  };
  const failure = () => {
    const error = new ImageScreenError(text(core._b2s_failure(), core._b2s_failure_size()), warnings());
    core._b2s_release();
    return error;
  };
  // Hands the name and the input to the module, ready for one call.
  const prepare = (name, input, document) => {
    const nameBytes = encoder.encode(String(name));
    const namePointer = core._b2s_name(nameBytes.length);
    if (!namePointer) throw failure();
    heap().set(nameBytes, namePointer >>> 0);
    const inputPointer = core._b2s_input(input.length, document ? 1 : 0);
    if (!inputPointer) throw failure();
    heap().set(input, inputPointer >>> 0);
  };
  const takeBytes = () => view(core._b2s_bytes(), core._b2s_bytes_size()).slice();
  const writePicture = (width, height, ink, format) => {
    prepare("", bytesOf(ink, "ink"), false);
    if (!core._b2s_write_picture(Number(width), Number(height), formats[format])) throw failure();
    const bytes = takeBytes();
    core._b2s_release();
    return bytes;
  };

  // screen2bmp --preview[=FORM] --color=WHEN, to memory: there is no
  // terminal, so auto paints nothing, and the form is blocks unless
  // `columns` gives a terminal's width to choose it by.
  const previewForms = { blocks: 0, braille: 1 };
  const writePreview = (width, height, ink, { form, color = "auto", columns = 0 } = {}) => {
    if (form !== undefined && !(form in previewForms)) throw new TypeError(`form must be "blocks" or "braille"`);
    if (!["auto", "always", "never"].includes(color)) throw new TypeError(`color must be "auto", "always" or "never"`);
    prepare("", bytesOf(ink, "ink"), false);
    const drawn = core._b2s_write_preview(Number(width), Number(height), form === undefined ? -1 : previewForms[form],
      Number(columns) || 0, color === "always" ? 1 : 0);
    if (!drawn) throw failure();
    const bytes = takeBytes();
    core._b2s_release();
    return bytes;
  };

  return {
    toImageScreen(bytes, name = "bitmap.bmp") {
      prepare(name, bytesOf(bytes, "bytes"), false);
      if (!core._b2s_to_image_screen()) throw failure();
      const pointer = core._b2s_bytes() >>> 0;
      const size = core._b2s_bytes_size() >>> 0;
      // The document is ASCII; Node's latin1 decoding is the fastest way to a string.
      const document = nodeBuffer
        ? nodeBuffer.from(heap().buffer, pointer, size).toString("latin1")
        : utf8.decode(view(pointer, size));
      const result = { document, warnings: warnings() };
      core._b2s_release();
      return result;
    },

    fromImageScreen(document, name = "screen.xml") {
      const input = typeof document === "string" ? encoder.encode(document) : bytesOf(document, "document");
      prepare(name, input, true);
      if (!core._b2s_from_image_screen()) throw failure();
      const width = core._b2s_width();
      const height = core._b2s_height();
      const ink = takeBytes();
      const result = {
        width,
        height,
        warnings: warnings(),
        ink,
        bmp: () => writePicture(width, height, ink, "bmp"),
        pbm: () => writePicture(width, height, ink, "pbm"),
        preview: (options = {}) => writePreview(width, height, ink, options),
      };
      core._b2s_release();
      return result;
    },

    fitter(width, height) {
      prepare("", new Uint8Array(0), false);
      if (!core._b2s_fit_start(Number(width), Number(height))) throw failure();
      core._b2s_release();
      const align = (name) => aligns[name] ?? 0;
      return {
        addRows(top, rgba) {
          const rows = bytesOf(rgba, "rgba");
          prepare("", rows, false);
          core._b2s_fit_rows(top >>> 0, (rows.length / (4 * width)) >>> 0);
          core._b2s_release();
        },
        finish() {
          core._b2s_fit_finish();
        },
        window(settings) {
          prepare("", new Uint8Array(0), false);
          const needed = core._b2s_fit_window(align(settings.halign), align(settings.valign)) === 1;
          const [x, y, w, h] = new Uint32Array(takeBytes().buffer);
          core._b2s_release();
          return { x, y, width: w, height: h, needed };
        },
        render(settings, windowRgba) {
          prepare("", windowRgba ? bytesOf(windowRgba, "window") : new Uint8Array(0), false);
          const [r, g, b] = settings.background ?? [255, 255, 255];
          const ok = core._b2s_fit_render(scales[settings.scale] ?? 0, align(settings.halign), align(settings.valign),
            r, g, b, dithers[settings.dither] ?? 0, Number(settings.threshold ?? 128), settings.invert ? 1 : 0);
          if (!ok) throw failure();
          const ink = takeBytes();
          core._b2s_release();
          return ink;
        },
      };
    },

    isMonoBitmap(bytes) {
      prepare("", bytesOf(bytes, "bytes"), false);
      const mono = core._b2s_is_mono_bitmap() === 1;
      core._b2s_release();
      return mono;
    },

    bitmapFromInk(width, height, ink) {
      return writePicture(width, height, ink, "bmp");
    },

    get memoryBytes() {
      return heap().length;
    },
  };
}
