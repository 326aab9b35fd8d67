// Tobrin Studio: a drum sound designed by ear and eye, rendered by the
// machine's own engine in WebAssembly. Wires the controls, the picture,
// the worklet, presets, history, the URL fragment and the test interface
// (window.tobrin, described in the README).

import { AudioOutput } from './audio_output.js';
import { Beats } from './beats.js';
import { Controls } from './controls.js';
import { kMaxSeconds, kNominalVolume, kSampleRate, loadEngine } from './engine.js';
import { SoundSlots } from './sound_history.js';
import { SoundView } from './sound_view.js';
import { KitDesigner } from './kit_designer.js';
import { floatWavBytes } from './wav_file.js';
import { WorkStore } from './work_store.js';

const $ = (id) => document.getElementById(id);

async function main() {
  const engine = await loadEngine();
  const view = new SoundView(document.querySelector('.listen'), kSampleRate);
  const audio = new AudioOutput((text, failed) => {
    $('audio-status').textContent = text;
    $('audio-status').classList.toggle('failed', failed);
    $('audio-status').setAttribute('role', failed ? 'alert' : 'status');
  });
  let slots = new SoundSlots(engine.defaults());
  let lastRedrawMs = 0;
  let beats = null;         // the Beats panel, once the kits are in
  let kit = null;           // the kit designer
  let store = null;         // the work kept across reloads
  let playedVolume = null;  // the volume of the last note the pad played, drawn until the volume control moves

  const message = (text) => {
    $('message').textContent = text ?? '';
    $('message').hidden = !text;
  };
  const volume = () => Number($('volume').value);

  const controls = new Controls($('controls'), engine, (index, value) => {
    if (slots.values[index] === value) return;
    const values = Int32Array.from(slots.values);
    values[index] = value;
    slots.change(values, index);
    audio.set(index, value);
    refresh();
    playAfterChange();
  });
  // Play on change: a note once the changes pause (a drag plays once, at its end).
  let changeTimer = 0;
  const kChangeSettleMs = 250;
  const playAfterChange = () => {
    if (!$('play-on-change').checked || $('autoplay').checked) return;
    clearTimeout(changeTimer);
    changeTimer = setTimeout(() => play(volume()), kChangeSettleMs);
  };
  const play = (noteVolume) => audio.note(slots.values, noteVolume).catch(() => {});

  // The URL follows the sound once changes pause (browsers limit how often
  // a page may rewrite its URL).
  let urlTimer = 0;
  const showInUrl = (fragment) => {
    clearTimeout(urlTimer);
    urlTimer = setTimeout(() => history.replaceState(null, '', fragment ? `#${fragment}` : location.pathname + location.search), 150);
  };

  // Shows the active sound everywhere: controls, preset list, URL, command, picture.
  function refresh() {
    const started = performance.now();
    const values = slots.values;
    controls.show(values);
    showPresetName(values);
    const settings = engine.describe(values);
    const volumeOption = volume() === kNominalVolume ? '' : ` --volume ${volume()}`;
    const shared = [...(settings === 'defaults' ? [] : settings.split(' ')), ...(volumeOption ? [`volume=${volume()}`] : [])];
    showInUrl(shared.join('&'));
    $('command').value = `tobrin render${settings === 'defaults' ? '' : ' ' + settings}${volumeOption} -o tobrin.wav`;
    const drawnVolume = playedVolume ?? volume();
    const samples = engine.render(values, drawnVolume);
    view.curveSource = (at) => engine.curves(values, drawnVolume, at);
    const cut = samples.length >= kSampleRate * kMaxSeconds ? `cut at ${kMaxSeconds} s, as tobrin render's --max-seconds` : '';
    view.draw(samples, `at volume ${drawnVolume}${playedVolume === null ? '' : ' (played)'}`, cut);
    controls.showLength(samples.length, cut);
    lastRedrawMs = performance.now() - started;
    $('redraw-time').textContent = `drawn in ${lastRedrawMs.toFixed(1)} ms`;
    kit?.soundChanged(values);
    store?.changed();
    $('undo').disabled = !slots.canUndo();
    $('redo').disabled = !slots.canRedo();
    $('slot-a').setAttribute('aria-pressed', String(slots.active === 0));
    $('slot-b').setAttribute('aria-pressed', String(slots.active === 1));
    $('copy-slot').textContent = `Copy to ${slots.active === 0 ? 'B' : 'A'}`;
  }

  // A whole new sound (preset, file, undo, A/B): the worklet takes every value.
  function replaceSound(values, key = null) {
    slots.change(values, key);
    showSlot();
  }
  function showSlot() {
    const values = slots.values;
    for (let i = 1; i < values.length; ++i) audio.set(i, values[i]);
    audio.values(values);
    refresh();
  }

  function download(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  // Presets shipped with the machine. The list names the preset the sound
  // is, or none once it differs (so choosing it again restores it).
  const shipped = await (await fetch('presets.json')).json();
  for (const preset of shipped) {
    engine.addShippedPreset(preset.name, preset.text);
    preset.values = engine.parsePreset(preset.text, `${preset.name}.preset`).values;
    const option = document.createElement('option');
    option.value = preset.name;
    option.textContent = preset.name;
    $('preset-list').append(option);
  }
  function showPresetName(values) {
    const same = shipped.find((p) => p.values && p.values.every((v, i) => v === values[i]));
    $('preset-list').value = same ? same.name : '';
  }
  $('preset-list').addEventListener('change', () => {
    const preset = shipped.find((p) => p.name === $('preset-list').value);
    if (!preset) return;
    const parsed = engine.parsePreset(preset.text, `${preset.name}.preset`);
    message(parsed.error);
    if (parsed.values) replaceSound(parsed.values);
  });
  $('open-preset').addEventListener('click', () => $('preset-file').click());
  $('preset-file').addEventListener('change', async () => {
    const file = $('preset-file').files[0];
    if (!file) return;
    const parsed = engine.parsePreset(await file.text(), file.name);
    $('preset-file').value = '';
    message(parsed.error);
    if (parsed.values) replaceSound(parsed.values);
  });
  // The sound's name is the file name offered when saving.
  const soundName = () => $('sound-name').value.trim().replace(/[^A-Za-z0-9._-]+/g, '-') || 'tobrin-sound';
  $('sound-name').addEventListener('change', () => { $('sound-name').value = soundName(); store?.changed(); });
  $('save-preset').addEventListener('click', () =>
    download(engine.presetText(slots.values, 'saved by Tobrin Studio'), `${soundName()}.preset`, 'text/plain'));
  $('export-wav').addEventListener('click', () =>
    download(floatWavBytes(engine.render(slots.values, volume()), kSampleRate), `${soundName()}.wav`, 'audio/wav'));

  $('undo').addEventListener('click', () => slots.undo() && showSlot());
  $('redo').addEventListener('click', () => slots.redo() && showSlot());
  $('slot-a').addEventListener('click', () => { slots.select(0); showSlot(); });
  $('slot-b').addEventListener('click', () => { slots.select(1); showSlot(); });
  $('copy-slot').addEventListener('click', () => { slots.copyToOther(); refresh(); });
  $('copy-command').addEventListener('click', async () => {
    $('command').select();
    try {
      await navigator.clipboard.writeText($('command').value);
    } catch {
      document.execCommand('copy');
    }
  });

  // Hear: the pad's height sets the volume, and the picture shows that
  // note; space plays at the volume control's.
  $('pad').addEventListener('pointerdown', (e) => {
    const box = $('pad').getBoundingClientRect();
    const height = Math.min(1, Math.max(0, 1 - (e.clientY - box.top) / box.height));
    const padVolume = Math.max(1, Math.min(255, Math.round(1 + height * 254)));
    play(padVolume);
    if (playedVolume !== padVolume) {
      playedVolume = padVolume;
      refresh();
    }
  });
  $('pad').addEventListener('click', (e) => {
    if (e.detail === 0) play(volume());  // Enter on the focused pad
  });
  $('volume').addEventListener('input', () => {
    $('volume-text').textContent = $('volume').value;
    playedVolume = null;
    if ($('autoplay').checked) audio.autoplayVolume(volume());
    refresh();
  });
  $('output-level').addEventListener('input', () => {
    const db = Number($('output-level').value);
    $('output-level-text').textContent = `${db} dB`;
    audio.setLevel(Math.pow(10, db / 20));
  });
  const autoplay = () => {
    const beats = Math.max(1, Math.round(Number($('autoplay-beats').value)) || 1);
    const tempo = Math.min(300, Math.max(30, Math.round(Number($('tempo').value)) || 120));
    // Trigger k falls on sample floor(k × beats × 60 × rate / tempo).
    const numerator = $('autoplay').checked ? beats * 60 * kSampleRate : 0;
    audio.autoplay(numerator, tempo, volume(), slots.values).catch(() => {});
  };
  for (const id of ['autoplay', 'autoplay-beats', 'tempo']) $(id).addEventListener('change', autoplay);
  // Stop (and Escape): the note halts, Auto-play and the loop stop.
  const stopAll = () => {
    audio.halt();
    $('autoplay').checked = false;
    beats?.stop();
  };
  $('stop').addEventListener('click', stopAll);
  // Space plays wherever it does not type: on a button or a list it plays
  // instead of pressing or opening it (the key's release would press a
  // button), and a held key plays once.
  const typingField = (target) => target.closest?.('input[type="number"], input[type="text"], textarea');
  document.addEventListener('keyup', (e) => {
    if (e.key === ' ' && !typingField(e.target)) e.preventDefault();
  });
  document.addEventListener('keydown', (e) => {
    const plain = !e.ctrlKey && !e.metaKey && !e.altKey && !e.repeat;
    if (plain && kit && !typingField(e.target) && !e.target.closest?.('#pattern-grid, select') && kit.key(e.key)) {
      e.preventDefault();
    } else if (e.key === ' ' && !typingField(e.target)) {
      e.preventDefault();
      if (!e.repeat) play(volume());
    } else if (e.key === 'Escape') {
      stopAll();
    } else if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'z' && !typingField(e.target)) {
      e.preventDefault();
      if (e.shiftKey ? slots.redo() : slots.undo()) showSlot();
    } else if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'y') {
      e.preventDefault();
      if (slots.redo()) showSlot();
    }
  });
  // Beats: patterns over the shipped presets and kits.
  const shippedKits = await (await fetch('kits.json')).json();
  for (const kit of shippedKits) {
    engine.addShippedKit(kit.name, kit.text);
    $('new-pattern-on').append(Object.assign(document.createElement('option'), { value: kit.name, textContent: `kit ${kit.name}` }));
  }
  kit = new KitDesigner(engine, audio, { values: () => slots.values, replace: (values) => replaceSound(values) }, message);
  kit.shippedKits = shippedKits;
  kit.onSave = (text, name) => download(text, name, 'text/plain');
  for (const k of shippedKits) $('kit-list').append(Object.assign(document.createElement('option'), { value: k.name, textContent: k.name }));
  for (let c = 1; c <= 16; ++c) $('midi-channel').append(Object.assign(document.createElement('option'), { value: String(c), textContent: String(c) }));
  $('new-pattern-on').append(Object.assign(document.createElement('option'), { value: '(designer)', textContent: 'the kit designer\'s kit' }));
  beats = new Beats(engine, audio, message);
  // A new pattern on the designer's kit names it as a file beside the pattern.
  beats.onChanged = () => store?.changed();
  // A row's audition plays its voice on the worklet's voice, which then
  // returns to the controls' sound for the notes after it.
  beats.onAudition = (values, noteVolume) => {
    audio.note(values, noteVolume).then(() => audio.values(slots.values)).catch(() => {});
  };
  kit.onChanged = () => store?.changed();
  $('export-loop').addEventListener('click', () =>
    download(floatWavBytes(beats.loop(), kSampleRate), beats.name.replace(/\.pattern$/, '') + '.wav', 'audio/wav'));
  beats.designerKit = () => {
    engine.giveFiles({ [`${kit.name}.kit`]: kit.text() });
    return `${kit.name}.kit`;
  };
  beats.currentSound = () => {
    const settings = engine.describe(slots.values);
    return settings === 'defaults' ? '' : settings;
  };
  beats.onSave = (text, name) => download(text, name, 'text/plain');

  // The curves over the waveform, per oscillator.
  for (const box of document.querySelectorAll('[data-curve]')) {
    box.addEventListener('change', () => {
      const [oscillator, which] = box.dataset.curve.split(':');
      view.setCurves(Number(oscillator), { [which]: box.checked });
    });
  }
  $('fade-db').addEventListener('change', () => view.setFadeInDb($('fade-db').checked));

  const follow = () => {
    view.showCursor(audio.position());
    beats.showPlayhead(audio.loopPosition());
    requestAnimationFrame(follow);
  };
  requestAnimationFrame(follow);

  // A sound in the URL fragment: "#F1=300&Amp1:2=60&volume=200", on load
  // and when a link is pasted into the open page (an undoable step).
  const loadFragment = (initial) => {
    const words = decodeURIComponent(location.hash.slice(1)).split('&').filter((w) => w.trim());
    const volumeWord = words.find((w) => w.startsWith('volume='));
    const fragment = words.filter((w) => w !== volumeWord).join(' ');
    const parsed = engine.parseSettings(fragment, 'URL');
    message(parsed.error);
    if (volumeWord) {
      const v = Math.round(Number(volumeWord.slice(7)));
      if (v >= 1 && v <= 255) {
        $('volume').value = String(v);
        $('volume-text').textContent = String(v);
      } else message(`URL: volume '${volumeWord.slice(7)}' is not a volume from 1 to 255`);
    }
    if (!parsed.values) return;
    if (initial && !restored) slots = new SoundSlots(parsed.values);
    else if (initial) {
      // The page's own link to the stored sound, or a link to another sound: that one, undoably.
      if (parsed.values.some((v, i) => v !== slots.values[i])) slots.change(parsed.values);
    } else if (parsed.values.some((v, i) => v !== slots.values[i])) replaceSound(parsed.values);
    else refresh();
  };
  // The work of the last visit; a sound in the URL takes the place of sound A.
  store = new WorkStore(() => ({
    sounds: slots.slots.map((slot) => Array.from(slot.values)),
    active: slots.active,
    soundName: $('sound-name').value,
    volume: volume(),
    kit: { name: kit.name, text: kit.text() },
    pattern: beats.shape ? { name: beats.name, text: engine.patternText() } : null,
  }));
  const stored = store.load();
  let restored = false;
  if (stored) {
    const count = engine.parameters.length;
    const sounds = (stored.sounds ?? []).filter((v) => Array.isArray(v) && v.length === count).map((v) => Int32Array.from(v));
    if (sounds.length === 2) {
      slots = new SoundSlots(sounds[0]);
      slots.slots[1].values = sounds[1];
      slots.select(stored.active === 1 ? 1 : 0);
      restored = true;
    }
    if (typeof stored.soundName === 'string') $('sound-name').value = stored.soundName;
    if (stored.volume >= 1 && stored.volume <= 255) {
      $('volume').value = String(stored.volume);
      $('volume-text').textContent = String(stored.volume);
    }
    if (stored.kit?.text) kit.load(stored.kit.text, stored.kit.name);
    if (stored.pattern?.text) {
      beats.designerKit();  // the pattern may name the designer's kit as a file
      beats.open(stored.pattern.text, stored.pattern.name, { allowEmpty: true });
    }
  }
  if (location.hash.length > 1) loadFragment(true);
  window.addEventListener('hashchange', () => loadFragment(false));
  refresh();

  // The test interface.
  const settingsText = (settings) =>
    typeof settings === 'string' ? settings : Object.entries(settings ?? {}).map(([k, v]) => `${k}=${v}`).join(' ');
  const parameterOf = (name) => {
    const p = engine.find(name);
    if (!p) throw new Error(`no parameter '${name}'`);
    return p;
  };
  window.tobrin = {
    parameters: () => engine.parameters.map((p) => ({ ...p })),
    render(settings = '', noteVolume = kNominalVolume) {
      const parsed = engine.parseSettings(settingsText(settings), 'settings');
      if (parsed.error) throw new Error(parsed.error);
      return engine.render(parsed.values, noteVolume);
    },
    set(name, value) {
      const p = parameterOf(name);
      const values = Int32Array.from(slots.values);
      values[p.index] = Math.min(p.maximum, Math.max(p.minimum, Math.round(value)));
      slots.change(values, null);
      audio.set(p.index, values[p.index]);
      refresh();
    },
    get: (name) => slots.values[parameterOf(name).index],
    settings: () => engine.describe(slots.values),
    samples: () => view.samples.slice(),
    picture: () => ({
      pictures: view.pictures, redrawMs: lastRedrawMs, fftSize: view.fftSize, waveScale: view.waveScale, axes: view.axes, ...view.timings,
      view: view.view(),
      columns: view.columns && { from: Array.from(view.columns.from), low: Array.from(view.columns.low), high: Array.from(view.columns.high), samples: view.columns.samples },
      curves: view.curves,
    }),
    // The engine's curves for the current sound at sample indexes `at`.
    curves: (at, noteVolume = volume()) => {
      const c = engine.curves(slots.values, noteVolume, Int32Array.from(at));
      return { frequency: c.frequency.map((f) => Array.from(f)), gain: c.gain.map((g) => Array.from(g)), peak: c.peak };
    },
    play: (noteVolume = volume()) => audio.note(slots.values, noteVolume),
    async tap(count, noteVolume = volume(), play = true) {
      const read = await audio.tap(count);
      if (play) await audio.note(slots.values, noteVolume);
      for (;;) {
        const tapped = await read();
        if (tapped) return tapped;
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    },
    audioRate: () => audio.sampleRate,
    // How the worklet meets the context's rate: 'none', 'converter' or 'straight lines'.
    audioResampling: () => audio.resampling,
    // The worklet's next `count` frames at the context's rate, before the
    // output level, from the next note (or, given machine samples `loop`,
    // from that loop's start; given MIDI bytes `midi`, from the kit's note):
    // {samples, right, frame, sample}.
    async tapOutput(count, loop = null, midi = null) {
      const read = await audio.tapOutput(count);
      if (loop) await audio.loop(Float32Array.from(loop), true);
      else if (midi) kit.midi(Array.from(midi));
      else await audio.note(slots.values, volume());
      for (;;) {
        const tapped = await read();
        if (tapped) return { samples: Array.from(tapped.samples), right: Array.from(tapped.right), frame: tapped.frame, sample: tapped.sample };
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    },
    // Notes and auto-play runs asked of the worklet so far.
    notes: () => audio.notes,
    // The worklet's count at a quantum's start ({frame, sinceTrigger}) and
    // the page's cursor (in machine samples) at that context frame.
    async cursorCheck() {
      const clock = await audio.clock();
      return { ...clock, cursor: audio.positionAt(clock.frame) };
    },
    audioFailure: () => audio.failed,
    outputGain: () => audio.gain?.gain.value ?? audio.level,
    openPattern: (text, name = 'pattern.pattern') => beats.open(text, name),
    patternText: () => engine.patternText(),
    patternSamples: () => beats.samples.slice(),
    patternLoop: () => beats.loop(),
    // The worklet's output for the first `count` samples of the loop, played
    // from its start (16-bit scale).
    async tapLoop(count) {
      const read = await audio.tap(count);
      await beats.play(true);
      for (;;) {
        const tapped = await read();
        if (tapped) return tapped.samples;
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    },
    stopLoop: () => beats.stop(),
    kit: {
      load: (text) => kit.load(text, 'my-kit', 'kit'),
      text: () => kit.text(),
      renderPad: (index, noteVolume = kNominalVolume) => kit.renderPad(index, noteVolume),
      select: (index) => kit.select(index),
    },
    pattern: {
      // Pattern text with the files it names ({"my.kit": text}): {ok} or {error}.
      load(text, files = {}, name = 'pattern.pattern') {
        engine.giveFiles(files);
        const error = beats.open(text, name);
        return error ? { error } : { ok: true };
      },
      render: ({ loopable = false } = {}) => (loopable ? beats.loop() : beats.samples.slice()),
    },
    midi: (bytes) => kit.midi(Array.from(bytes)),
    // Milliseconds from the page's navigation to ready.
    loadMs: 0,
  };
  window.tobrin.loadMs = performance.now();
  document.documentElement.dataset.ready = 'true';
}

main().catch((error) => {
  const box = document.getElementById('message');
  box.textContent = `Tobrin Studio failed to start: ${error.message ?? error}`;
  box.hidden = false;
  console.error(error);
});
