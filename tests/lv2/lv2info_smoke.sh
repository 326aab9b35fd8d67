#!/bin/sh
# lv2info on the bundle: the plugin is listed, with its input control ports.
# Usage: lv2info_smoke.sh <lv2info> <plugin URI> <expected control count>
set -eu
info=$("$1" "$2" 2>/dev/null) || { echo "lv2info does not know $2"; exit 1; }
printf '%s\n' "$info" | grep -q "Name: *Tobrin" || { echo "plugin $2 not listed"; exit 1; }
# Each port's Type lines follow its "Port N:" line; count the ports whose
# types include both ControlPort and InputPort.
controls=$(printf '%s\n' "$info" | awk '
  /^\tPort [0-9]+:/ { if (control && input) n++; control = 0; input = 0; inport = 1; next }
  /^\t\t[A-Z][a-z]+:/ && !/^\t\tType:/ { inport = 0 }
  inport && /#ControlPort/ { control = 1 }
  inport && /#InputPort/ { input = 1 }
  END { if (control && input) n++; print n + 0 }')
echo "lv2info lists $controls input control ports"
[ "$controls" -eq "$3" ]
