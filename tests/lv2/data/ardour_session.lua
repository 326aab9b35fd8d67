-- Builds an Ardour 7 session headless (ardour7-lua, the dummy backend):
-- one MIDI track whose instrument is the LV2 plugin PLUGIN_URI, one MIDI
-- region holding the notes, and a session range of SECONDS.
--   ardour7-lua ardour_session.lua DIR NAME PLUGIN_URI RATE SECONDS TICK:NOTE:VELOCITY ...
-- Ticks count 1920 to the beat at the session's 120 beats per minute.
-- Lua cannot make a region in a session without the editor, so the script
-- writes the region's MIDI file and its entries into the saved session
-- file. (Ardour 7.3's ardour7-lua hangs on leaving after it has closed a
-- second session with a MIDI track, so the session is not loaded again
-- here: the exports load it.)
local dir, uri, rate, seconds = arg[1], arg[2], tonumber(arg[3]), tonumber(arg[4])
local function fail(message)
  print("ardour_session.lua: " .. message)
  os.exit(1)
end
if not seconds then fail("usage: DIR PLUGIN_URI RATE SECONDS TICK:NOTE:VELOCITY ...") end
-- The session's files (its interchange folder too) take the folder's name.
local name = string.match(dir, "([^/]+)/*$")
local notes = {}
for i = 5, #arg do
  local tick, note, velocity = string.match(arg[i], "^(%d+):(%d+):(%d+)$")
  if not tick then fail("not TICK:NOTE:VELOCITY: " .. arg[i]) end
  notes[#notes + 1] = {tonumber(tick), tonumber(note), tonumber(velocity)}
end

if AudioEngine:set_backend("None (Dummy)", "", ""):isnil() then fail("no dummy backend") end
AudioEngine:set_sample_rate(rate)
if AudioEngine:start(false) ~= 0 then fail("the dummy backend does not start") end

-- The track and its instrument.
local session = create_session(dir, name, rate)
if not session then fail("cannot create the session in " .. dir) end
local instrument = ARDOUR.LuaAPI.new_plugin_info(uri, ARDOUR.PluginType.LV2)
if instrument:isnil() then fail("no LV2 plugin " .. uri .. " (LV2_PATH?)") end
local tracks = session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
                                      ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, instrument, nil, nil, 1,
                                      "kit", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
if tracks:size() ~= 1 then fail("no MIDI track") end
-- A few process cycles, so that the track is set up, then its instrument
-- must be in place before the session is saved.
ARDOUR.LuaAPI.wait_for_process_callback(8, 10000)
for track in tracks:iter() do
  if track:nth_plugin(0):isnil() then fail("the track has no instrument") end
end
session:save_state("", false, false, false, false, false)
close_session()

-- The region's MIDI file: format 0, one track, a note-on and, a quarter of
-- a beat later, its note-off for each note.
local function varlen(n)
  local s = string.char(n & 0x7F)
  n = n >> 7
  while n > 0 do
    s = string.char((n & 0x7F) | 0x80) .. s
    n = n >> 7
  end
  return s
end
local function be32(n) return string.char((n >> 24) & 255, (n >> 16) & 255, (n >> 8) & 255, n & 255) end
local events, last_tick = {}, 0
for _, n in ipairs(notes) do
  events[#events + 1] = {n[1], string.char(0x90, n[2], n[3])}
  events[#events + 1] = {n[1] + 480, string.char(0x80, n[2], 0)}
  last_tick = math.max(last_tick, n[1] + 480)
end
table.sort(events, function(a, b) return a[1] < b[1] end)
local body, at = "", 0
for _, e in ipairs(events) do
  body = body .. varlen(e[1] - at) .. e[2]
  at = e[1]
end
body = body .. varlen(0) .. "\255\47\0"
local midi_dir = dir .. "/interchange/" .. name .. "/midifiles"
local file = io.open(midi_dir .. "/notes.mid", "wb") or fail("cannot write " .. midi_dir .. "/notes.mid")
file:write("MThd" .. be32(6) .. string.char(0, 0, 0, 1, 1920 >> 8, 1920 & 255) .. "MTrk" .. be32(#body) .. body)
file:close()

-- The source, the region (in the region list and on the track's playlist)
-- and the session range, in the saved file.
local path = dir .. "/" .. name .. ".ardour"
file = io.open(path, "rb") or fail("cannot read " .. path)
local xml = file:read("a")
file:close()
local length = "b" .. (last_tick + 1920) .. "@b0"
local function region(id, whole)
  return '<Region name="notes" id="' .. id .. '" type="midi" position="b0" length="' .. length .. '" start="b0" '
      .. 'sync-position="b0" ancestral-start="b0" ancestral-length="b0@b0" stretch="1" shift="1" layering-index="0" '
      .. 'muted="0" opaque="1" locked="0" automatic="0" import="0" external="0" hidden="0" position-locked="0" '
      .. 'valid-transients="0" source-0="900001" master-source-0="900001" whole-file="' .. whole .. '"/>'
end
-- Superclock ticks per second in this Ardour's session files.
local superclock = 282240000
local replacements = {
  {"<Sources/>", '<Sources><Source name="notes.mid" type="midi" flags="" id="900001" origin=""/></Sources>'},
  {"<Regions/>", "<Regions>" .. region("900002", "1") .. "</Regions>"},
  {"<Locations/>", '<Locations><Location id="900004" name="session" start="a0" end="a'
      .. string.format("%d", seconds * superclock) .. '" flags="IsSessionRange" locked="0" timestamp="0" cd="0"/></Locations>'},
}
for _, r in ipairs(replacements) do
  local count
  xml, count = string.gsub(xml, r[1], function() return r[2] end, 1)
  if count ~= 1 then fail("the saved session has no " .. r[1]) end
end
local count
xml, count = string.gsub(xml, '(<Playlist [^>]-type="midi"[^>]-)/>', function(head)
  return head .. ">" .. region("900003", "0") .. "</Playlist>"
end, 1)
if count ~= 1 then fail("the saved session has no empty MIDI playlist") end
file = io.open(path, "wb") or fail("cannot write " .. path)
file:write(xml)
file:close()

io.stdout:write("ardour_session.lua: " .. path .. " with " .. #notes .. " notes\n")
io.stdout:flush()
