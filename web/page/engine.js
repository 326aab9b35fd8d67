// The WebAssembly module's C functions as JavaScript: the parameter table,
// the module's value texts, preset and setting text through the document
// library, and offline note renders. createTobrinModule comes from
// tobrin-studio.js, loaded before this module.

// The machine's sample rate in Hz, as the module states it (set by loadEngine).
export let kSampleRate = 0;
export const kNominalVolume = 128;  // the oscillators' own levels
export const kMaxSeconds = 30;      // as `tobrin render`'s default --max-seconds
export const kMaxPatternSeconds = 60;  // the page's limit for a pattern (the tool's is 300 s)

export async function loadEngine() {
  const wasm = await createTobrinModule();
  kSampleRate = wasm._studio_machine_rate();
  return new Engine(wasm);
}

class Engine {
  constructor(wasm) {
    this.wasm = wasm;
    const text = (pointer) => wasm.UTF8ToString(pointer);
    const count = wasm._studio_parameter_count();
    this.parameters = [];
    for (let i = 0; i < count; ++i) {
      this.parameters.push(Object.freeze({
        index: i,
        name: text(wasm._studio_parameter_name(i)),
        label: text(wasm._studio_parameter_label(i)),
        description: text(wasm._studio_parameter_description(i)),
        friendly: text(wasm._studio_parameter_friendly_label(i)),  // the plugin's label, without its oscillator
        oscillator: wasm._studio_parameter_oscillator(i),
        minimum: wasm._studio_parameter_minimum(i),
        maximum: wasm._studio_parameter_maximum(i),
        defaultValue: wasm._studio_parameter_default(i),
        noValue: wasm._studio_parameter_no_value(i),
        selector: wasm._studio_parameter_is_selector(i) !== 0,
      }));
    }
    this.valuesPointer = wasm._malloc(count * 4);
  }

  defaults() { return Int32Array.from(this.parameters, (p) => p.defaultValue); }

  // The parameter a setting's name stands for ("F1", "Amp1:2"), or undefined.
  find(label) {
    return this.parameters.find((p) => p.label === label) ??
           this.parameters.find((p) => p.name === label && this.parameters.filter((q) => q.name === label).length === 1);
  }

  // The module's text for a value, or null where the parameter has none.
  valueText(index, value) {
    const pointer = this.wasm._studio_value_text(index, value);
    return pointer ? this.wasm.UTF8ToString(pointer) : null;
  }

  // Preset text over the defaults: {values} or {error: "path:line:column: ..."}.
  parsePreset(text, path) {
    return this.#parse((t, p) => this.wasm._studio_parse_preset(t, p), text, path);
  }

  // Space-separated settings ("F1=300 Amp1:2=60") over the defaults.
  parseSettings(text, path) {
    return this.#parse((t, p) => this.wasm._studio_parse_settings(t, p), text, path);
  }

  // "F1=300 Amp1:2=60" for what differs from the defaults, or "defaults".
  describe(values) {
    this.#storeValues(values);
    return this.wasm.UTF8ToString(this.wasm._studio_describe_values(this.valuesPointer));
  }

  presetText(values, comment) {
    this.#storeValues(values);
    return this.#withStrings([comment], ([c]) => this.wasm.UTF8ToString(this.wasm._studio_preset_text(this.valuesPointer, c)));
  }

  // One note of `values` at `volume`, as `tobrin render` renders it: the
  // samples on the machine's 16-bit scale.
  render(values, volume = kNominalVolume, maxSamples = kSampleRate * kMaxSeconds) {
    this.#storeValues(values);
    const count = this.wasm._studio_render(this.valuesPointer, volume, maxSamples);
    const start = this.wasm._studio_samples() >> 2;
    return this.wasm.HEAPF32.slice(start, start + count);
  }

  // Each oscillator's frequency (Hz) and gain at the sample indexes `at`
  // (ascending) of a note of `values` at `volume`, as the engine holds them
  // while it renders the note (0 where an oscillator does not sound), and
  // each one's gain at the note's start: {frequency: [3], gain: [3], peak: [3]}.
  curves(values, volume, at) {
    const w = this.wasm;
    if (!this.curveCapacity || this.curveCapacity < at.length) {
      if (this.curveCapacity) {
        w._free(this.curveAt);
        w._free(this.curveOut);
      }
      this.curveCapacity = Math.max(at.length, 4096);
      this.curveAt = w._malloc(4 * this.curveCapacity);
      this.curveOut = w._malloc(4 * 6 * this.curveCapacity);
    }
    this.#storeValues(values);
    w.HEAP32.set(at, this.curveAt >> 2);
    const count = w._studio_note_curves(this.valuesPointer, volume, this.curveAt, at.length, this.curveOut);
    const points = w.HEAPF32.subarray(this.curveOut >> 2, (this.curveOut >> 2) + 6 * count);
    const channel = (c) => Float32Array.from({ length: count }, (_, i) => points[6 * i + c]);
    const peaks = w.HEAPF32.subarray(w._studio_note_curve_peaks() >> 2, (w._studio_note_curve_peaks() >> 2) + 3);
    return { frequency: [0, 1, 2].map(channel), gain: [3, 4, 5].map(channel), peak: Array.from(peaks) };
  }

  // Makes a shipped preset known by name to the patterns opened after it.
  addShippedPreset(name, text) {
    this.#withStrings([name, text], ([n, t]) => this.wasm._studio_add_shipped_preset(n, t));
  }

  // Makes a shipped kit known by name to the patterns opened after it.
  addShippedKit(name, text) {
    this.#withStrings([name, text], ([n, t]) => this.wasm._studio_add_shipped_kit(n, t));
  }

  // Opens pattern text for the pattern calls below: null, or the document
  // library's "path:line:column: message" (the open pattern stays as it
  // was). A pattern without rows opens only with allowEmpty.
  openPattern(text, path, allowEmpty = false) {
    return this.#withStrings([text, path], ([t, p]) =>
      this.wasm._studio_pattern_open(t, p, allowEmpty ? 1 : 0) === 0 ? this.wasm.UTF8ToString(this.wasm._studio_error()) : null);
  }
  setPatternHeard(voice, heard) { this.wasm._studio_pattern_set_heard(voice, heard ? 1 : 0); }
  // A voice's start values, as the pattern resolves them (null on error).
  patternVoiceValues(voice) {
    const pointer = this.wasm._studio_pattern_voice_values(voice);
    return pointer ? this.wasm.HEAP32.slice(pointer >> 2, (pointer >> 2) + this.parameters.length) : null;
  }
  patternRowCount() { return this.wasm._studio_pattern_row_count(); }

  // The open pattern's shape: voices (name, preset), ticks of one pass,
  // ticks per beat, passes, tempo in BPM.
  patternShape() {
    const w = this.wasm;
    const voices = [];
    for (let v = 0; v < w._studio_pattern_voice_count(); ++v)
      voices.push({ name: w.UTF8ToString(w._studio_pattern_voice_name(v)), preset: w.UTF8ToString(w._studio_pattern_voice_preset(v)) });
    return {
      voices,
      length: w._studio_pattern_length(),
      ticksPerBeat: w._studio_pattern_ticks_per_beat(),
      loops: w._studio_pattern_loops(),
      tempo: w._studio_pattern_tempo() / 1000,
    };
  }

  // A cell: -1 no row, 0 settings only, else the hit's volume; and whether
  // its row changes settings.
  patternCell(voice, tick) { return this.wasm._studio_pattern_cell(voice, tick); }
  patternCellHasSettings(voice, tick) { return this.wasm._studio_pattern_cell_has_settings(voice, tick) !== 0; }
  // Sets a hit's volume (1..255) or removes the hit (0).
  setPatternHit(voice, tick, volume) { return this.wasm._studio_pattern_set_hit(voice, tick, volume) !== 0; }
  patternText() { return this.wasm.UTF8ToString(this.wasm._studio_pattern_text()); }
  // The first sample after the passes: how long one loop lasts.
  patternPassesSamples() { return this.wasm._studio_pattern_passes_samples(); }

  // The open pattern as `tobrin render` renders it, and the loop `tobrin
  // render --loopable` writes of it: {samples, loop, cut} or {error}.
  // With `muted`, the voices set unheard (setPatternHeard) render silence.
  renderPattern(maxSamples = kSampleRate * kMaxPatternSeconds, muted = false) {
    const w = this.wasm;
    const count = w._studio_pattern_render(maxSamples, muted ? 1 : 0);
    if (count < 0) return { error: w.UTF8ToString(w._studio_error()) };
    const heap = () => w._studio_samples() >> 2;
    const samples = w.HEAPF32.slice(heap(), heap() + count);
    const cut = w._studio_pattern_cut() !== 0;
    const loopLength = w._studio_pattern_fold_loop();
    return { samples, loop: w.HEAPF32.slice(heap(), heap() + loopLength), cut };
  }

  // Gives the studio files by name ({"my.kit": text, "snare.preset": text}),
  // as if beside the pattern or kit opened next; replaces the files given before.
  giveFiles(files) {
    this.wasm._studio_clear_given_files();
    for (const [name, text] of Object.entries(files ?? {}))
      this.#withStrings([name, String(text)], ([n, t]) => this.wasm._studio_add_given_file(n, t));
  }

  // Reads kit text: {pads: [{name, preset, note, level (dB), pan, choke, values}]} or {error}.
  openKit(text, path) {
    const w = this.wasm;
    const ok = this.#withStrings([text, path], ([t, p]) => w._studio_kit_open(t, p));
    if (!ok) return { error: w.UTF8ToString(w._studio_error()) };
    const pads = [];
    for (let i = 0; i < w._studio_kit_pad_count(); ++i) {
      const start = w._studio_kit_pad_values(i) >> 2;
      pads.push({
        name: w.UTF8ToString(w._studio_kit_pad_name(i)),
        preset: w.UTF8ToString(w._studio_kit_pad_preset(i)),
        note: w._studio_kit_pad_note(i),
        level: w._studio_kit_pad_level(i) / 100,
        pan: w._studio_kit_pad_pan(i) / 100,
        choke: w.UTF8ToString(w._studio_kit_pad_choke(i)),
        values: w.HEAP32.slice(start, start + this.parameters.length),
      });
    }
    return { pads };
  }

  // The MIDI note a name or number stands for ("C1", "Gb1", "36"), or -1.
  parseNote(text) { return this.#withStrings([text], ([t]) => this.wasm._studio_parse_note(t)); }
  noteName(note) { return this.wasm.UTF8ToString(this.wasm._studio_note_name(note)); }

  #storeValues(values) { this.wasm.HEAP32.set(values, this.valuesPointer >> 2); }

  #parse(call, text, path) {
    return this.#withStrings([text, path], ([t, p]) => {
      if (call(t, p) === 0) return { error: this.wasm.UTF8ToString(this.wasm._studio_error()) };
      const start = this.wasm._studio_values() >> 2;
      return { values: this.wasm.HEAP32.slice(start, start + this.parameters.length) };
    });
  }

  #withStrings(strings, use) {
    const pointers = strings.map((s) => {
      const size = this.wasm.lengthBytesUTF8(s) + 1;
      const pointer = this.wasm._malloc(size);
      this.wasm.stringToUTF8(s, pointer, size);
      return pointer;
    });
    try {
      return use(pointers);
    } finally {
      pointers.forEach((p) => this.wasm._free(p));
    }
  }
}
