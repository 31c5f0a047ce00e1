// The settings' controls: made from the converter's choices, read back as
// its settings by name, and disabled, saying why, where the converter says
// a setting does nothing to the screen on show.
import { byId } from "./elements.js";

// A select's choices made the converter's names, in its order, each in the
// page's words where it has them, else by its name.
function offerChoices(control, names) {
  const words = new Map([...control.options].map((option) => [option.value, option.textContent]));
  control.replaceChildren(...names.map((name) => new Option(words.get(name) ?? name, name)));
}

// A control, with its label, for a setting that the page has none for.
function newControl(grid, key, names, value) {
  const label = document.createElement("label");
  label.htmlFor = key;
  label.textContent = key;
  const control = document.createElement(Array.isArray(names) ? "select" : "input");
  if (!Array.isArray(names)) control.type = typeof value === "boolean" ? "checkbox" : "range";
  control.id = key;
  grid.append(label, control);
  return control;
}

// Both events redraw: a pointer or the keyboard sends input, and assistive
// and automation tools may send change alone.
function listen(control, redraw) {
  for (const type of ["input", "change"]) control.addEventListener(type, redraw);
}

// The controls offer the converter's settings: each choice its names, in its
// order, labelled in the page's words (a choice the page has no words for
// goes by its name), each number its range; all start at its defaults. A
// setting the page has no control for gets one, by its name; a control for
// a setting the converter lacks is taken away.
export function setUpControls(converter, redraw) {
  const { defaults, ranges } = converter.fitChoices;
  const grid = document.querySelector(".settings .grid");
  for (const [key, value] of Object.entries(defaults)) {
    const names = converter.fitChoices[key];
    const control = byId(key) ?? newControl(grid, key, names, value);
    if (Array.isArray(names)) {
      offerChoices(control, names);
      control.value = value;
    } else if (ranges?.[key]) {
      [control.min, control.max] = ranges[key].map(String);
      control.value = String(value);
    } else if (typeof value === "boolean") {
      control.checked = value;
    } else if (control.type === "color") {
      control.value = `#${value.map((v) => v.toString(16).padStart(2, "0")).join("")}`;
    }
    // Until it is moved, automatic's threshold cuts between the picture's own paper and ink.
    if (key === "threshold") listen(control, () => { control.dataset.moved = "yes"; });
    listen(control, redraw);
  }
  // The text's controls, when the converter has fonts.
  if (converter.textChoices) {
    const { defaults: textDefaults, ranges: textRanges, ...textLists } = converter.textChoices;
    const textGrid = document.querySelector("#text-settings .grid");
    for (const control of textGrid.querySelectorAll("select, input, textarea"))
      if (!(control.id in textDefaults)) {
        textGrid.querySelector(`label[for="${control.id}"]`)?.remove();
        (control.closest(".control") ?? control).remove();
      }
    for (const [key, value] of Object.entries(textDefaults)) {
      const names = textLists[key];
      const control = byId(key) ?? newControl(textGrid, key, names, value);
      if (Array.isArray(names)) offerChoices(control, names);
      if (textRanges?.[key] && control.type === "range") [control.min, control.max] = textRanges[key].map(String);
      control.value = value;
      listen(control, redraw);
    }
    byId("text-settings").hidden = false;
  }
  // Each now holds the converter's default: usable, and shown.
  for (const control of document.querySelectorAll(".settings :is(select, input, textarea)")) control.disabled = false;
  showWhatApplies();
}

// The settings as the controls have them, by the converter's names.
export function settings(converter) {
  const { defaults } = converter.fitChoices;
  const out = {};
  for (const [key, value] of Object.entries(defaults)) {
    const control = byId(key);
    if (!control) continue;
    if (key === "threshold" && !control.dataset.moved) continue;
    if (control.type === "checkbox") out[key] = control.checked;
    else if (control.type === "color") out[key] = [1, 3, 5].map((i) => parseInt(control.value.slice(i, i + 2), 16));
    else if (typeof value === "number") out[key] = Number(control.value);
    else out[key] = control.value;
  }
  return { ...out, ...textSettings(converter) };
}

// The text settings, in their order (the lines first, their style after
// them), when there is text to set.
export function textSettings(converter) {
  const out = {};
  if (!converter.textChoices || byId("text").value === "") return out;
  for (const key of Object.keys(converter.textChoices.defaults)) out[key] = byId(key).value;
  return out;
}

// Why a setting the converter says does nothing to the screen is not used,
// in the page's words.
const reasons = {
  threshold: (oneBit) => `Not used: this screen is made one bit by ${oneBit}.`,
  refine: (oneBit) => `Not used: only Floyd-Steinberg's dots are moved; this screen is made one bit by ${oneBit}.`,
  halign: () => "Not used: the picture has no room to move this way.",
  valign: () => "Not used: the picture has no room to move this way.",
};
// The text's place beside a picture, with none: the text alone is the screen.
const withoutPicture = { "text-layout": "Not used: with no picture the text alone is the screen." };

// A control that does nothing to the fitted screen on show (`fitted`, the
// converter's answer: its `unused` settings, its `oneBit`) is disabled, and
// says why; with nothing fitted on show, every one stands, and with no
// picture at all (`{ picture: false }`), the text's place beside it is unused.
export function showWhatApplies(fitted = undefined, { picture = true } = {}) {
  for (const output of document.querySelectorAll(".settings output")) output.textContent = byId(output.htmlFor).value;
  for (const [key, reason] of Object.entries(reasons)) {
    const control = byId(key);
    if (!control) continue;
    const why = fitted?.unused?.includes(key) ? reason(fitted.oneBit) : "";
    control.disabled = why !== "";
    byId(`${key}-note`).textContent = why;
  }
  for (const [key, why] of Object.entries(withoutPicture)) {
    const control = byId(key);
    if (!control) continue;
    control.disabled = !picture;
    byId(`${key}-note`).textContent = picture ? "" : why;
  }
}
