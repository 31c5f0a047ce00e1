// index.d.ts against the module: the unions it declares for the settings
// are the converter's own tables (fitChoices, textChoices, and what the
// module takes for a boolean), and TypeScript (from npm, tests/npm) takes
// what the module takes and refuses a name it does not have.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { test } from "node:test";
import { ImageScreenError, load, packageDir, tempDir } from "./support.mjs";

const converter = await load();
const declared = readFileSync(join(packageDir, "index.d.ts"), "utf8");

// The string literals of a declared union, in order.
const literals = (union) => [...union.matchAll(/"([^"]*)"/g)].map((m) => m[1]);
const member = (name, key) => {
  const block = declared.slice(declared.indexOf(`export interface ${name} {`));
  const line = block.slice(0, block.indexOf("\n}")).match(new RegExp(`^  "?${key}"?\\?: (.*);$`, "m"));
  assert.ok(line, `${name} declares no ${key}`);
  return line[1];
};

test("the fonts and the text settings' choices are the module's", () => {
  const fonts = declared.match(/^export type FontName = (.*);$/m);
  assert.ok(fonts, "index.d.ts declares no FontName");
  assert.deepEqual(literals(fonts[1]), converter.textChoices.font);
  assert.equal(member("TextSettings", "font"), "FontName");
  for (const key of ["text-align", "text-mode", "text-layout"])
    assert.deepEqual(literals(member("TextSettings", key)), converter.textChoices[key], key);
  assert.deepEqual(literals(member("TextSettings", "text-place")), converter.textChoices["text-place"]);
});

test("the words declared for a boolean are those the module takes, and no word it takes is left out", () => {
  const words = literals(member("FitSettings", "invert"));
  const fitter = converter.fitter(2, 2);
  fitter.addRows(0, new Uint8Array(16).fill(128));
  const ink = (invert) => fitter.render({ invert, dither: "none" }).ink.join("");
  const takes = (word) => {
    try {
      return ink(word) === ink(true) ? "true" : ink(word) === ink(false) ? "false" : "other";
    } catch (e) {
      assert.ok(e instanceof ImageScreenError);
      return null;
    }
  };
  assert.notEqual(ink(true), ink(false));
  for (const word of words) assert.notEqual(takes(word), null, word);
  const tried = ["true", "false", "yes", "no", "on", "off", "1", "0", "y", "n", "t", "f", "True", "FALSE", "YES",
    "enable", "disable", "enabled", "disabled", "+1", "-0", "00", " 1", "1 ", ""];
  assert.deepEqual(tried.filter((word) => takes(word) !== null), words.filter((w) => tried.includes(w)));
  assert.deepEqual(words.filter((w) => !tried.includes(w)), []);
  fitter.free();
});

test("TypeScript takes what the module takes and refuses what it refuses", () => {
  let ts;
  try {
    ts = createRequire(import.meta.url)("typescript");
  } catch {
    assert.fail("no TypeScript in tests/npm/node_modules: tests/npm/run.sh installs it (npm ci)");
  }
  const work = tempDir();
  const file = join(work, "uses.mts");
  const fonts = converter.textChoices.font.map((f) => `{ font: "${f}" }`).join(", ");
  writeFileSync(file, `
import type { FitSettings, FittedScreen, TextSettings, Converter } from ${JSON.stringify(join(packageDir, "index.js"))};
declare const converter: Converter;
const taken: (FitSettings & TextSettings)[] = [
  { invert: "true" }, { invert: "false" }, { invert: true }, { invert: 1 }, { threshold: "64" }, { threshold: 64 },
  { rotate: 90 }, { rotate: "270" }, { "text-place": 5 }, { "text-place": "5" }, { "text-place": "bottom" },
  { background: "#ff0000" }, { background: [0, 0, 0] }, ${fonts},
];
converter.fitPicture(new Uint8Array(4), 1, 1, taken[0]);
const method: "none" | "floyd-steinberg" | "atkinson" | "bayer" = converter.fitPicture(new Uint8Array(4), 1, 1).dither;
const name: string = converter.shownName("a.png");
// @ts-expect-error: auto names no way a screen was made one bit
const chosen: FittedScreen["dither"] = "auto";
// @ts-expect-error: a screen of text alone was made one bit by no dithering
converter.textScreen({ text: "a" }).dither;
// @ts-expect-error: no such font
const font: TextSettings = { font: "fixed-4x7" };
// @ts-expect-error: no such word for a boolean
const invert: FitSettings = { invert: "maybe" };
// @ts-expect-error: no such choice
const dither: FitSettings = { dither: "floyd" };
// @ts-expect-error: a threshold is a number
const threshold: FitSettings = { threshold: "dark" };
export { font, invert, dither, threshold, method, name, chosen };
`);
  const program = ts.createProgram([file], {
    strict: true, noEmit: true, module: ts.ModuleKind.NodeNext, moduleResolution: ts.ModuleResolutionKind.NodeNext,
    target: ts.ScriptTarget.ES2022, lib: ["lib.es2022.d.ts"], types: [],
  });
  const problems = ts.getPreEmitDiagnostics(program).map((d) =>
    `${d.file ? d.file.fileName.replace(work, "") + ":" + (ts.getLineAndCharacterOfPosition(d.file, d.start).line + 1) + ": " : ""}` +
    ts.flattenDiagnosticMessageText(d.messageText, "\n"));
  assert.deepEqual(problems, []);
});
