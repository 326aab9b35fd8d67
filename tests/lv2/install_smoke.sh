#!/bin/sh
# cmake --install of the bundle under a prefix: the bundle lands in
# <prefix>/lib/lv2 and a host finds the plugin there.
# Usage: install_smoke.sh <cmake> <build dir> <prefix> <lv2info> <plugin URI>
set -eu
rm -rf "$3"
"$1" --install "$2" --component lv2 --prefix "$3" >/dev/null
for file in manifest.ttl tobrin.ttl presets.ttl tobrin.so tobrin_ui.so; do
  [ -f "$3/lib/lv2/tobrin.lv2/$file" ] || { echo "missing $3/lib/lv2/tobrin.lv2/$file"; exit 1; }
done
LV2_PATH="$3/lib/lv2" "$4" "$5" 2>/dev/null | grep -q "Binary: *file://$3/lib/lv2/tobrin.lv2/tobrin.so" ||
  { echo "lv2info does not find the installed plugin"; exit 1; }
echo "installed and found in $3/lib/lv2"
