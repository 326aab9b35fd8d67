#!/bin/sh
# An LV2-only configure (TOBRIN_BUILD_CLI=OFF) on a machine that lacks the
# tool's libraries: pkg-config sees every installed module but cairo, FFTW,
# PortAudio and FLAC, and CMake may not find CLI11. The configure must pass.
# Usage: lv2_only_configure.sh CMAKE SOURCE_DIR
set -eu
cmake_command=$1
source_dir=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tobrin-lv2-only.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/pkgconfig"
for folder in $(pkg-config --variable pc_path pkg-config | tr ':' ' '); do
  [ -d "$folder" ] || continue
  for file in "$folder"/*.pc; do
    [ -e "$file" ] || continue
    case $(basename "$file") in
      cairo*|fftw*|portaudio*|flac*) ;;
      *) ln -sf "$file" "$work/pkgconfig/" ;;
    esac
  done
done
PKG_CONFIG_LIBDIR="$work/pkgconfig" "$cmake_command" -S "$source_dir" -B "$work/build" \
  -DTOBRIN_BUILD_CLI=OFF -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON >"$work/configure.log" 2>&1 || {
  cat "$work/configure.log"
  echo "lv2_only_configure: the LV2-only configure failed" >&2
  exit 1
}
if grep -q "tobrin_cli_core" "$work/build/build.ninja" "$work/build/Makefile" 2>/dev/null; then
  echo "lv2_only_configure: the LV2-only build still builds the tool" >&2
  exit 1
fi
echo "lv2_only_configure: configured without the tool's libraries"
