#!/bin/sh
# cmake --install under a temporary prefix, then the prefix moved elsewhere,
# so that no path fixed at build time leads to it: the installed tool must
# find its module, its parts and its presets from its own location, from
# any folder.
# A preset that only the installed folder holds, a shipped preset missing
# there, and the error for a missing module show where it looks. Where
# mount namespaces are allowed (unshare), it also renders with the source
# and build trees hidden under an empty file system.
# Usage: install_test.sh <cmake> <build dir> <source dir>
set -eu
cmake=$1 build=$2 source=$3
fail() { echo "$*"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tobrin-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/elsewhere"
"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
mv "$work/prefix" "$work/moved"
prefix=$work/moved
for file in bin/tobrin "lib/tobrin/quor tobrin.so" lib/tobrin/libtobrin-plot.so lib/tobrin/libtobrin-soundcard.so \
            share/tobrin/presets/tom.preset \
            lib/lv2/tobrin.lv2/tobrin.so lib/lv2/tobrin.lv2/manifest.ttl; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done

cd "$work/elsewhere"
"$prefix/bin/tobrin" render --preset tom -o tom.wav || fail "the installed tool cannot render the shipped tom"
[ -s tom.wav ] || fail "no tom.wav"
"$prefix/bin/tobrin" render --preset tom -o plotted.wav --plot plotted.png >/dev/null ||
  fail "the installed tool cannot draw a plot"
[ -s plotted.png ] || fail "no plotted.png"

if unshare -rm true 2>/dev/null; then
  unshare -rm sh -c 'mount -t tmpfs none "$1" && [ ! -e "$2" ] && "$3/bin/tobrin" render --preset tom -o hidden.wav' \
    sh "$source" "$build/CMakeCache.txt" "$prefix" || fail "the installed tool needs the source or build tree"
  [ -s hidden.wav ] || fail "no hidden.wav"
  echo "rendered with $source hidden"
else
  echo "no mount namespaces here: the source tree stays visible"
fi

printf 'tobrin-preset 1\nF1 = 300\n' > "$prefix/share/tobrin/presets/only-installed.preset"
"$prefix/bin/tobrin" render --preset only-installed -o only-installed.wav ||
  fail "the installed tool does not read presets from its own prefix"
rm "$prefix/share/tobrin/presets/tom.preset"
if "$prefix/bin/tobrin" render --preset tom -o none.wav 2>error.txt; then fail "found tom outside its prefix"; fi
grep -qF "$prefix/share/tobrin/presets/tom.preset" error.txt ||
  fail "the installed tool looked for presets elsewhere: $(cat error.txt)"

mv "$prefix/lib/tobrin/quor tobrin.so" "$work/module-aside"
if "$prefix/bin/tobrin" render -o none.wav 2>error.txt; then fail "rendered without its module"; fi
grep -qF "$prefix/lib/tobrin/quor tobrin.so" error.txt ||
  fail "the installed tool looked for its module elsewhere: $(cat error.txt)"
echo "installed, moved, and rendered from $prefix"
