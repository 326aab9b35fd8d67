#!/bin/sh
# jalv.gtk3 embeds each instrument's own window (not its generic controls:
# the single-sound instrument's and the kit's) under an Xvfb and a dummy
# JACK server of this test's own, at scale 1 and with GDK_SCALE=2, and a
# screenshot of each goes to OUTPUT_DIR:
#   jalv_embed.sh LV2_PATH OUTPUT_DIR
# Exit 77 (skipped) when Xvfb, jalv.gtk3, jackd or ImageMagick's import is
# missing.
set -u
lv2_path=$1
out=$2
# JACK keeps its servers in a registry in /dev/shm of a few entries, which
# servers that died without closing fill up; where a mount namespace may
# be made, this test's server and jalv get a /dev/shm of their own.
if [ -z "${TOBRIN_UI_OWN_SHM:-}" ] && command -v unshare >/dev/null 2>&1 &&
   unshare -m sh -c 'mount -t tmpfs -o size=512m tmpfs /dev/shm' 2>/dev/null; then
  export TOBRIN_UI_OWN_SHM=1
  exec unshare -m sh -c 'mount -t tmpfs -o size=512m tmpfs /dev/shm && exec sh "$0" "$@"' "$0" "$@"
fi
for tool in Xvfb jalv.gtk3 jackd import xwininfo; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (packages xvfb, jalv, jackd2, imagemagick, x11-utils)"
    exit 77
  fi
done
mkdir -p "$out"
work=$(mktemp -d)
server="tobrin-ui-$$"
xvfb_pid=""; jack_pid=""; jalv_pid=""
cleanup() {
  for pid in $jalv_pid $jack_pid $xvfb_pid; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 3840x3200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r number <"$work/display" || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$number"
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jack.log" 2>&1 &
jack_pid=$!
export JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1 LV2_PATH="$lv2_path"
# jalv needs the server running: wait up to 20 s for it to answer.
i=0
until jack_lsp >/dev/null 2>&1; do
  i=$((i + 1))
  if [ $i -ge 100 ] || ! kill -0 "$jack_pid" 2>/dev/null; then
    echo "the dummy JACK server did not start:"; cat "$work/jack.log"; exit 1
  fi
  sleep 0.2
done

# Waits up to 20 s for our window (named $1, no class: the UI's own,
# inside jalv's) to appear and keep its size for half a second; prints its
# line.
wait_for_window() {
  i=0; last=""; same=0
  while [ $i -lt 200 ]; do
    line=$(xwininfo -root -tree 2>/dev/null | grep "\"$1\": ()  " | head -n 1)
    if [ -n "$line" ] && [ "$line" = "$last" ]; then
      same=$((same + 1))
      [ $same -ge 5 ] && { echo "$line"; return 0; }
    else
      same=0
    fi
    last=$line
    kill -0 "$jalv_pid" 2>/dev/null || return 1
    sleep 0.1; i=$((i + 1))
  done
  return 1
}

# GTK's first sizing races the UI's size request under GDK_SCALE=2: suil
# may then size the window in GTK's units. A few tries for the size asked
# for; the last one takes the size it gets.
status=0
# plugin, its window's name, its size at scale 1, the screenshots' name
for case in "urn:tobrin:lv2:tobrin|Tobrin|920|600|tobrin-ui" "urn:tobrin:lv2:kit|Tobrin Kit|920|740|tobrin-kit-ui"; do
  plugin=${case%%|*}; rest=${case#*|}
  name=${rest%%|*}; rest=${rest#*|}
  width=${rest%%|*}; rest=${rest#*|}
  height=${rest%%|*}; shot=${rest#*|}
  for scale in 1 2; do
    size="$((width * scale))x$((height * scale))"
    shown=""
    for try in 1 2 3 4 5; do
      sleep 0.5
      GDK_SCALE=$scale jalv.gtk3 "$plugin" >"$work/jalv-$scale.log" 2>&1 &
      jalv_pid=$!
      shown=$(wait_for_window "$name") || shown=""
      case "$shown" in *"  $size+"*) break ;; esac
      [ $try -eq 5 ] && break
      kill "$jalv_pid" 2>/dev/null; wait "$jalv_pid" 2>/dev/null; jalv_pid=""
    done
    if [ -n "$shown" ]; then
      # The window's pads and values come from the plugin's report: give
      # it a moment to arrive and be drawn.
      sleep 1
      # The root window from jalv's corner to the window's far corner (a
      # GTK window at GDK_SCALE=2 has twice the room the UI asks for).
      geometry=$(echo "$shown" | sed -n 's/.*  \([0-9]*\)x\([0-9]*\)+-*[0-9]*+-*[0-9]*  +\(-*[0-9]*\)+\(-*[0-9]*\).*/\1 \2 \3 \4/p')
      set -- $geometry
      import -window root -crop "$(($1 + $3))x$(($2 + $4))+0+0" +repage "$out/$shot-${scale}x.png"
      echo "$plugin at scale $scale: embedded $shown"
      echo "screenshot: $out/$shot-${scale}x.png"
    else
      echo "$plugin at scale $scale: no $name window inside jalv.gtk3"
      cat "$work/jalv-$scale.log"
      xwininfo -root -tree
      status=1
    fi
    grep -q "UI: *$plugin#ui" "$work/jalv-$scale.log" || { echo "jalv did not choose the plugin's UI"; status=1; }
    kill "$jalv_pid" 2>/dev/null; wait "$jalv_pid" 2>/dev/null; jalv_pid=""
  done
done
exit $status
