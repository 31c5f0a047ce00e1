/**
 * The one shape of every refusal and failure, whatever the call: `message` is the program's
 * message without its line feed. Values of the wrong kind (a string for bytes, say) are
 * refused with it too, never with a TypeError.
 */
export declare class ImageScreenError extends Error {
  readonly name: "ImageScreenError";
  /** The warnings given before the failure, in order. */
  readonly warnings: string[];
}

export interface ImageScreen<Document = string> {
  /** Exactly what `bmp2screen NAME` prints on Linux: a string, or its bytes (ASCII) when asked for. */
  document: Document;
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
  toImageScreen(bytes: Uint8Array, name?: string, options?: { as?: "string" }): ImageScreen<string>;
  /**
   * The same document as bytes, for a caller who writes it to a file: no string is made, so a
   * document of any length the module holds is given.
   */
  toImageScreen(bytes: Uint8Array, name: string, options: { as: "bytes" }): ImageScreen<Uint8Array>;
  /**
   * The same document handed to `write` once it is whole, in pieces of at most 1 MiB, for a
   * caller who writes it to a file (`(piece) => writeSync(fd, piece)`): no string or copy is
   * made, which for a large document is most of the time. Each piece is a view of the module's
   * memory, good only until `write` returns; `write` answering `false` stops the pieces. Nothing
   * is written after a failure. `written` is the number of bytes handed over. An exception
   * thrown by `write` is thrown on by `toImageScreen`, the converter usable after it.
   */
  toImageScreen(bytes: Uint8Array, name: string, options: { write: (piece: Uint8Array) => unknown }):
    { written: number; warnings: string[] };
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
   * Fits a decoded picture to the 144 x 40 screen, as the page does: reduced in linear light,
   * turned, placed on a background, toned, then made one bit by a threshold or by dithering.
   * Give it the RGBA rows in strips, `finish()`, then `render()` as often as the settings change,
   * and `free()` it when done. Any number of fitters may live side by side.
   * @throws {ImageScreenError} for a size that is not a whole number from 1 to 1048576.
   */
  fitter(width: number, height: number): Fitter;
  /**
   * What a fitter's `render(settings)` gives, for a caller who has the whole picture: `rgba` is
   * width x height pixels of RGBA, rows from the top.
   * @throws {ImageScreenError} for a size or a length that do not agree, or a refused setting.
   */
  fitPicture(rgba: Uint8Array | Uint8ClampedArray, width: number, height: number, settings?: FitSettings & TextSettings): FittedScreen;
  /**
   * A picture file (PNG, JPEG, GIF, WebP or BMP, told by its content) fitted to the screen, as
   * `img2screen` fits it: read by the same decoders, in strips (a JPEG shrunk as it is decoded
   * where the screen allows), EXIF orientation applied, so that only the file and a strip are
   * held. Gives what `fitPicture` gives, and `decoder`, the format whose decoder read it. A
   * one-bit BMP is fitted as any picture is (`toImageScreen` converts one as it stands).
   * `settings` are `fitPicture`'s and `maxPixels`, `img2screen --max-pixels`: a picture of more
   * pixels, by its header, is refused before any is decoded. `name` stands for the file in
   * messages and warnings, which are img2screen's without its `img2screen: ` prefix.
   * @throws {ImageScreenError} for a damaged or unknown file, in img2screen's words, or a
   * refused setting.
   */
  fitFile(bytes: Uint8Array | ArrayBuffer, settings?: FitSettings & TextSettings & FileSettings, name?: string): FileScreen;
  /**
   * A fitter holding a picture file read as `fitFile` reads it (its settings, `maxPixels`
   * among them, and `name` alike), decoded once for `settings`: its `render()` takes no window,
   * and decodes the file again only for settings that change what it is read for (1:1 or
   * back, a quarter turn) or move the window at 1:1: each screen is `fitFile`'s. Its `decoder` names the format whose decoder read it.
   * @throws {ImageScreenError} as `fitFile` does.
   */
  fitterFromFile(bytes: Uint8Array | ArrayBuffer, settings?: FitSettings & TextSettings & FileSettings, name?: string): FileFitter;
  /**
   * The format whose decoder `fitFile` reads `bytes` with ("PNG", "JPEG", "GIF", "WebP", "BMP"),
   * told by their first bytes as `fitFile` tells it, or null for none of them.
   */
  fileFormat(bytes: Uint8Array | ArrayBuffer): FileScreen["decoder"] | null;
  /**
   * A screen from ink already one bit, 144 x 40 bytes, rows from the top, any byte but 0 ink
   * (a touched-up screen, a one-bit bitmap's): its text set on it, and its bitmap and document
   * made. Takes `fitPicture`'s settings; the fitter's are checked and have nothing to do.
   * @throws {ImageScreenError} for ink of another size, or a refused setting.
   */
  screenFromInk(ink: Uint8Array | Uint8ClampedArray, settings?: FitSettings & TextSettings): TextScreen;
  /**
   * A screen of text alone, as `img2screen --text LINE` with no picture writes it: only the
   * text settings (`text`, `font`, `text-align`, `text-place`, `text-mode`, `text-layout`) are
   * taken; with no picture `text-layout` changes nothing.
   * @throws {ImageScreenError} for a character the font lacks ("text line 1: the font
   * spleen-5x8 has no character U+0416"), or a refused setting.
   */
  textScreen(settings: TextSettings): TextScreen;
  /**
   * A one-bit Windows bitmap converted as it stands, as `toImageScreen` converts it, with what
   * `fromImageScreen` would read back from its document: its size, its ink (rows from the top,
   * 1 for ink), the caption, the document and the bitmap as `bmp2screen` writes it from the ink.
   * @throws {ImageScreenError} with bmp2screen's message, as `toImageScreen` does.
   */
  screenFromBitmap(bytes: Uint8Array, name?: string):
    { width: number; height: number; ink: Uint8Array; caption: string; document: string; bmp: Uint8Array; warnings: string[] };
  /** True when `bytes` begin as a one-bit Windows bitmap, the input `toImageScreen` is for. */
  isMonoBitmap(bytes: Uint8Array): boolean;
  /**
   * A file's name as the converter's messages show it, whole: controls, line and paragraph
   * separators, bidirectional controls and bytes that are not UTF-8 escaped (U+202E shows as
   * the six characters `\u202E`), the rest as it is. For a page that shows a chosen file's name.
   */
  shownName(name: string): string;
  /** Bytes of memory the module holds now: it grows as pictures need it, up to 4 GiB. */
  readonly memoryBytes: number;
  /** The K series screen's size, 144 x 40, that `fitter()` fits to. Read-only. */
  readonly screen: { readonly width: number; readonly height: number };
  /** The fitter's choices, each its names in order, its ranges and its defaults, as the converter has them. Read-only. */
  readonly fitChoices: FitChoices;
  /** The text settings' choices, ranges and defaults; null in a package built without the fonts. Read-only. */
  readonly textChoices: TextChoices | null;
}

export interface FitChoices {
  readonly scale: readonly NonNullable<FitSettings["scale"]>[];
  readonly halign: readonly NonNullable<FitSettings["halign"]>[];
  readonly valign: readonly NonNullable<FitSettings["valign"]>[];
  readonly dither: readonly NonNullable<FitSettings["dither"]>[];
  readonly refine: readonly NonNullable<FitSettings["refine"]>[];
  readonly levels: readonly NonNullable<FitSettings["levels"]>[];
  readonly rotate: readonly Extract<NonNullable<FitSettings["rotate"]>, string>[];
  readonly flip: readonly NonNullable<FitSettings["flip"]>[];
  /** Each number's least and most. */
  readonly ranges: { readonly threshold: readonly [number, number]; readonly brightness: readonly [number, number]; readonly contrast: readonly [number, number] };
  /** What `render()` takes for a setting it is not given. */
  readonly defaults: Readonly<{
    scale: NonNullable<FitSettings["scale"]>; halign: NonNullable<FitSettings["halign"]>;
    valign: NonNullable<FitSettings["valign"]>; background: [number, number, number];
    dither: NonNullable<FitSettings["dither"]>; refine: NonNullable<FitSettings["refine"]>; threshold: number; brightness: number; contrast: number;
    levels: NonNullable<FitSettings["levels"]>; rotate: Extract<NonNullable<FitSettings["rotate"]>, string>;
    flip: NonNullable<FitSettings["flip"]>; invert: boolean;
  }>;
}

export interface TextChoices {
  /** The built-in fonts' names, smallest cell first. */
  readonly font: readonly FontName[];
  readonly "text-align": readonly NonNullable<TextSettings["text-align"]>[];
  /** The places by name; a row is a number in `ranges["text-place"]`. */
  readonly "text-place": readonly ("top" | "middle" | "bottom")[];
  readonly "text-mode": readonly NonNullable<TextSettings["text-mode"]>[];
  readonly "text-layout": readonly NonNullable<TextSettings["text-layout"]>[];
  readonly ranges: { readonly "text-place": readonly [number, number] };
  readonly defaults: Readonly<{
    text: string; font: FontName; "text-align": NonNullable<TextSettings["text-align"]>;
    "text-place": "top" | "middle" | "bottom"; "text-mode": NonNullable<TextSettings["text-mode"]>;
    "text-layout": NonNullable<TextSettings["text-layout"]>;
  }>;
}

/**
 * The fitter's settings by name, each checked by the converter: a name it does not know, or a
 * value it does not take, is refused with an ImageScreenError that names the setting and what it
 * takes. A setting that is absent, undefined or null takes its value from `fitChoices.defaults`.
 * A value may also be given as the command line writes it ("90", "#ff0000", "true").
 */
export interface FitSettings {
  /** Inside keeping the shape, covering the screen and cropped, stretched, or at 1:1. */
  scale?: "fit" | "fill" | "stretch" | "none";
  halign?: "left" | "center" | "right";
  valign?: "top" | "middle" | "bottom";
  /** sRGB red, green and blue, 0 to 255 each; or "#rrggbb", "#rgb", "white", "black", 0xRRGGBB. */
  background?: [number, number, number] | Uint8Array | string | number;
  /** `auto` takes the threshold for a picture of few tones and Floyd-Steinberg for one of many. */
  dither?: "auto" | "none" | "floyd-steinberg" | "atkinson" | "bayer";
  /** `search` moves Floyd-Steinberg's dots, two neighbours swapped at a time, nearer the picture as the eye sees it; `none` leaves them. */
  refine?: "none" | "search";
  /** A pixel whose lightness (sRGB, 0 to 255) is below it is ink. Left out, `none` cuts at 128 and `auto`'s threshold between the picture's own paper and ink. */
  threshold?: number | `${number}`;
  /** -100 to 100, 0 no change. */
  brightness?: number | `${number}`;
  /** -100 to 100, 0 no change. */
  contrast?: number | `${number}`;
  /** `auto` stretches the picture's own darkest and lightest to black and white. */
  levels?: "none" | "auto";
  /** Clockwise, before fitting. */
  rotate?: "0" | "90" | "180" | "270" | 0 | 90 | 180 | 270;
  /** After the turn; horizontal swaps left and right. */
  flip?: "none" | "horizontal" | "vertical";
  /** True or false, 1 or 0, or as the command line writes it. */
  invert?: boolean | 0 | 1 | "true" | "false";
}

/** The built-in fonts, as `textChoices.font` lists them. */
export type FontName = "fixed-4x6" | "fixed-5x7" | "fixed-6x10" | "fixed-6x13" | "spleen-5x8" | "spleen-6x12" | "spleen-8x16";

/**
 * Text set on the screen once it is one bit, so that it is never dithered, by the same names as
 * `img2screen --text`. The order of the keys counts as the order of the options: a style holds
 * for the text given after it, and one given after the last text for that text.
 */
export interface TextSettings {
  /** Lines of text in the font, one for each line feed's piece. */
  text?: string;
  /** One of `textChoices.font`. */
  font?: FontName;
  "text-align"?: "left" | "center" | "right";
  /** Where the lines stand, or the row (0 to 39) of their top. */
  "text-place"?: "top" | "middle" | "bottom" | number | `${number}`;
  /**
   * Ink over the picture, light in a dark band, ink in a cleared band, or (the default) ink with
   * a paper outline one pixel wide around every glyph pixel. On paper, as text alone, all but
   * `light-on-dark` look the same.
   */
  "text-mode"?: "ink" | "light-on-dark" | "band" | "outline";
  /**
   * Over the picture (the default), or in a band of the lines' own height above or below it, or in
   * a column of the widest line's width left or right of it, one row or column of paper between;
   * the picture is fitted, with every fitting setting, into the rest. In a band or a column the
   * lines are one block, `text-align` aligning each within it and `text-place` placing the block
   * in a column; they are drawn as the font draws them, on paper (light on ink under `light-on-dark`).
   */
  "text-layout"?: "over" | "above" | "below" | "left" | "right";
}

/** What `fitFile` takes besides `fitPicture`'s settings. */
export interface FileSettings {
  /** At most this many pixels (width times height), as `img2screen --max-pixels`; default 268435456. */
  maxPixels?: number | `${number}`;
}

/** A fitted file's screen: as a fitted picture's, and the decoder that read it. */
export interface FileScreen extends FittedScreen {
  decoder: "PNG" | "JPEG" | "GIF" | "WebP" | "BMP";
}

/** A screen of text alone: as a fitted one, less how a picture was made one bit. */
export type TextScreen = Omit<FittedScreen, "oneBit" | "dither" | "unused">;

export interface Fitter {
  /** RGBA rows (sRGB, straight alpha) from picture row `top` on, width x 4 bytes each. */
  addRows(top: number, rgba: Uint8Array | Uint8ClampedArray): void;
  /** Ends the strips: the picture takes no more rows (render() does this too). */
  finish(): void;
  /**
   * The part of the picture that shows at 1:1 (in the room that `text-layout` leaves it);
   * `needed` says render() with these settings must be given its RGBA.
   */
  window(settings?: FitSettings & TextSettings): { x: number; y: number; width: number; height: number; needed: boolean };
  /**
   * All that the fitted picture gives for these settings, from one call into the module.
   * @throws {ImageScreenError} at 1:1 (`scale: "none"`) when `window()` says the window is
   * needed and `windowRgba` is missing or not its width x height x 4 bytes.
   */
  render(settings?: FitSettings & TextSettings, windowRgba?: Uint8Array | Uint8ClampedArray): FittedScreen;
  /** Frees its memory in the module; any later call throws an ImageScreenError. */
  free(): void;
}

/** A fitter made from a file: its rows are the file's, and `window()` is never `needed`. */
export interface FileFitter extends Fitter {
  decoder: FileScreen["decoder"];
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
  /** How it was made one bit, and why when `auto` chose: "Floyd-Steinberg (auto: many tones)". */
  oneBit: string;
  /**
   * The same, as the `dither` setting names it: `"none"` for the threshold, which the
   * `threshold` setting moves; never `"auto"`, which names what it chose.
   */
  dither: Exclude<FitSettings["dither"], "auto" | undefined>;
  /**
   * The fitter's settings that no value of would change this screen, the others kept:
   * `threshold` unless made one bit by the threshold, `refine` unless by Floyd-Steinberg,
   * `halign` or `valign` when the placed picture spans the screen that way.
   */
  unused: ("threshold" | "refine" | "halign" | "valign")[];
  warnings: string[];
}

/**
 * Instantiates the converter. Nothing is fetched: the WebAssembly is inside the package.
 * @throws {ImageScreenError} "not enough memory to load the converter" when its memory cannot be
 * had: V8 reserves some 10 GiB of address space for it, unless Node runs with
 * `--disable-wasm-trap-handler`, when 1.25 GiB do (Node 20 itself takes some 712 MiB of it).
 */
export declare function load(): Promise<Converter>;
