#!/usr/bin/env bash
# Runs the README's commands as printed. Every recipe, each in an empty folder
# holding only the picture it names (the committed colour logo), once as
# printed and once on the other format (the name's .png and .jpg swapped),
# and checks that bmp2screen converts the bitmap it makes with no warning
# into a 144 x 40 document with ink where the logo is dark and none where it
# is light. A recipe is a fenced code block holding one command that reads a
# .png or .jpg and writes a .bmp. Then runs the README's examples of reading
# from a pipe and of testing the exit status (a script, one under set -e, a
# makefile with make), every command shown with what it prints, and the
# quick start's Run command on a machine without expat or GoogleTest.
# Needs ImageMagick and netpbm (Debian: imagemagick netpbm) and BMP2SCREEN
# (default build/bmp2screen).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
program=$(realpath "${BMP2SCREEN:-build/bmp2screen}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - README.md >"$work/recipes" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
for block in re.findall(r"^```sh\n(.*?)^```", text, re.M | re.S):
    command = re.sub(r"\s*\\\n\s*", " ", block)      # backslash continuations
    command = re.sub(r"\|\n\s*", "| ", command)    # lines ending in a pipe
    lines = [l for l in command.splitlines() if l.strip()]
    if len(lines) != 1 or re.search(r"bmp2screen|screen2bmp|\$", lines[0]):
        continue
    if re.search(r"\S+\.(png|jpg)\b", lines[0]) and re.search(r"\S+\.bmp\b", lines[0]):
        print(lines[0].strip())
PY
[ -s "$work/recipes" ] || { echo "no recipe found in README.md" >&2; exit 1; }

# The manual page's EXAMPLES show the same recipes, written for roff.
python3 - doc/bmp2screen.1.in >"$work/man-recipes" <<'PY'
import re, sys
page = open(sys.argv[1]).read()
examples = page[page.index(".SH EXAMPLES"):].split("\n.SH", 1)[0]
for block in re.findall(r"^\.nf\n(.*?)^\.fi", examples, re.M | re.S):
    block = block.replace("\\-", "-").replace("\\e", "\\")
    block = re.sub(r"\s*\\\n\s*", " ", block)
    block = re.sub(r"\|\n\s*", "| ", block)
    for line in block.splitlines():
        if re.search(r"\S+\.(png|jpg)\b", line) and re.search(r"\S+\.bmp\b", line) and "bmp2screen" not in line:
            print(line.strip())
PY
diff -u "$work/recipes" "$work/man-recipes" >&2 || { echo "the manual page's recipes differ from the README's" >&2; exit 1; }

# The logo as a photograph would come: flattened on white, as JPEG, and as
# an opaque PNG. Recipes that lay transparency on white take the committed
# logo itself, whose surround is transparent (and black beneath).
convert tests/fixtures/logo.png -background white -alpha remove -alpha off -quality 92 "$work/logo.jpg"
convert tests/fixtures/logo.png -background white -alpha remove -alpha off "$work/logo-opaque.png"

# Checks the document on stdin against the logo's regions (scripts/logo_regions.py).
check_document() {
    python3 "$root/scripts/logo_regions.py"
}

# netpbm's anytopnm drops transparency; the README says what to begin with
# for a transparent PNG, and that variant runs on the transparent logo.
mix='pngtopnm -mix -background=white logo.png'
grep -qF "\`$mix\`" README.md || { echo "README.md no longer shows \`$mix\`" >&2; exit 1; }
grep -F 'anytopnm logo.png' "$work/recipes" | sed "s/anytopnm logo.png/$mix/" >"$work/variants"
[ -s "$work/variants" ] || { echo "no anytopnm recipe for logo.png in README.md" >&2; exit 1; }

# run_recipe N COMMAND: runs it in a folder of its own holding its picture.
run_recipe() {
    local n=$1 recipe=$2 dir="$work/recipe-$1" picture status bitmap
    mkdir "$dir"
    picture=$(grep -oE '[^ ]+\.(png|jpg)' <<<"$recipe" | head -n 1)
    case "$picture" in
        *.png) if grep -qE -- '-alpha remove|-mix' <<<"$recipe"; then
                   cp tests/fixtures/logo.png "$dir/$picture"
               else
                   cp "$work/logo-opaque.png" "$dir/$picture"
               fi ;;
        *.jpg) cp "$work/logo.jpg" "$dir/$picture" ;;
    esac
    echo "recipe $n: $recipe"
    (cd "$dir" && bash -euo pipefail -c "$recipe") 2>"$dir.log" || { cat "$dir.log" >&2; echo "recipe $n failed" >&2; exit 1; }
    bitmap=$(cd "$dir" && ls -- *.bmp)
    [ "$(wc -w <<<"$bitmap")" -eq 1 ] || { echo "recipe $n made no single .bmp: $bitmap" >&2; exit 1; }
    status=0
    "$program" "$dir/$bitmap" >"$dir.xml" 2>"$dir.err" || status=$?
    [ "$status" -eq 1 ] || { echo "recipe $n: bmp2screen exited with $status" >&2; exit 1; }
    [ ! -s "$dir.err" ] || { echo "recipe $n: bmp2screen warned:" >&2; cat "$dir.err" >&2; exit 1; }
    check_document <"$dir.xml" || { echo "recipe $n: the document does not show the logo" >&2; exit 1; }
}

n=0
while IFS= read -r recipe; do
    n=$((n + 1))
    run_recipe "$n" "$recipe"
    # The same command on the other format.
    other=$(sed -E 's/\b([A-Za-z0-9_-]+)\.png\b/\1.JPG_/; s/\b([A-Za-z0-9_-]+)\.jpg\b/\1.png/; s/\.JPG_/.jpg/' <<<"$recipe")
    run_recipe "$n-other" "$other"
done <"$work/recipes"
while IFS= read -r recipe; do
    n=$((n + 1))
    run_recipe "$n" "$recipe"
done <"$work/variants"

# The examples of scripting, as printed, where a recipe's logo.bmp lies, with
# bmp2screen on the PATH: each must convert a good bitmap and fail on a bad
# one, leaving no document behind where it says so.
mkdir "$work/bin" "$work/scripting"
ln -s "$program" "$work/bin/bmp2screen"
good="$work/recipe-1/logo.bmp"
[ -f "$good" ] || good=$(ls "$work"/recipe-*/logo.bmp | head -n 1)
scripting() {  # scripting WHAT GOOD-STATUS BAD-STATUS COMMAND...
    local what=$1 want_good=$2 want_bad=$3 status
    shift 3
    for case in good bad; do
        rm -f "$work/scripting/"*
        if [ "$case" = good ]; then cp "$good" "$work/scripting/logo.bmp"; else echo "not a bitmap, but long enough" >"$work/scripting/logo.bmp"; fi
        status=0
        (cd "$work/scripting" && PATH="$work/bin:$PATH" "$@") >/dev/null 2>&1 || status=$?
        if [ "$case" = good ]; then
            [ "$status" -eq "$want_good" ] || { echo "$what exited with $status on a good bitmap" >&2; exit 1; }
            check_document <"$work/scripting/logo.xml" || { echo "$what gave no logo" >&2; exit 1; }
        else
            [ "$status" -eq "$want_bad" ] || { echo "$what exited with $status on a bad bitmap" >&2; exit 1; }
        fi
    done
}
for command in 'bmp2screen /dev/stdin < logo.bmp > logo.xml' 'bmp2screen logo.bmp > logo.xml; test $? -eq 1' \
    'bmp2screen logo.bmp > logo.xml || test $? -eq 1'; do
    grep -qxF "$command" README.md || { echo "README.md no longer shows: $command" >&2; exit 1; }
done
scripting "the pipe" 1 255 sh -c 'bmp2screen /dev/stdin < logo.bmp > logo.xml'
scripting "the plain script" 0 1 sh -c 'bmp2screen logo.bmp > logo.xml; test $? -eq 1'
# Under set -e the script goes on past the conversion only when it succeeded.
scripting "the set -e script" 0 1 sh -c 'set -e
bmp2screen logo.bmp > logo.xml || test $? -eq 1
echo converted > done'
# The makefile as printed, run by make; a failure must leave no logo.xml.
python3 - README.md "$work/Makefile" <<'PY'
import re, sys
blocks = re.findall(r"^```make\n(.*?)^```", open(sys.argv[1]).read(), re.M | re.S)
if len(blocks) != 1 or "\tbmp2screen" not in blocks[0]: sys.exit("README.md shows no makefile rule with a tab")
open(sys.argv[2], "w").write(blocks[0])
PY
scripting "the makefile" 0 2 make -s -f "$work/Makefile"
[ ! -e "$work/scripting/logo.xml" ] || { echo "the makefile left logo.xml behind after a failure" >&2; exit 1; }
(cd "$work/scripting" && cp "$good" logo.bmp && PATH="$work/bin:$PATH" make -s -f "$work/Makefile" && touch -d '1 hour ago' logo.bmp &&
    [ "$(PATH="$work/bin:$PATH" make -f "$work/Makefile")" = "make: 'logo.xml' is up to date." ]) ||
    { echo "the makefile does not keep logo.xml up to date" >&2; exit 1; }

# The quick start's Run command as printed, in a copy of the sources, on a
# machine without expat or GoogleTest: a cmake in front of the real one
# hides both packages from configuring.
mkdir "$work/fresh" "$work/fresh-bin"
git ls-files -z | xargs -0 cp --parents -t "$work/fresh"
real_cmake=$(command -v cmake)
cat >"$work/fresh-bin/cmake" <<CMAKE
#!/bin/sh
case " \$* " in
    *" -S "*) exec "$real_cmake" -DCMAKE_DISABLE_FIND_PACKAGE_EXPAT=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON "\$@" ;;
esac
exec "$real_cmake" "\$@"
CMAKE
chmod +x "$work/fresh-bin/cmake"
run_command=$(awk '/^Run/ { found = 1 } found && /^```sh/ { getline; print; exit }' README.md)
status=0
(cd "$work/fresh" && PATH="$work/fresh-bin:$PATH" bash -c "$run_command") >"$work/fresh.out" 2>"$work/fresh.err" || status=$?
[ "$status" -eq 1 ] || { cat "$work/fresh.err" >&2; echo "the Run command exited with $status without expat and GoogleTest" >&2; exit 1; }
grep -q "screen2bmp is left out: expat was not found" "$work/fresh.err" ||
    { echo "the Run command gave no notice that screen2bmp was left out" >&2; exit 1; }
tail -n 3 "$work/fresh.out" | cmp -s - <("$program" examples/screen.bmp || true) ||
    { echo "the Run command did not print the example's document" >&2; exit 1; }

# Blocks that show a command after a "$ " prompt, run from the top folder,
# and what it prints: each command prints the rest of its block.
python3 - README.md "$work/shown" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
blocks = re.findall(r"^```\n\$ (\./build/[^\n]*)\n(.*?)^```", text, re.M | re.S)
if not blocks: sys.exit("README.md shows no command with its output")
for n, (command, output) in enumerate(blocks):
    open("%s.%d.cmd" % (sys.argv[2], n), "w").write(command)
    open("%s.%d.out" % (sys.argv[2], n), "w").write(output)
PY
shown=0
for cmd in "$work"/shown.*.cmd; do
    out=${cmd%.cmd}.out
    bash -c "$(cat "$cmd")" >"${cmd%.cmd}.got" 2>/dev/null || true
    cmp -s "$out" "${cmd%.cmd}.got" || { echo "'$(cat "$cmd")' does not print what the README shows" >&2; exit 1; }
    shown=$((shown + 1))
done
echo "README: $n recipes (each on PNG and JPEG) convert to the logo with no warning; the scripting examples, the makefile, $shown printed outputs and the Run command without expat or GoogleTest hold"
