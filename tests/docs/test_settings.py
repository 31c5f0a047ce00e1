"""The documents that list the settings, held against the table itself (as
the settings_table tool prints it): each setting of the fitter and of the
text, with the values it takes, stands in doc/fitter.md (the fitter's),
img2screen(1) and the npm package's index.d.ts, and nothing stands there
that the table lacks.

Usage: test_settings.py SETTINGS_TABLE SOURCE_DIR
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import check, failures  # noqa: E402


class Setting:
    def __init__(self, line):
        self.name, self.kind, takes, self.default = line.split("\t")
        self.choices = [t for t in takes.split("|") if t and ".." not in t]
        ranges = [t for t in takes.split("|") if ".." in t]
        self.range = tuple(int(n) for n in ranges[0].split("..")) if ranges else None
        self.fitter = not self.kind.startswith("text")


def table(tool):
    out = subprocess.run([tool], capture_output=True, text=True, check=True).stdout
    return [Setting(line) for line in out.splitlines()]


def fitter_md(settings, path):
    rows = {}
    for line in open(path, encoding="utf-8"):
        m = re.match(r"\| `([a-z-]+)` \| (.*?) \| (.*?) \| .* \|$", line.rstrip("\n"))
        if m:
            rows[m[1]] = (m[2], m[3])
    fitter = [s for s in settings if s.fitter]
    check(sorted(rows) == sorted(s.name for s in fitter),
          "doc/fitter.md's table lists %s, the fitter's table %s" % (sorted(rows), sorted(s.name for s in fitter)))
    for s in fitter:
        if s.name not in rows:
            continue
        takes, default = rows[s.name]
        where = "doc/fitter.md: %s" % s.name
        if s.kind in ("choice", "boolean"):
            check(re.findall(r"`([^`]*)`", takes) == s.choices, "%s takes %s, not %s" % (where, takes, s.choices))
            check(default == "`%s`" % s.default, "%s: default %s, not `%s`" % (where, default, s.default))
        elif s.kind == "range":
            check(takes == "%d to %d" % s.range, "%s takes %s, not %d to %d" % ((where, takes) + s.range))
            check(default == s.default, "%s: default %s, not %s" % (where, default, s.default))
        else:
            check(default == "`%s`" % s.default, "%s: default %s, not `%s`" % (where, default, s.default))


def roff_words(text):
    """The words of roff source as the page shows them."""
    text = re.sub(r"^\.[A-Z]+ ?", "", text, flags=re.M).replace("\\-", "-").replace("\\c", "")
    return re.findall(r"[#A-Za-z0-9-]+|\(the default", text.replace('"', " "))


def man_page(settings, path):
    page = open(path, encoding="utf-8").read()
    paragraphs = re.split(r"^\.(?:TP|PP|SS|SH)\b.*\n", page, flags=re.M)
    for s in settings:
        option = "\\-\\-" + s.name.replace("-", "\\-")
        found = [p for p in paragraphs if re.match(r"\.B[IR]? " + re.escape(option) + r"(?:=| \[)", p) or
                 re.search(r'^\.B[IR]? .*, ' + re.escape(option) + r'=', p.split("\n")[0])]
        where = "img2screen(1): --%s" % s.name
        if not check(len(found) == 1, "%s: %d paragraphs, not one" % (where, len(found))):
            continue
        words = roff_words(found[0])
        for choice in s.choices if s.kind != "boolean" else []:
            check(choice in words, "%s does not name %s" % (where, choice))
        if s.range:
            text = " ".join(words)
            check("%d to %d" % s.range in text, "%s does not say %d to %d: %s" % ((where,) + s.range + (text,)))
        # Where the page says which value is the default, the value named
        # last before it is the table's.
        for i, word in enumerate(words):
            if word == "(the default" and s.kind != "colour":
                named = [w for w in words[:i] if w in s.choices]
                check(named and named[-1] == s.default,
                      "%s calls %s the default, the table %s" % (where, named[-1] if named else None, s.default))


def interface(types, name):
    m = re.search(r"^export interface %s \{\n(.*?)^\}" % name, types, flags=re.M | re.S)
    props = {}
    for line in m[1].splitlines() if m else []:
        p = re.match(r'\s+"?([a-z-]+)"?\?: (.*);$', line)
        if p:
            props[p[1]] = p[2]
    return props


def type_strings(types, declared):
    alias = re.fullmatch(r"[A-Z][A-Za-z]*", declared)
    if alias:
        m = re.search(r"^export type %s = (.*);$" % declared, types, flags=re.M)
        declared = m[1] if m else ""
    return re.findall(r'"([^"]*)"', declared)


def index_d_ts(settings, path):
    types = open(path, encoding="utf-8").read()
    for group, interface_name in ((True, "FitSettings"), (False, "TextSettings")):
        props = interface(types, interface_name)
        wanted = [s for s in settings if s.fitter == group]
        if not group and not wanted:
            continue  # built without the fonts
        check(sorted(props) == sorted(s.name for s in wanted),
              "index.d.ts: %s has %s, the table %s" % (interface_name, sorted(props), sorted(s.name for s in wanted)))
        for s in wanted:
            if s.name in props and s.kind in ("choice", "text-choice", "text-choice-or-row"):
                check(type_strings(types, props[s.name]) == s.choices,
                      "index.d.ts: %s.%s is %s, the table's choices %s" % (interface_name, s.name, props[s.name],
                                                                         s.choices))


def main(tool, source):
    settings = table(tool)
    check(len(settings) > 0, "the settings tool printed no setting")
    fitter_md(settings, os.path.join(source, "doc", "fitter.md"))
    man_page(settings, os.path.join(source, "doc", "img2screen.1.in"))
    index_d_ts(settings, os.path.join(source, "src", "wasm", "npm", "index.d.ts"))
    if failures:
        print("settings: %d failures" % len(failures), file=sys.stderr)
        return 1
    print("settings: %d settings, each in doc/fitter.md (the fitter's), img2screen(1) and index.d.ts" % len(settings))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
