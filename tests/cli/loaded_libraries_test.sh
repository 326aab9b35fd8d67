#!/bin/sh
# Which shared libraries the tool loads, as the dynamic loader reports them
# (LD_DEBUG=libs): render, pack, info, presets and --version start without the
# plotting and sound card libraries (cairo, FFTW, PortAudio and what they
# pull in: JACK, X11); --plot and devices load them and work; a prefix
# without the parts' libraries gives a clear error for those two and
# leaves no file behind.
# Usage: loaded_libraries_test.sh <tool> <module file>
set -eu
tool=$1 module=$2
fail() { echo "FAIL: $*"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tobrin-libraries.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The libraries the loader initialised for one run of the tool.
loaded() {
  LD_DEBUG=libs "$tool" "$@" >/dev/null 2>loader.txt || { grep -v '^ *[0-9]*:' loader.txt; return 1; }
  sed -n 's/.*calling init: //p' loader.txt
}

heavy='libcairo|libfftw3|libportaudio|libjack|libX11|libxcb|libasound|libtobrin-plot|libtobrin-soundcard'
for command in "render --preset tom -o tom.wav" "pack classic-electronic -o pack" "info" "presets" "--version"; do
  # shellcheck disable=SC2086
  libraries=$(loaded $command) || fail "tobrin $command failed"
  echo "$libraries" | grep -q 'libsndfile' || fail "tobrin $command: libsndfile not seen; does LD_DEBUG work? $libraries"
  found=$(echo "$libraries" | grep -E "$heavy" || true)
  [ -z "$found" ] || fail "tobrin $command loads $found"
done
[ -s tom.wav ] || fail "no tom.wav"
[ -s pack/drumkit.xml ] || fail "no pack/drumkit.xml"

libraries=$(loaded render --preset tom -o plotted.wav --plot plotted.png) || fail "render --plot failed"
for library in libcairo libfftw3f libtobrin-plot.so; do
  echo "$libraries" | grep -q "$library" || fail "render --plot did not load $library"
done
[ "$(head -c 8 plotted.png | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "plotted.png is not a PNG"

libraries=$(loaded devices) || fail "tobrin devices failed"
for library in libportaudio libtobrin-soundcard.so; do
  echo "$libraries" | grep -q "$library" || fail "devices did not load $library"
done

# A prefix with the tool and its module but neither part.
mkdir -p prefix/bin prefix/lib/tobrin prefix/share/tobrin out
cp "$tool" prefix/bin/tobrin
ln -s "$module" "prefix/lib/tobrin/$(basename "$module")"
ln -s "$(dirname "$tool")/../share/tobrin/presets" prefix/share/tobrin/presets
prefix/bin/tobrin render --preset tom -o out/plain.wav >/dev/null || fail "render without the parts failed"
status=0
prefix/bin/tobrin render --preset tom -o out/hit.wav --plot out/hit.png 2>error.txt || status=$?
[ "$status" = 1 ] || fail "render --plot without its part: status $status"
grep -qF "$work/prefix/lib/tobrin/libtobrin-plot.so" error.txt || fail "the error does not name the part: $(cat error.txt)"
[ ! -e out/hit.wav ] && [ ! -e out/hit.png ] || fail "render --plot without its part left files: $(ls out)"
[ "$(ls out)" = "plain.wav" ] || fail "temporary files left behind: $(ls out)"
status=0
prefix/bin/tobrin devices 2>error.txt || status=$?
[ "$status" = 1 ] || fail "devices without its part: status $status"
grep -qF "$work/prefix/lib/tobrin/libtobrin-soundcard.so" error.txt || fail "the error does not name the part: $(cat error.txt)"
echo "render, pack, info, presets and --version load neither part; --plot and devices do; missing parts are reported"
