// The page's elements, by the names the scripts use for them.
export const byId = (id) => document.getElementById(id);
export const ui = {
  file: byId("file"), scale: byId("scale"), halign: byId("halign"), valign: byId("valign"),
  background: byId("background"), dither: byId("dither"), threshold: byId("threshold"),
  thresholdValue: byId("threshold-value"), thresholdNote: byId("threshold-note"), invert: byId("invert"),
  refit: byId("refit"), settingsNote: byId("settings-note"), screenSize: byId("screen-size"), fileName: byId("file-name"),
  output: byId("output"), screen: byId("screen"), frame: byId("frame"), box: byId("screen-box"), cursor: byId("cursor"),
  progress: byId("progress"), caption: byId("caption"), messages: byId("messages"),
  downloadXml: byId("download-xml"), downloadBmp: byId("download-bmp"), copy: byId("copy"),
  undo: byId("undo"), clearEdits: byId("clear-edits"), view: byId("view"),
  document: byId("document"),
};
