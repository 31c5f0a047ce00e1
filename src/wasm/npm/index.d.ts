/** A refusal or failure: `message` is the program's message without its line feed. */
export declare class ImageScreenError extends Error {
  readonly name: "ImageScreenError";
  /** The warnings given before the failure, in order. */
  readonly warnings: string[];
}

export interface ImageScreen {
  /** Exactly what `bmp2screen NAME` prints on Linux. */
  document: string;
  /** The messages it prints on standard error, in order, each without its line feed. */
  warnings: string[];
}

export interface ScreenPicture {
  width: number;
  height: number;
  /** screen2bmp's warnings, without the `screen2bmp: ` prefix and the line feed. */
  warnings: string[];
  /** width x height bytes, rows from the top, left to right: 1 for ink, 0 for none. */
  ink: Uint8Array;
  /** The first line of `screen2bmp --preview NAME`, without its line feed. */
  caption: string;
  /** Byte for byte what `screen2bmp NAME` writes: a one-bit bitmap, black first. */
  bmp(): Uint8Array;
  /** Byte for byte what `screen2bmp --pbm NAME` writes. */
  pbm(): Uint8Array;
  /**
   * Byte for byte what `screen2bmp --preview NAME` writes to a file (UTF-8 text); the
   * options are the command's: `form` as `--preview=FORM`, `color` as `--color=WHEN`.
   * There is no terminal, so `auto` paints nothing and the form is blocks, unless
   * `columns` gives a terminal's width: then the form is chosen as on that terminal.
   */
  preview(options?: PreviewOptions): Uint8Array;
}

export interface PreviewOptions {
  form?: "blocks" | "braille";
  color?: "auto" | "always" | "never";
  columns?: number;
}

export interface Converter {
  /**
   * Converts a one-bit Windows bitmap. `name` stands wherever a message shows the path.
   * @throws {ImageScreenError} with bmp2screen's failure message; for an input of 2 GiB
   * or more, which the module cannot hold, before any of it is copied; and for a document
   * longer than the 536870888 characters that a string can hold, which bmp2screen would write.
   */
  toImageScreen(bytes: Uint8Array, name?: string): ImageScreen;
  /**
   * Reads an image screen document back (UTF-8, or UTF-16 with a byte order mark).
   * `name` stands in the `NAME:LINE:` place of messages.
   * @throws {ImageScreenError} with screen2bmp's message, without its prefix.
   */
  fromImageScreen(document: string | Uint8Array, name?: string): ScreenPicture;
  /**
   * The one-bit bitmap, black first, that screen2bmp writes for the picture that `ink`
   * draws (width x height bytes, rows from the top; any byte but 0 is ink).
   * @throws {ImageScreenError} for a size that is not a whole number from 1 to
   * 2147483647 or an `ink` of the wrong length.
   */
  bitmapFromInk(width: number, height: number, ink: Uint8Array): Uint8Array;
  /**
   * Fits a decoded picture to the 144 x 40 screen, as the page does: a box filter in linear
   * light, placed on a background, then one bit by a threshold on luma or by dithering.
   * Give it the RGBA rows in strips, `finish()`, then `render()` as often as the settings change,
   * and `free()` it when done. Any number of fitters may live side by side.
   * @throws {ImageScreenError} for a size that is not a whole number from 1 to 1048576.
   */
  fitter(width: number, height: number): Fitter;
  /** True when `bytes` begin as a one-bit Windows bitmap, the input `toImageScreen` is for. */
  isMonoBitmap(bytes: Uint8Array): boolean;
  /** Bytes of memory the module holds now: it grows as pictures need it, up to 4 GiB. */
  readonly memoryBytes: number;
  /** The K series screen's size, 144 x 40, that `fitter()` fits to. Read-only. */
  readonly screen: { readonly width: number; readonly height: number };
  /** The fitter's choices, each its names in order, and its defaults, as the converter has them. Read-only. */
  readonly fitChoices: FitChoices;
}

export interface FitChoices {
  readonly scale: readonly NonNullable<FitSettings["scale"]>[];
  readonly halign: readonly NonNullable<FitSettings["halign"]>[];
  readonly valign: readonly NonNullable<FitSettings["valign"]>[];
  readonly dither: readonly NonNullable<FitSettings["dither"]>[];
  /** What `render()` takes for a setting it is not given. */
  readonly defaults: Readonly<Required<FitSettings>>;
}

/**
 * A setting that is absent takes its value from `fitChoices.defaults`. A name that is not among
 * `fitChoices`' is the default too, except that an alignment may go by the other axis's name in its
 * place ("top" across is "left").
 */
export interface FitSettings {
  scale?: "fit" | "stretch" | "none";
  halign?: "left" | "center" | "right";
  valign?: "top" | "middle" | "bottom";
  /** sRGB, 0 to 255 each. */
  background?: [number, number, number];
  dither?: "none" | "floyd-steinberg" | "atkinson" | "bayer";
  /** A pixel whose luma (299 R + 587 G + 114 B over sRGB values, / 1000) is below it is ink. */
  threshold?: number;
  invert?: boolean;
}

export interface Fitter {
  /** RGBA rows (sRGB, straight alpha) from picture row `top` on, width x 4 bytes each. */
  addRows(top: number, rgba: Uint8Array | Uint8ClampedArray): void;
  finish(): void;
  /** The part of the picture that shows at 1:1; `needed` says render() must be given its RGBA. */
  window(settings: FitSettings): { x: number; y: number; width: number; height: number; needed: boolean };
  /** All that the fitted picture gives for these settings, from one call into the module. */
  render(settings: FitSettings, windowRgba?: Uint8Array | Uint8ClampedArray): FittedScreen;
  /** Frees its memory in the module; any later call throws an ImageScreenError. */
  free(): void;
}

export interface FittedScreen {
  /** The screen's size, as `screen` gives it. */
  width: number;
  height: number;
  /** The screen's 144 x 40 ink, rows from the top, 1 for ink. */
  ink: Uint8Array;
  /** What `bmp2screen` prints for `bmp`. */
  document: string;
  /** The one-bit bitmap of the ink, black first. */
  bmp: Uint8Array;
  /** The first line of the document's preview. */
  caption: string;
  warnings: string[];
}

/** Instantiates the converter. Nothing is fetched: the WebAssembly is inside the package. */
export declare function load(): Promise<Converter>;
