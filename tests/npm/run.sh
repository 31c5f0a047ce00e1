#!/usr/bin/env bash
# run.sh BUILD: the npm package that the wasm preset built in BUILD/npm,
# tested there against the native programs (node --test tests/npm), packed
# with the README's command, installed with npm install --offline into an
# empty folder and used from there as the README shows (import, npx); then
# the benchmark against the native program, which prints its times and fails
# on nothing but a wrong result. The npm preset's test (cmake --workflow
# --preset npm), after the default preset's build (NATIVE_BUILD, else build/).
set -euo pipefail
. "$(dirname "$0")/../front-end.sh"
build=$(realpath "${1:-build-wasm}")
export BMP2SCREEN_NPM="$build/npm"
[ -f "$BMP2SCREEN_NPM/package.json" ] || { echo "no package in $BMP2SCREEN_NPM: cmake --workflow --preset npm builds it" >&2; exit 1; }
[ -x "$BMP2SCREEN_EXE" ] || { echo "no $BMP2SCREEN_EXE to compare with: cmake --workflow --preset default builds it" >&2; exit 1; }

# The README builds the package with the preset that built it here, and
# packs it as printed.
build_commands=$(python3 tests/docs/commands.py block README.md "Node and the browser" "" "cmake --workflow --preset wasm")
[ "${build_commands%%$'\n'*}" = "cmake --workflow --preset wasm" ] ||
    { echo "README.md builds the package otherwise: $build_commands" >&2; exit 1; }
# sharp and TypeScript from npm (tests/npm, their versions locked).
(cd tests/npm && npm ci --no-audit --no-fund --silent)
node --test tests/npm/

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pack=${build_commands#*$'\n'}
[ "$pack" = "cd build-wasm/npm && npm pack" ] || { echo "README.md packs the package otherwise: $pack" >&2; exit 1; }
[ "$build" = "$root/build-wasm" ] || pack="cd $(printf %q "$build")/npm && npm pack"
bash -euo pipefail -c "$pack" >/dev/null
mv "$build/npm/bmp2screen-$version.tgz" "$work/"
tarball="$work/bmp2screen-$version.tgz"
[ -f "$tarball" ] || { echo "npm pack made no $tarball" >&2; exit 1; }
listing=$(tar -tzf "$tarball" | sort | tr '\n' ' ')
want=(LICENSE LICENSE-expat README.md bmp2screen-core.mjs index.d.ts index.js package.json bin/launch.cjs)
for program in bmp2screen screen2bmp img2screen; do want+=("bin/$program.cjs" "cli/$program.cjs"); done
# The decoders' Debian copyright files, and with text on the screen the fonts' licences.
for source in zlib libpng1.6 libjpeg-turbo giflib libwebp; do want+=("LICENSE-$source"); done
[ -f "$BMP2SCREEN_NPM/LICENSE-fonts-spleen" ] && want+=(LICENSE-fonts-spleen LICENSE-xfonts-base)
want=$(printf 'package/%s\n' "${want[@]}" | sort | tr '\n' ' ')
[ "$listing" = "$want" ] || { echo "the tarball holds: $listing" >&2; exit 1; }
# The terms of all that its WebAssembly holds (expat, the fonts), read from it.
mkdir "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
python3 tests/support/licences.py "$work/unpacked/package"

# A folder as a Node user makes one (npm init -y: no "type", so a .js file
# is CommonJS), the package installed there.
app="$work/app"
mkdir "$app"
(cd "$app" && npm init -y >/dev/null && npm install --offline --no-audit --no-fund --silent "$tarball")
[ -z "$(ls "$app/node_modules" | grep -v '^bmp2screen$' | grep -v '^\.')" ] ||
    { echo "installing pulled in more than bmp2screen: $(ls "$app/node_modules")" >&2; exit 1; }

# A README's JavaScript example, saved and run there as its first line says:
# "// Save as NAME ..., then: COMMAND".
run_example() {
    local code=$1 out=$2 first name command
    first=${code%%$'\n'*}
    name=$(sed -n 's|^// Save as \([^ ]*\) .*then: .*$|\1|p' <<<"$first")
    command=$(sed -n 's|^// Save as [^ ]* .*then: \(.*\)$|\1|p' <<<"$first")
    [ -n "$name" ] && [ -n "$command" ] || { echo "an example does not say how it is saved and run: $first" >&2; return 1; }
    printf '%s\n' "$code" >"$app/$name"
    (cd "$app" && bash -euo pipefail -c "$command" >"$out" 2>"$out.err") ||
        { cat "$out.err" >&2; echo "the example saved as $name failed: $command" >&2; return 1; }
    rm "$app/$name"
}

# The README's Node example and its npx commands, as printed, with logo.bmp there.
cp examples/screen.bmp "$app/logo.bmp"
run_example "$(python3 tests/docs/commands.py block README.md "Node and the browser" js)" "$work/example.out"
python3 tests/docs/commands.py block README.md "Node and the browser" sh >"$app/npx.sh"
cp tests/fixtures/logo.png "$app/logo.png"
cmp -s "$app/logo.xml" <("$native"/bmp2screen examples/screen.bmp || true) ||
    { echo "the README's Node example wrote another document" >&2; exit 1; }
inked=$({ "$native"/bmp2screen examples/screen.bmp || true; } | "$native"/screen2bmp --pbm |
    python3 -c 'import sys; d = sys.stdin.buffer.read(); print(sum(bin(b).count("1") for b in d[d.index(b"\n", 3) + 1:]))')
[ "$(cat "$work/example.out")" = "144 x 40, $inked of 5760 pixels ink" ] ||
    { echo "the README's Node example printed: $(cat "$work/example.out")" >&2; exit 1; }
rm "$app/logo.xml"
grep -q '^npx bmp2screen -o logo.xml logo.bmp$' "$app/npx.sh" || { echo "README.md shows no npx conversion" >&2; exit 1; }
(cd "$app" && bash npx.sh >npx.out 2>npx.err) ||
    { cat "$app/npx.err" >&2; echo "the README's npx commands failed" >&2; exit 1; }
cmp -s "$app/logo.xml" <("$native"/bmp2screen examples/screen.bmp || true) ||
    { echo "npx bmp2screen wrote another document" >&2; exit 1; }
cmp -s "$app/npx.out" <("$native"/screen2bmp --preview "$app/logo.xml") ||
    { echo "npx screen2bmp --preview printed another picture" >&2; exit 1; }
grep -q '^npx img2screen -o logo-fitted.xml logo.png$' "$app/npx.sh" || { echo "README.md shows no npx img2screen" >&2; exit 1; }
cmp -s "$app/logo-fitted.xml" <("$native"/img2screen tests/fixtures/logo.png) ||
    { echo "npx img2screen wrote another document than img2screen" >&2; exit 1; }
rm "$app/logo-fitted.xml" "$app/logo.png"
# The package's own README: its example, and the same npx commands.
run_example "$(python3 tests/docs/commands.py block src/wasm/npm/README.md bmp2screen js)" "$work/package-example.out"
cmp -s "$work/package-example.out" <({ "$native"/bmp2screen examples/screen.bmp || true; } && printf '%s\n' "144 40" \
    "144 x 40, fits a K series screen (144 x 40) by Floyd-Steinberg (auto: many tones)" \
    'dither "floyd" is not one of auto, none, floyd-steinberg, atkinson, bayer') ||
    { echo "the package README's example printed: $(cat "$work/package-example.out")" >&2; exit 1; }
cmp -s "$app/npx.sh" <(python3 tests/docs/commands.py block src/wasm/npm/README.md bmp2screen sh) ||
    { echo "the package README shows other npx commands than README.md" >&2; exit 1; }
# Its sharp recipe, as printed, in a folder that has sharp besides (the
# version tests/npm locks): the document img2screen writes for the picture.
sharp_version=$(node -p 'require("./tests/npm/package.json").devDependencies.sharp')
(cd "$app" && npm install --prefer-offline --no-audit --no-fund --silent "sharp@$sharp_version")
mv "$app/logo.xml" "$work/npx-logo.xml"
cp tests/fixtures/logo.png "$app/logo.png"
run_example "$(python3 tests/docs/commands.py block src/wasm/npm/README.md "A picture decoded by sharp" js)" "$work/sharp.out"
cmp -s "$app/logo.xml" <("$native"/img2screen tests/fixtures/logo.png) ||
    { echo "the package README's sharp recipe wrote another document than img2screen logo.png" >&2; exit 1; }
case "$(cat "$work/sharp.out.err")" in
"$("$native"/screen2bmp --preview "$app/logo.xml" | head -n 1) by "?*) ;;
*) echo "the package README's sharp recipe printed: $(cat "$work/sharp.out.err")" >&2; exit 1 ;;
esac
rm "$app/logo.png"
mv "$work/npx-logo.xml" "$app/logo.xml"
echo "npm: bmp2screen-$version.tgz installs offline with no dependency; the READMEs' examples and npx commands hold"

# npx screen2bmp --preview on a real terminal 80 columns wide (tmux) paints
# and chooses braille as the native program does: the same screen.
preview_screen() {
    local socket="test-npm-$$-$RANDOM" done="$work/preview-status"
    rm -f "$done"
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 20 -c "$app" "$1 --preview logo.xml; echo \$? >'$done'; sleep 600"
    for _ in $(seq 100); do [ -s "$done" ] && break; sleep 0.2; done
    tmux -L "$socket" capture-pane -p -e
    tmux -L "$socket" kill-server
    [ "$(cat "$done" 2>/dev/null)" = 0 ] || { echo "test-npm: '$1 --preview' in tmux did not succeed" >&2; return 1; }
}
native_screen=$(preview_screen "$native/screen2bmp")
grep -qF '⣿' <<<"$native_screen" && grep -qF "$(printf '\033[48;5;231m')" <<<"$native_screen" ||
    { echo "test-npm: the native preview in 80 columns is not painted braille" >&2; exit 1; }
[ "$(preview_screen "npx screen2bmp")" = "$native_screen" ] ||
    { echo "npx screen2bmp --preview in an 80-column terminal shows another screen" >&2; exit 1; }
# NO_COLOR reaches the program, which Emscripten gives an environment of its own.
plain=$(preview_screen "NO_COLOR=1 $native/screen2bmp")
! grep -qF "$(printf '\033[')" <<<"$plain" || { echo "test-npm: the native preview paints under NO_COLOR" >&2; exit 1; }
[ "$(preview_screen "NO_COLOR=1 npx screen2bmp")" = "$plain" ] ||
    { echo "NO_COLOR=1 npx screen2bmp --preview in an 80-column terminal shows another screen" >&2; exit 1; }
echo "npm: npx screen2bmp --preview in an 80-column terminal shows the native program's screen, with NO_COLOR too"

python3 bench/make_bitmap.py 16384 16384 "$work/large.bmp"
python3 bench/make_bitmap.py 144 40 "$work/screen.bmp"
node bench/bench_wasm.mjs "$build/npm" "$native"/bmp2screen "$work/large.bmp" "$work/screen.bmp"
# A 12-MP photograph-like JPEG, as bench/bench_img2screen.py makes it.
convert -seed 12 -size 4000x3000 plasma:fractal -blur 0x3 "$work/photo.ppm"
cjpeg -quality 90 -outfile "$work/photo.jpg" "$work/photo.ppm"
node bench/bench_fit_file.mjs "$build/npm" "$native"/img2screen "$work/photo.jpg"
