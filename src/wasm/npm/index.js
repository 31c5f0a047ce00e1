// The converter, compiled from the same C++ as the bmp2screen and screen2bmp
// programs. This layer only passes values to the module by name and hands
// back what it answers: every check, choice, message and rule is the C++
// one (src/wasm/, its *_calls.cpp files). Each call answers { value, warnings } or
// { failure, warnings }, which `answer` reads, here and nowhere else.
import createCore from "./bmp2screen-core.mjs";

/** A refusal or failure, with the program's message and the warnings before it. */
export class ImageScreenError extends Error {
  constructor(message, warnings) {
    super(message);
    this.name = "ImageScreenError";
    this.warnings = warnings;
  }
}

function answer({ value, failure, warnings }) {
  if (failure !== undefined) throw new ImageScreenError(failure, warnings);
  return value;
}

// An object and everything in it made read-only.
function frozen(value) {
  if (value && typeof value === "object") Object.values(value).forEach(frozen);
  return Object.freeze(value);
}

export async function load() {
  // The module's own pre-run code names a failure to instantiate it, which
  // is what running short of memory (or address space) at load gives.
  const settings = { printErr() {} };
  let core;
  try {
    core = await createCore(settings);
  } catch (error) {
    throw new ImageScreenError(settings.loadFailure ?? String(error), []);
  }

  const { screen, choices, textChoices: text } = answer(core.fitChoices());
  const fitChoices = frozen(choices);
  const textChoices = frozen(text ?? null);  // null when the package was built without the fonts
  frozen(screen);

  // A fitter not freed by its user is freed when it is collected: a backstop only.
  const unfreed = new FinalizationRegistry((fitter) => fitter.delete());
  // A fitter of the module's as JavaScript holds it: once freed, every call
  // answers as the module does for a freed fitter.
  const fitterHandle = (given) => {
    let fitter = given;
    const use = (call) => answer(fitter ? call(fitter) : core.freedFitter());
    const handle = {
      addRows: (top, rgba) => use((f) => f.addRows(top, rgba)),
      finish: () => use((f) => f.finish()),
      window: (settings) => use((f) => f.window(settings)),
      render: (settings, windowRgba) => use((f) => f.render(settings, windowRgba)),
      free() {
        if (!fitter) return;
        unfreed.unregister(handle);
        fitter.delete();
        fitter = null;
      },
    };
    unfreed.register(handle, fitter, handle);
    return handle;
  };

  const picture = ({ width, height, warnings, caption, ink }) => ({
    width, height, warnings, caption, ink,
    bmp: () => answer(core.writePicture(width, height, ink, "bmp")),
    pbm: () => answer(core.writePicture(width, height, ink, "pbm")),
    preview: (options) => answer(core.preview(width, height, ink, options)),
  });

  return {
    get screen() {
      return screen;
    },

    get fitChoices() {
      return fitChoices;
    },

    get textChoices() {
      return textChoices;
    },

    toImageScreen(bytes, name = "bitmap.bmp", options = undefined) {
      // An exception thrown by the caller's write is held here and thrown
      // once the module has ended the call, which it would otherwise leave midway.
      // The module reads the options itself, and says why where they throw.
      let write;
      try {
        write = options?.write;
      } catch {
        write = undefined;
      }
      if (typeof write !== "function") return answer(core.toImageScreen(bytes, name, options));
      let thrown = null;
      const held = (piece) => {
        try {
          return write(piece);
        } catch (error) {
          thrown = { error };
          return false;
        }
      };
      const result = answer(core.toImageScreen(bytes, name, Object.create(options, { write: { value: held } })));
      if (thrown) throw thrown.error;
      return result;
    },

    fromImageScreen(document, name = "screen.xml") {
      return picture(answer(core.fromImageScreen(document, name)));
    },

    fitter(width, height) {
      return fitterHandle(answer(core.startFitter(width, height)));
    },

    fitterFromFile(bytes, settings, name) {
      const { fitter, decoder } = answer(core.fitterFromFile(bytes, settings, name));
      return Object.assign(fitterHandle(fitter), { decoder });
    },

    fitPicture(rgba, width, height, settings) {
      return answer(core.fitPicture(rgba, width, height, settings));
    },

    fitFile(bytes, settings, name) {
      return answer(core.fitFile(bytes, settings, name));
    },

    textScreen(settings) {
      return answer(core.textScreen(settings));
    },

    fileFormat(bytes) {
      return answer(core.fileFormat(bytes));
    },

    screenFromInk(ink, settings) {
      return answer(core.screenFromInk(ink, settings));
    },

    screenFromBitmap(bytes, name = "bitmap.bmp") {
      return answer(core.screenFromBitmap(bytes, name));
    },

    isMonoBitmap(bytes) {
      return answer(core.isMonoBitmap(bytes));
    },

    shownName(name) {
      return answer(core.shownName(name));
    },

    bitmapFromInk(width, height, ink) {
      return answer(core.writePicture(width, height, ink, "bmp"));
    },

    get memoryBytes() {
      return core.HEAPU8.length;
    },
  };
}
