// Reading a chosen file: whether it is a document, and a picture as the
// browser decodes it, read in strips of RGBA into the converter's fitter.
const decoder = new TextDecoder();

// The text of a document as opened: UTF-16 by its byte order mark, else UTF-8.
export function decodeDocument(bytes) {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder("utf-16le").decode(bytes);
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder("utf-16be").decode(bytes);
  return decoder.decode(bytes);
}

export function isDocument(file, bytes) {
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

// The converter's own decoders (img2screen's) read the formats they know,
// and the browser the rest; with ?decoder=browser (or ?decoder=canvas) in
// the page's address the browser reads them all.
const moduleReading = !["browser", "canvas"].includes(new URLSearchParams(location.search).get("decoder"));

// Whether the converter reads the file itself, as img2screen does.
export function moduleReads(converter, bytes) {
  return moduleReading && typeof converter.fitterFromFile === "function" && converter.fileFormat(bytes) !== null;
}

// The file read by the converter into a fitter, decoded once for `options`;
// the converter decides when later settings need it read again.
export function filePicture(converter, bytes, name, options) {
  const fitter = converter.fitterFromFile(bytes, options, name);
  return {
    decoder: `the converter's ${fitter.decoder} decoder`,
    render: (settings) => fitter.render(settings),
    free: () => fitter.free(),
  };
}

// A file whose type says it is a picture that the browser will decode
// starts decoding at once, off the page's thread, while the page reads its
// bytes to tell what it is (a BMP may be one bit, converted as it is, and
// is not decoded before that is known): the decoded bitmap, or null.
const earlyTypes = new Set(moduleReading ? ["image/avif"] : ["image/jpeg", "image/png", "image/webp", "image/gif", "image/avif"]);
export function earlyDecoding(file) {
  return earlyTypes.has(file.type) ? createImageBitmap(file).catch(() => null) : null;
}

// A decoded picture no longer wanted: its fitter freed, and its decoded
// image let go at once rather than when collected.
function release(source) {
  source.fitter.free();
  source.image.close?.();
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
  if (frame) {
    const bgr = frame.format === "BGRX";
    return {
      image, frame, width, height, decoder: "frame",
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
    image, width, height, decoder: "canvas",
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
// wanted (`wanted()`): when not, it frees its fitter and gives null; else
// the picture to render (browserPicture).
// `times` takes how long it took, the strips and how it was read;
// `progress` the share of rows read.
export async function decodePicture(file, converter, { early, wanted, progress, times }) {
  const opened = performance.now();
  const source = await openPicture(file, early);
  times.decodeMs = performance.now() - opened;
  times.decoder = source.decoder;
  if (!wanted()) {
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
      progress(Math.min(height, top + stripRows) / height);
      if (performance.now() - answered > 30) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        answered = performance.now();
      }
      if (!wanted()) {
        await next.catch(() => {});
        release({ fitter, image });
        return null;
      }
    }
    fitter.finish();
    times.readMs = performance.now() - reading;
    return browserPicture(image, fitter);
  } catch (error) {
    if (fitter) release({ fitter, image }); else image.close?.();
    throw error;
  } finally {
    // The bitmap stays, for the window at 1:1; the frame over it is done with.
    source.frame?.close();
  }
}

// A picture the browser decoded, as the page renders it: `render(settings)`
// gives the converter's screen (the window at 1:1 read again from the
// image when the converter needs it), `free()` lets it go.
function browserPicture(image, fitter) {
  const source = { image, fitter };
  return {
    decoder: "the browser",
    render: (options) => fitter.render(options, windowPixels(source, options)),
    free: () => release(source),
  };
}

// The RGBA of the window that a render with `options` needs, when the
// converter says it needs one (at 1:1, a large picture's window is read
// again, exactly, from the image); undefined otherwise.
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
