#!/usr/bin/env bash
# run.sh ARCH BUILD: the Windows console programs of one width (i686 for
# 32-bit, x86_64 for 64-bit) that the win32-test or win64-test preset built
# in BUILD, its test step:
#  1. the plain programs (the toolchain files, default options: no Wine, no
#     GoogleTest), each .exe needing only KERNEL32 and msvcrt, carrying its
#     version resource, and its ZIP (cpack -G ZIP) holding the .exe, the
#     Windows README and the licence with CR LF line ends, and the example;
#  2. a Wine for both widths (setup-wine.sh), proved by a probe that must
#     print its pointer width and exit 42 before anything runs on it;
#  3. under it, the process tests (a native program driving the .exe), the
#     unit tests (BUILD/unit-tests, cross-built with GoogleTest from its
#     sources by the -posix MinGW compilers), the README's batch example in
#     Wine's cmd, and the preview in a real console (Wine in tmux) read back
#     from the screen.
# A width the machine cannot run is reported as NOT RUN, never as passed,
# with the status 77, which CTest shows as skipped.
# Needs the default preset's build (NATIVE_BUILD, else build/) and the page
# (the page or wasm preset's build-wasm/web/index.html) for the ZIP.
set -euo pipefail
. "$(dirname "$0")/../front-end.sh"

declare -A bits=([i686]=32 [x86_64]=64) zip=([i686]=win32 [x86_64]=win64)
[ $# -eq 2 ] && [ -n "${bits[$1]:-}" ] || { echo "usage: run.sh i686|x86_64 BUILD" >&2; exit 2; }
arch=$1
build=$(realpath "$2")
tests="$build/unit-tests/tests"
for built in "$build/bmp2screen.exe" "$build/img2screen.exe" "$tests/bmp2screen_tests.exe" "$tests/wine_probe.exe"; do
    [ -f "$built" ] || { echo "test-windows: no $built: cmake --workflow --preset win${bits[$arch]}-test builds it" >&2; exit 1; }
done
[ -x "$native/tests/bmp2screen_process_tests" ] && [ -x "$native/img2screen" ] ||
    { echo "test-windows: no native process tests in $native: cmake --workflow --preset default builds them" >&2; exit 1; }
page=$(sed -n 's/^BMP2SCREEN_PAGE:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -f "$page" ] || { echo "test-windows: no $page for the ZIPs: cmake --workflow --preset wasm builds it" >&2; exit 1; }

exe="$build/bmp2screen.exe"
for program in "$exe" "$build/screen2bmp.exe"; do
    imports=$("$arch-w64-mingw32-objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p' | sort | tr '\n' ' ')
    [ "$imports" = "KERNEL32.dll msvcrt.dll " ] || { echo "$program imports $imports" >&2; exit 1; }
done
# The decoders are linked in: img2screen.exe needs no more of Windows than the others.
img_imports=$("$arch-w64-mingw32-objdump" -p "$build/img2screen.exe" | sed -n 's/^\s*DLL Name: //p' | sort | tr '\n' ' ')
[ "$img_imports" = "KERNEL32.dll msvcrt.dll " ] || { echo "img2screen.exe imports $img_imports" >&2; exit 1; }
for program in "$exe" "$build/screen2bmp.exe" "$build/img2screen.exe"; do
    fields=$(strings -el "$program")
    for field in ProductName FileDescription ProductVersion; do
        grep -qx "$field" <<<"$fields" || { echo "$program has no $field in its version resource" >&2; exit 1; }
    done
    grep -qx "$version" <<<"$fields" && grep -qx "$(basename "$program")" <<<"$fields" ||
        { echo "$program does not carry version $version and its own name" >&2; exit 1; }
done
resource=$(strings -el "$exe")

(cd "$build" && rm -f ./*.zip && cpack -G ZIP >/dev/null)
archive="$build/bmp2screen-$version-${zip[$arch]}.zip"
listing=$(unzip -Z1 "$archive" | grep -v /$ | sort | tr "\n" " ")
top="bmp2screen-$version-${zip[$arch]}"
[ "$listing" = "$top/LICENSE-expat.txt $top/LICENSE-fonts-spleen.txt $top/LICENSE-xfonts-base.txt $top/LICENSE.txt $top/README.txt $top/bmp2screen.exe $top/examples/screen.bmp $top/img2screen.exe $top/page/index.html $top/screen2bmp.exe " ] ||
    { echo "$archive holds: $listing" >&2; exit 1; }
unzip -p "$archive" "$top/page/index.html" | cmp -s - "$page" || { echo "$archive: page/index.html is not the page" >&2; exit 1; }
unzip -p "$archive" "$top/examples/screen.bmp" | cmp -s - examples/screen.bmp ||
    { echo "$archive: examples/screen.bmp is not the example" >&2; exit 1; }
# The README for Windows users, not the Markdown one with the Linux build.
readme=$(unzip -p "$archive" "$top/README.txt" | tr -d '\r')
grep -qF "bmp2screen $version for Windows" <<<"$readme" && grep -qF 'if %ERRORLEVEL% EQU 1' <<<"$readme" &&
    ! grep -qE 'cmake|```' <<<"$readme" || { echo "$archive: README.txt is not the Windows README" >&2; exit 1; }
unzip -p "$archive" "$top/LICENSE-expat.txt" | tr -d '\r' | grep -q "Permission is hereby granted" ||
    { echo "$archive: LICENSE-expat.txt is not expat's licence" >&2; exit 1; }
# The terms of all that the programs and the page hold: expat, the fonts.
unzipped=$(mktemp -d)
unzip -q "$archive" -d "$unzipped"
python3 tests/support/licences.py "$unzipped/$top" || { rm -rf "$unzipped"; exit 1; }
rm -rf "$unzipped"
for text in LICENSE LICENSE-expat LICENSE-fonts-spleen LICENSE-xfonts-base README; do
    unzip -p "$archive" "$top/$text.txt" | python3 tests/windows/crlf_lines.py ||
        { echo "$archive: $text.txt does not end every line in CR LF" >&2; exit 1; }
done
# cpack strips what it packs (and strip stamps the time): the same program less its symbols.
unzip -p "$archive" "$top/bmp2screen.exe" >"$build/packed.exe"
"$arch-w64-mingw32-strip" -o "$build/stripped.exe" "$exe"
[ "$(stat -c %s "$build/packed.exe")" = "$(stat -c %s "$build/stripped.exe")" ] &&
    [ "$(strings -el "$build/packed.exe")" = "$resource" ] || { echo "$archive holds another .exe" >&2; exit 1; }
echo "windows $arch: $exe and screen2bmp.exe (imports $imports), version $version, $archive"

wine_dir=$(mktemp -d)
# The server goes, and is waited for, before its prefix is removed.
trap '[ -n "${WINESERVER:-}" ] && { "$WINESERVER" -k 2>/dev/null; "$WINESERVER" -w; }; rm -rf "$wine_dir"' EXIT
bash tests/windows/setup-wine.sh "$wine_dir"
# shellcheck source=/dev/null
. "$wine_dir/env.sh"
# One server for the whole run, listening before the first program starts
# (wineserver forks only once its socket is ready) and kept until the end.
# A server that Wine starts on demand exits 3 s after its last client, and
# a program that connects while it is going dies with "wine client error:0:
# recvmsg: Connection reset by peer" (status -1), which no retry may hide.
"$WINESERVER" -p
export WINE_RETRY_LOG="$wine_dir/retries.log"
: >"$WINE_RETRY_LOG"
runner="$root/tests/windows/wine-run"

# The screen that `screen2bmp ARGS` leaves in a fresh tmux pane COLUMNS
# wide, with its colours (capture-pane -e): Wine gives a program run in a
# terminal a real console. The program's exit status goes to a file, not to
# the screen.
screen_of() {
    local columns=$1
    shift
    local socket="test-windows-$$-$RANDOM" done="$wine_dir/preview-status"
    rm -f "$done"
    printf '%q ' "$@" >"$wine_dir/preview-command"
    tmux -L "$socket" -f /dev/null new-session -d -x "$columns" -y 60 \
        "bash -c \"\$(cat '$wine_dir/preview-command')\"; echo \$? >'$done'; sleep 600"
    for _ in $(seq 120); do [ -s "$done" ] && break; sleep 0.5; done
    tmux -L "$socket" capture-pane -p -e
    tmux -L "$socket" kill-server
    [ -s "$done" ] && [ "$(cat "$done")" = 0 ] || { echo "test-windows: '$*' in tmux ended with status '$(cat "$done" 2>/dev/null)'" >&2; return 1; }
}

# A screen less its ink colours, which spaces do not show.
paper_of() { sed 's/\x1b\[\(39\|38;5;[0-9]*\)m//g' <<<"$1"; }

probe_status=0
probe=$("$runner" "$tests/wine_probe.exe" 2>&1) || probe_status=$?
probe=${probe%$'\r'}  # a Windows text line
wow64=no
[ "$arch" = i686 ] && wow64=yes
if [ "$probe_status" -ne 42 ] || [ "$probe" != "wine probe: ${bits[$arch]}-bit, WoW64 $wow64" ]; then
    message="the ${bits[$arch]}-bit probe did not run (status $probe_status, output '$probe')"
    # The 64-bit runner must work (Wine's own cmd is a 64-bit program): a
    # Wine that runs nothing is a failure, not a width this machine lacks.
    cmd_status=0
    [ "$arch" = i686 ] && { "$runner" cmd /c exit 42 >/dev/null 2>&1 || cmd_status=$?; }
    [ "$arch" = i686 ] && [ "$cmd_status" -eq 42 ] ||
        { echo "test-windows: $message: Wine does not run Windows programs here" >&2; exit 1; }
    echo "test-windows: $message." >&2
    if grep -q 'IA-32 emulation off' <(dmesg 2>/dev/null); then
        echo "test-windows: this machine's kernel runs 64-bit code only ($(dmesg | grep -m1 'IA-32 emulation off' | sed 's/^\[[^]]*\] //'))." >&2
    fi
    echo "==========================================================================" >&2
    echo "test-windows: NOT RUN: the ${bits[$arch]}-bit Windows program and its unit tests were" >&2
    echo "built but not run, as this machine cannot run ${bits[$arch]}-bit code." >&2
    echo "==========================================================================" >&2
    exit 77
fi
echo "windows $arch: the runner is proved: $probe"

BMP2SCREEN_EXE="$exe" BMP2SCREEN_RUNNER="$runner" BMP2SCREEN_CRLF=1 BMP2SCREEN_SHOWN_NAME="Z:${exe//\//\\}" \
    BMP2SCREEN_WINDOWS_BITS="${bits[$arch]}" "$native"/tests/bmp2screen_process_tests
"$runner" "$tests/bmp2screen_tests.exe"
SCREEN2BMP_EXE="$build/screen2bmp.exe" SCREEN2BMP_RUNNER="$runner" SCREEN2BMP_CRLF=1 \
    "$native"/tests/screen2bmp_process_tests
"$runner" "$tests/screen2bmp_tests.exe"

# A document's lines end in CR LF on Windows, whichever program writes it
# and wherever it goes: bmp2screen.exe's and img2screen.exe's of the same
# one-bit bitmap are the same bytes, on standard output and through -o,
# Linux's document with CR before each line feed.
crlf_of() { sed 's/$/\r/' "$1"; }
same="$wine_dir/same-$arch"
mkdir "$same"
"$runner" "$exe" examples/screen.bmp >"$same/bmp2screen.xml" || [ $? -eq 1 ] ||
    { echo "windows $arch: bmp2screen.exe did not convert the example" >&2; exit 1; }
"$runner" "$build/img2screen.exe" examples/screen.bmp >"$same/img2screen.xml"
"$runner" "$exe" -o "$same/bmp2screen-o.xml" examples/screen.bmp || [ $? -eq 1 ] ||
    { echo "windows $arch: bmp2screen.exe -o did not convert the example" >&2; exit 1; }
"$runner" "$build/img2screen.exe" -o "$same/img2screen-o.xml" examples/screen.bmp
{ "$native/bmp2screen" examples/screen.bmp || true; } >"$same/linux.xml"
for written in bmp2screen bmp2screen-o img2screen img2screen-o; do
    crlf_of "$same/linux.xml" | cmp -s - "$same/$written.xml" && python3 tests/windows/crlf_lines.py <"$same/$written.xml" ||
        { echo "windows $arch: $written.xml is not the document in CR LF lines: $(head -c 40 "$same/$written.xml" | od -c | head -n 3)" >&2; exit 1; }
done
echo "windows $arch: bmp2screen.exe and img2screen.exe (standard output and -o) write the same document, in CR LF lines"

# img2screen.exe decodes with the Linux program's libraries, built from
# Debian's sources: for every file of the picture corpus (whatever it holds,
# so that files added there are covered), with some settings besides, and
# for damaged files, it writes Linux's document but for its CR LF line ends,
# or Linux's message (in CR LF lines) with Linux's status and nothing on
# standard output.
pictures=tests/fixtures/pictures
img="$wine_dir/img-$arch"
mkdir "$img"
head -c 200 "$pictures/logo.png" >"$img/cut.png"
head -c 2000 "$pictures/jpeg-colour.jpg" >"$img/cut.jpg"
head -c 100 "$pictures/gif-logo.gif" >"$img/cut.gif"
head -c 300 "$pictures/webp-lossy.webp" >"$img/cut.webp"
printf 'GIF89a\x10\x00\x10\x00' >"$img/head.gif"
echo "This is a text file, not a picture." >"$img/text.png"
printf 'II*\0\10\0\0\0\0\0' >"$img/tiff.tif"
cases=()
for file in "$pictures"/*; do cases+=("$file"); done
for file in cut.png cut.jpg cut.gif cut.webp head.gif text.png tiff.tif; do cases+=("$img/$file"); done
cases+=("$pictures/logo.png --dither=none --threshold=40" "$pictures/logo.png --invert --halign=left --scale=fill"
        "$pictures/logo.png --rotate=90" "$pictures/jpeg-colour.jpg --scale=none" "$pictures/jpeg-progressive.jpg --refine=none"
        "$pictures/gif-logo.gif --scale=none" "$pictures/webp-lossy.webp --dither=none")
same_documents=0
same_messages=0
for case in "${cases[@]}"; do
    read -r file settings <<<"$case"
    linux_status=0
    # shellcheck disable=SC2086
    "$native/img2screen" $settings "$file" >"$img/linux.out" 2>"$img/linux.err" || linux_status=$?
    windows_status=0
    # shellcheck disable=SC2086
    "$runner" "$build/img2screen.exe" $settings "$file" >"$img/windows.out" 2>"$img/windows.err" || windows_status=$?
    shown=${case#"$root/"}
    [ "$windows_status" = "$linux_status" ] ||
        { echo "windows $arch: img2screen.exe $shown: status $windows_status, Linux's $linux_status ($(tr -d '\r' <"$img/windows.err"))" >&2; exit 1; }
    crlf_of "$img/linux.out" | cmp -s - "$img/windows.out" ||
        { echo "windows $arch: img2screen.exe $shown writes another document than Linux's (in CR LF lines)" >&2; exit 1; }
    crlf_of "$img/linux.err" | cmp -s - "$img/windows.err" || {
        echo "windows $arch: img2screen.exe $shown says another thing than Linux's (in CR LF lines):" >&2
        diff "$img/linux.err" <(tr -d '\r' <"$img/windows.err") >&2
        exit 1
    }
    if [ -s "$img/linux.out" ]; then
        same_documents=$((same_documents + 1))
    else
        [ -s "$img/linux.err" ] && [ "$linux_status" != 0 ] ||
            { echo "windows $arch: img2screen $shown wrote nothing and said nothing (status $linux_status)" >&2; exit 1; }
        same_messages=$((same_messages + 1))
    fi
done
echo "windows $arch: img2screen.exe writes Linux's document (in CR LF lines) for $same_documents cases and Linux's message and status for $same_messages"
# A 20000 x 20000 PNG (one bit a pixel, bands of ink across and down) is
# decoded a row at a time, by the 32-bit program too, into Linux's document.
python3 - "$img/huge.png" <<'PY'
import struct, sys, zlib
side = 20000
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = [b"\0" + bytes([0xf0 if (x // 125 + band) % 2 else 0x0f for x in range(side // 8)]) for band in (0, 1)]
pack = zlib.compressobj(9)
idat = b"".join(pack.compress(rows[(y // 2500) % 2]) for y in range(side)) + pack.flush()
with open(sys.argv[1], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 0)) +
            chunk(b"IDAT", idat) + chunk(b"IEND", b""))
PY
/usr/bin/time -f %M -o "$img/peak-linux" "$native/img2screen" --max-pixels=400000000 "$img/huge.png" >"$img/huge-linux.xml"
/usr/bin/time -f %M -o "$img/peak-windows" "$runner" "$build/img2screen.exe" --max-pixels=400000000 "$img/huge.png" >"$img/huge-windows.xml" ||
    { echo "windows $arch: img2screen.exe failed on a 20000 x 20000 PNG" >&2; exit 1; }
native_kib=$(tail -n 1 "$img/peak-linux")
windows_kib=$(tail -n 1 "$img/peak-windows")
crlf_of "$img/huge-linux.xml" | cmp -s - "$img/huge-windows.xml" ||
    { echo "windows $arch: img2screen.exe did not write Linux's document for a 20000 x 20000 PNG" >&2; exit 1; }
echo "windows $arch: a 20000 x 20000 PNG converts as on Linux (peak resident: Linux $((native_kib / 1024)) MiB, Wine with img2screen.exe $((windows_kib / 1024)) MiB)"
# -o over a file already there, as on Linux.
echo "old" >"$img/out.xml"
"$runner" "$build/img2screen.exe" -o "$img/out.xml" "$pictures/logo.png"
crlf_of <("$native/img2screen" "$pictures/logo.png") | cmp -s - "$img/out.xml" ||
    { echo "windows $arch: img2screen.exe -o did not replace the file with the document" >&2; exit 1; }
# One line naming the file, as given from the current folder.
for file in cut.png cut.gif text.png; do
    status=0
    (cd "$img" && "$runner" "$build/img2screen.exe" "$file" >"$img/out" 2>"$img/err") || status=$?
    lines=$(tr -d '\r' <"$img/err" | wc -l)
    [ "$status" = 1 ] && [ ! -s "$img/out" ] && [ "$lines" = 1 ] && grep -q "^img2screen: $file: " "$img/err" ||
        { echo "windows $arch: img2screen.exe on $file: status $status, said: $(cat "$img/err")" >&2; exit 1; }
    echo "windows $arch: img2screen.exe $file: $(tr -d '\r' <"$img/err")"
done
# The README's img2screen commands as printed: cmd's in Wine's cmd, and
# PowerShell's (which Wine lacks) as the same program and arguments.
shown=$(grep -E '^  (\.\\)?img2screen\.exe .*logo\.png' doc/README-windows.txt | sed 's/^  //')
[ "$(wc -l <<<"$shown")" = 2 ] || { echo "README-windows.txt shows no img2screen commands for cmd and PowerShell" >&2; exit 1; }
mkdir "$img/readme"
cp "$build/img2screen.exe" "$pictures/logo.png" "$img/readme/"
crlf_of <("$native/img2screen" "$pictures/logo.png") >"$img/logo-linux.xml"
(cd "$img/readme" && "$runner" cmd /c "$(sed -n 1p <<<"$shown")")
cmp -s "$img/readme/logo.xml" "$img/logo-linux.xml" || { echo "windows $arch: the README's cmd command wrote another document" >&2; exit 1; }
rm "$img/readme/logo.xml"
read -r -a words <<<"$(sed -n 2p <<<"$shown")"
[ "${words[0]}" = '.\img2screen.exe' ] || { echo "README-windows.txt: PowerShell's command is not .\\img2screen.exe" >&2; exit 1; }
(cd "$img/readme" && "$runner" img2screen.exe "${words[@]:1}")
cmp -s "$img/readme/logo.xml" "$img/logo-linux.xml" || { echo "windows $arch: the README's PowerShell command wrote another document" >&2; exit 1; }
echo "windows $arch: the README's img2screen commands for cmd and PowerShell write Linux's document"
# The README's -o lines for bmp2screen and screen2bmp as printed: cmd's in
# Wine's cmd, PowerShell's (.\NAME) as the same program and arguments. Each
# writes what the Linux program writes: the document, and the bitmap byte
# for byte.
shown_o="$wine_dir/readme-o-$arch"
mkdir -p "$shown_o/examples"
cp "$exe" "$build/screen2bmp.exe" "$shown_o/"
cp examples/screen.bmp "$shown_o/examples/screen.bmp"
cp examples/screen.bmp "$shown_o/logo.bmp"
"$native/bmp2screen" examples/screen.bmp >"$img/screen-linux.xml" || true
"$native/screen2bmp" "$img/screen-linux.xml" >"$img/screen-linux.bmp"
ran=0
while IFS= read -r line; do
    read -r -a words <<<"$line"
    [ "${words[1]}" = -o ] || { echo "README-windows.txt: '$line' does not give -o first" >&2; exit 1; }
    cp "$img/screen-linux.xml" "$shown_o/screen.xml"
    rm -f "$shown_o/${words[2]}"
    status=0
    if [ "${words[0]:0:2}" = '.\' ]; then
        (cd "$shown_o" && "$runner" "${words[0]:2}" "${words[@]:1}") || status=$?
    else
        (cd "$shown_o" && "$runner" cmd /c "$line") || status=$?
    fi
    # bmp2screen's success is 1.
    [ "$status" = "$([[ $line == *bmp2screen.exe* ]] && echo 1 || echo 0)" ] ||
        { echo "windows $arch: the README's '$line' exited with $status" >&2; exit 1; }
    case ${words[2]} in
        *.xml) cmp -s <(tr -d '\r' <"$shown_o/${words[2]}") "$img/screen-linux.xml" ;;
        *.bmp) cmp -s "$shown_o/${words[2]}" "$img/screen-linux.bmp" ;;
        *) false ;;
    esac || { echo "windows $arch: the README's '$line' wrote another ${words[2]}" >&2; exit 1; }
    ran=$((ran + 1))
done < <(grep -E '^  (\.\\)?(bmp2screen|screen2bmp)\.exe .*-o ' doc/README-windows.txt | sed 's/^  //')
[ "$ran" -ge 5 ] || { echo "README-windows.txt shows $ran -o lines for bmp2screen and screen2bmp, not 5" >&2; exit 1; }
echo "windows $arch: the README's $ran -o lines of bmp2screen and screen2bmp write Linux's document and bitmap"

# README.txt names the formats that img2screen.exe --help names, in one
# list, and no other (the listing of the folder and the section agree).
help_formats=$("$runner" "$build/img2screen.exe" --help | tr -d '\r' | tr '\n' ' ' | sed -n 's/.*Read a picture (\([^)]*\)).*/\1/p')
flat=$(tr -s ' \n' '  ' <doc/README-windows.txt)
[ -n "$help_formats" ] && grep -qF "a picture ($help_formats) to the phone" <<<"$flat" &&
    grep -qF "img2screen.exe reads a $help_formats (of any depth)" <<<"$flat" &&
    ! grep -qiE 'TIFF|any picture Windows' <<<"$flat" ||
    { echo "README-windows.txt lists other formats than img2screen.exe --help ($help_formats)" >&2; exit 1; }
# Its text command as printed in Wine's cmd: Linux's screen, in CR LF lines.
text_command=$(grep -E '^  img2screen\.exe --text ' doc/README-windows.txt | sed 's/^  //')
[ "$(wc -l <<<"$text_command")" = 1 ] || { echo "README-windows.txt shows no one --text command" >&2; exit 1; }
# In a batch file: Wine would quote the quotes of one argument to cmd /c.
printf '@echo off\r\n%s\r\n' "$text_command" >"$img/readme/text.bat"
(cd "$img/readme" && "$runner" cmd /c text.bat)
mkdir "$img/text-linux"
(cd "$img/text-linux" && bash -c "$(printf %q "$native/img2screen")${text_command#img2screen.exe}")
crlf_of "$img/text-linux/help.xml" | cmp -s - "$img/readme/help.xml" ||
    { echo "windows $arch: the README's --text command wrote another document" >&2; exit 1; }
echo "windows $arch: README.txt lists the formats of --help ($help_formats); its --text command writes Linux's screen"

# img2screen(1)'s batch lines in Wine's cmd: the document into serve\ on a
# good picture, and on a bad one status 1, the batch ended and the old
# document left as it was.
batch_lines=$(python3 tests/docs/commands.py block doc/img2screen.1.in EXAMPLES roff 'img2screen -o serve')
[ "$(wc -l <<<"$batch_lines")" = 2 ] && [ "$(sed -n 2p <<<"$batch_lines")" = "if errorlevel 1 exit /b 1" ] ||
    { echo "img2screen.1.in shows no batch lines: $batch_lines" >&2; exit 1; }
scripted="$img/batch-line"
mkdir -p "$scripted/serve"
cp "$build/img2screen.exe" "$pictures/logo.png" "$scripted/"
{ echo "@echo off"; echo "$batch_lines"; echo "echo Converted."; } | sed 's/$/\r/' >"$scripted/serve.bat"
said=$(cd "$scripted" && "$runner" cmd /c serve.bat | tr -d '\r')
[ "$said" = "Converted." ] && crlf_of <("$native/img2screen" "$pictures/logo.png") | cmp -s - "$scripted/serve/logo.xml" ||
    { echo "windows $arch: img2screen(1)'s batch lines on a good picture said '$said'" >&2; exit 1; }
echo "This is a text file, not a picture." >"$scripted/logo.png"
status=0
said=$(cd "$scripted" && "$runner" cmd /c serve.bat 2>/dev/null | tr -d '\r') || status=$?
[ "$status" = 1 ] && [ -z "$said" ] && crlf_of <("$native/img2screen" "$pictures/logo.png") | cmp -s - "$scripted/serve/logo.xml" ||
    { echo "windows $arch: img2screen(1)'s batch lines on a bad picture: status $status, said '$said'" >&2; exit 1; }
echo "windows $arch: img2screen(1)'s batch lines write serve\\logo.xml, and on a failure end the batch and keep it"

# The batch form of the exit-status test, as the Windows README prints
# it, in Wine's cmd: taken on success, not on failure.
batch="$wine_dir/batch-$arch"
mkdir "$batch"
cp "$exe" "$batch/"
{ echo "@echo off"; awk '/^In a batch file/ { f = 1; next } f && /^  / { print substr($0, 3); b = 1; next } b { exit }' doc/README-windows.txt; } |
    sed 's/$/\r/' >"$batch/convert.bat"
grep -q 'ERRORLEVEL' "$batch/convert.bat" || { echo "README-windows.txt shows no batch example" >&2; exit 1; }
cp examples/screen.bmp "$batch/logo.bmp"
said=$(cd "$batch" && "$runner" cmd /c convert.bat 2>&1 | tr -d "\r" || true)
[ "$said" = "Converted." ] || { echo "windows $arch: the batch example said '$said' on a good bitmap" >&2; exit 1; }
cmp -s <(tr -d '\r' <"$batch/logo.xml") <("$native"/bmp2screen examples/screen.bmp || true) ||
    { echo "windows $arch: the batch example wrote another document" >&2; exit 1; }
echo "This is a text file, not a bitmap." >"$batch/logo.bmp"
# wine-run passes standard output on before standard error: compare the lines as a set.
said=$(cd "$batch" && "$runner" cmd /c convert.bat 2>&1 | tr -d "\r" | sort || true)
[ "$said" = $'Failed: see the message above.\nlogo.bmp is not a valid bitmap file' ] ||
    { echo "windows $arch: the batch example said '$said' on a bad bitmap" >&2; exit 1; }
echo "windows $arch: the batch example of the README tells success from failure in cmd"

# The preview in a console shows what the Linux program shows in a
# terminal: the same characters (not their UTF-8 bytes one by one), the
# same paper, the same form for the width (braille in 100 columns,
# blocks in 170; Wine counts the colour sequences as columns, so blocks
# need 144 + 23).
doc="$wine_dir/preview.xml"
"$native/bmp2screen" examples/screen.bmp >"$doc" || true
declare -A mark=([100]='⣿' [170]='█')
for columns in 100 170; do
    linux=$(screen_of "$columns" "$native/screen2bmp" --preview "$doc")
    grep -qF "144 x 40, fits a K series screen" <<<"$linux" && grep -qF "${mark[$columns]}" <<<"$linux" ||
        { echo "test-windows: Linux's preview in $columns columns is not the form expected: $linux" >&2; exit 1; }
    windows=$(screen_of "$columns" "$runner" "$build/screen2bmp.exe" --preview "$doc")
    # The characters and the paper exactly: Wine redraws runs of spaces
    # in another ink colour, which does not show, so the ink of spaces
    # is left out.
    [ "$(paper_of "$windows")" = "$(paper_of "$linux")" ] || {
        echo "windows $arch: the preview in a $columns-column console differs from Linux's:" >&2
        diff <(paper_of "$linux") <(paper_of "$windows") | cat -v | head -n 20 >&2
        exit 1
    }
    grep -qF "$(printf '\033[48;5;231m')" <<<"$windows" && grep -qF "$(printf '\033[38;5;16m')" <<<"$windows" ||
        { echo "windows $arch: the console preview is not painted dark on light" >&2; exit 1; }
done
echo "windows $arch: the preview in a console (Wine in tmux) reads back as Linux's, in braille and in blocks"

if [ -s "$WINE_RETRY_LOG" ]; then
    echo "test-windows: Wine itself failed around these runs, which were retried:"
    cat "$WINE_RETRY_LOG"
fi
