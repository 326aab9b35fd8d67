// The Beats panel: a pattern file opened through the document library in
// WebAssembly (or a new one on the current sound or a shipped kit), shown
// as a grid of its voices (rows) and the ticks of one pass (columns),
// edited hit by hit with undo, saved as pattern text, and played looping:
// the whole pattern is rendered offline as `tobrin render` renders it, and
// the worklet loops the file `tobrin render --loopable` writes of it.

import { kSampleRate } from './engine.js';

// The most ticks the grid shows; the rows past them are kept and saved.
const kMaxGridTicks = 1024;
const kCoarseVolumeStep = 16;  // Page Up and Page Down on a hit

export class Beats {
  constructor(engine, audio, onMessage) {
    this.engine = engine;
    this.audio = audio;
    this.onMessage = onMessage;
    this.shape = null;
    this.name = 'pattern.pattern';
    this.samples = new Float32Array(0);
    this.loopSamples = new Float32Array(0);  // the loop the worklet plays: the --loopable file's samples
    this.playing = false;
    this.selected = { voice: 0, tick: 0 };
    this.muted = new Set();   // voices muted in the grid (playback only; files keep every voice)
    this.soloed = new Set();
    this.playLoop = new Float32Array(0);  // the loop as played: mutes and solos applied
    this.undoTexts = [];  // pattern texts before each grid edit
    this.redoTexts = [];
    const $ = (id) => document.getElementById(id);
    this.grid = $('pattern-grid');
    this.status = $('pattern-status');
    this.volume = $('hit-volume');
    this.playButton = $('play-pattern');
    this.saveButton = $('save-pattern');
    this.undoButton = $('pattern-undo');
    this.redoButton = $('pattern-redo');
    this.header = { tempo: $('pattern-tempo'), ticksPerBeat: $('pattern-ticks-per-beat'), length: $('pattern-length'), loops: $('pattern-loops') };

    $('open-pattern').addEventListener('click', () => $('pattern-file').click());
    $('pattern-file').addEventListener('change', async () => {
      const file = $('pattern-file').files[0];
      if (!file) return;
      const text = await file.text();
      $('pattern-file').value = '';
      this.onMessage(this.open(text, file.name));
    });
    $('new-pattern').addEventListener('click', () => this.onMessage(this.create($('new-pattern-on').value)));
    this.saveButton.addEventListener('click', () => {
      if (this.engine.patternRowCount() === 0) {
        this.onMessage(`${this.name}: the pattern has no hits yet, and tobrin render refuses a pattern without rows: add a hit first`);
        return;
      }
      this.onSave?.(this.engine.patternText(), this.name);
    });
    this.playButton.addEventListener('click', () => (this.playing ? this.stop() : this.play()));
    this.undoButton.addEventListener('click', () => this.undo());
    this.redoButton.addEventListener('click', () => this.redo());
    for (const [field, input] of Object.entries(this.header)) input.addEventListener('change', () => this.#changeHeader(field, input.value));
    this.volume.addEventListener('change', () => (this.volume.value = String(this.hitVolume())));
    this.volume.addEventListener('input', () => {
      if (this.volume.value.trim() === '') return;
      const volume = this.hitVolume();
      const { voice, tick } = this.selected;
      if (this.shape && this.engine.patternCell(voice, tick) > 0 && this.engine.patternCell(voice, tick) !== volume) this.setHit(voice, tick, volume);
    });
    // A click adds a hit to an empty cell, selects a hit, and removes the
    // selected hit.
    this.grid.addEventListener('click', (e) => {
      const rowButton = e.target.closest('button[data-row]');
      if (rowButton) {
        this.#rowAction(Number(rowButton.dataset.voice), rowButton.dataset.row);
        return;
      }
      const cell = e.target.closest('button[data-tick]');
      if (!cell) return;
      const voice = Number(cell.dataset.voice), tick = Number(cell.dataset.tick);
      const wasSelected = this.selected.voice === voice && this.selected.tick === tick && this.#cellSelected;
      this.select(voice, tick);
      if (this.engine.patternCell(voice, tick) <= 0) this.setHit(voice, tick, this.hitVolume());
      else if (wasSelected) this.setHit(voice, tick, 0);
      this.#cellSelected = true;
    });
    this.grid.addEventListener('focusin', (e) => {
      const cell = e.target.closest('button[data-tick]');
      if (!cell) return;
      const voice = Number(cell.dataset.voice), tick = Number(cell.dataset.tick);
      if (!(this.selected.voice === voice && this.selected.tick === tick)) this.#cellSelected = false;
      this.select(voice, tick);
    });
    this.grid.addEventListener('keydown', (e) => this.#key(e));
  }

  #cellSelected = false;  // whether a click has already selected the selected cell

  // Opens pattern text: null, or the document library's message (the grid
  // keeps the pattern it had).
  open(text, name, { allowEmpty = false, keepHistory = false } = {}) {
    const error = this.engine.openPattern(text, name, allowEmpty);
    if (error) return error;
    this.name = name;
    this.shape = this.engine.patternShape();
    if (!keepHistory) {
      this.undoTexts = [];
      this.redoTexts = [];
      this.muted.clear();
      this.soloed.clear();
    }
    const { voice, tick } = this.selected;
    if (!keepHistory || voice >= this.shape.voices.length || tick >= this.shape.length) this.selected = { voice: 0, tick: 0 };
    this.#build();
    this.#rendered(!keepHistory);
    return null;
  }

  // A new, empty pattern of four beats on `kit` (a shipped kit's name), or
  // on the current sound where `kit` is empty.
  create(kit) {
    const ticksPerBeat = Math.round(Number(this.header.ticksPerBeat.value)) || 4;
    const tempo = this.header.tempo.value.trim() || '120';
    const named = kit === '(designer)' ? this.designerKit?.() : kit;
    const source = named ? `kit ${named}` : `voice sound${this.currentSound ? ' ' + this.currentSound() : ''}`;
    const text = `tobrin-pattern 1\ntempo ${tempo}\nticks-per-beat ${ticksPerBeat}\nlength ${4 * ticksPerBeat}\n${source}\n`;
    return this.open(text, 'new.pattern', { allowEmpty: true });
  }

  hitVolume() {
    const typed = Math.round(Number(this.volume.value));
    return Number.isFinite(typed) && this.volume.value.trim() !== '' ? Math.min(255, Math.max(1, typed)) : 128;
  }

  setHit(voice, tick, volume) {
    const before = this.engine.patternText();
    if (!this.engine.setPatternHit(voice, tick, volume)) return;
    this.undoTexts.push(before);
    this.redoTexts = [];
    this.#showCell(voice, tick);
    this.#rendered(false);
  }

  undo() { return this.#step(this.undoTexts, this.redoTexts); }
  redo() { return this.#step(this.redoTexts, this.undoTexts); }

  #step(from, to) {
    if (!this.shape || from.length === 0) return false;
    const text = from.pop();
    to.push(this.engine.patternText());
    const error = this.open(text, this.name, { allowEmpty: true, keepHistory: true });
    if (error) this.onMessage(error);
    return true;
  }

  // A header line changed in the fields: the pattern re-read with it (the
  // document library refuses what it would refuse in a file).
  #changeHeader(field, value) {
    if (!this.shape) return;
    const keyword = { tempo: 'tempo', ticksPerBeat: 'ticks-per-beat', length: 'length', loops: 'loop' }[field];
    const before = this.engine.patternText();
    const line = new RegExp(`^${keyword} .*$`, 'm');
    const text = line.test(before) ? before.replace(line, `${keyword} ${value.trim()}`) : before.replace(/^tobrin-pattern 1\n/, `tobrin-pattern 1\n${keyword} ${value.trim()}\n`);
    const error = this.open(text, this.name, { allowEmpty: true, keepHistory: true });
    if (error) {
      this.onMessage(error);
      this.#showHeader();
      return;
    }
    this.undoTexts.push(before);
    this.redoTexts = [];
    this.#showHeader();
  }

  select(voice, tick) {
    const before = this.#cell(this.selected.voice, this.selected.tick);
    if (before) {
      before.tabIndex = -1;
      before.classList.remove('selected');
    }
    this.selected = { voice, tick };
    const cell = this.#cell(voice, tick);
    if (cell) {
      cell.tabIndex = 0;
      cell.classList.add('selected');
    }
    const volume = this.engine.patternCell(voice, tick);
    if (volume > 0) this.volume.value = String(volume);
  }

  loop() { return this.loopSamples.slice(); }

  // Whether voice `v` is heard: the soloed voices where any is, else those not muted.
  heard(v) { return this.soloed.size > 0 ? this.soloed.has(v) : !this.muted.has(v); }

  // A row's header button: audition its voice, or toggle mute or solo.
  #rowAction(voice, action) {
    if (action === 'audition') {
      const values = this.engine.patternVoiceValues(voice);
      if (values) this.onAudition?.(values, this.hitVolume());
      return;
    }
    const set = action === 'mute' ? this.muted : this.soloed;
    if (set.has(voice)) set.delete(voice);
    else set.add(voice);
    this.#showRows();
    this.#rendered(false);
  }

  #showRows() {
    for (const button of this.grid.querySelectorAll('button[data-row="mute"], button[data-row="solo"]')) {
      const v = Number(button.dataset.voice);
      button.setAttribute('aria-pressed', String((button.dataset.row === 'mute' ? this.muted : this.soloed).has(v)));
      button.closest('tr').classList.toggle('unheard', !this.heard(v));
    }
  }

  async play(restart = true) {
    if (!this.shape) return;
    this.playing = true;
    this.playButton.setAttribute('aria-pressed', 'true');
    this.playButton.textContent = 'Stop';
    await this.audio.loop(this.playLoop.slice(), restart).catch(() => {});
  }

  stop() {
    this.playing = false;
    this.playButton.setAttribute('aria-pressed', 'false');
    this.playButton.textContent = 'Play loop';
    this.audio.stopLoop();
  }

  // Marks the column of the tick that sounds at loop sample `position` (-1: none).
  showPlayhead(position) {
    if (!this.shape) return;
    const { length, ticksPerBeat, tempo } = this.shape;
    const tick = position < 0 || !this.playing ? -1 : Math.floor(position / ((kSampleRate * 60) / (tempo * ticksPerBeat))) % length;
    if (tick === this.playhead) return;
    this.playhead = tick;
    this.grid.querySelectorAll('th.now').forEach((th) => th.classList.remove('now'));
    if (tick >= 0) this.grid.querySelector('thead tr')?.children[tick + 1]?.classList.add('now');
  }

  #showHeader() {
    const s = this.shape;
    this.header.tempo.value = String(s.tempo);
    this.header.ticksPerBeat.value = String(s.ticksPerBeat);
    this.header.length.value = String(s.length);
    this.header.loops.value = String(s.loops);
  }

  // Renders the pattern after a change; a playing loop takes it up in place.
  #rendered(restart) {
    const started = performance.now();
    const voices = this.shape.voices.length;
    for (let v = 0; v < voices; ++v) this.engine.setPatternHeard(v, this.heard(v));
    const result = this.engine.renderPattern();
    if (result.error) {
      this.onMessage(result.error);
      return;
    }
    this.samples = result.samples;
    this.loopSamples = result.loop;
    const anyUnheard = Array.from({ length: voices }, (_, v) => !this.heard(v)).some(Boolean);
    this.playLoop = anyUnheard ? this.engine.renderPattern(undefined, true).loop ?? new Float32Array(0) : result.loop;
    const ms = performance.now() - started;
    const s = this.shape;
    const seconds = (this.samples.length / kSampleRate).toFixed(2);
    const rows = this.engine.patternRowCount();
    this.status.textContent = `${this.name}: ${s.loops} ${s.loops === 1 ? 'pass' : 'passes'} of ${s.length} ticks at ${s.tempo} BPM · ` +
      `${seconds} s${result.cut ? ` (cut at ${Math.round(this.samples.length / kSampleRate)} s, the page's limit; tobrin render plays up to 300 s)` : ''} · rendered in ${ms.toFixed(0)} ms` +
      (rows === 0 ? ' · no hits yet: click a cell to add one' : '') +
      (s.length > kMaxGridTicks ? ` · the grid shows the first ${kMaxGridTicks} ticks` : '');
    this.status.classList.toggle('cut', result.cut);
    this.saveButton.disabled = false;
    this.playButton.disabled = false;
    this.undoButton.disabled = this.undoTexts.length === 0;
    this.redoButton.disabled = this.redoTexts.length === 0;
    this.#showHeader();
    this.onChanged?.();
    if (this.playing) this.play(restart);
  }

  #build() {
    const { voices, ticksPerBeat } = this.shape;
    const length = Math.min(this.shape.length, kMaxGridTicks);
    const table = document.createElement('table');
    table.setAttribute('role', 'grid');
    table.setAttribute('aria-label', `Pattern ${this.name}: voices by ticks`);
    const head = table.createTHead().insertRow();
    head.append(Object.assign(document.createElement('th'), { textContent: 'voice', scope: 'col' }));
    for (let tick = 0; tick < length; ++tick) {
      const th = Object.assign(document.createElement('th'), { textContent: String(tick), scope: 'col' });
      if (tick % ticksPerBeat === 0) th.className = 'beat';
      head.append(th);
    }
    const body = table.createTBody();
    voices.forEach((voice, v) => {
      const row = body.insertRow();
      const th = Object.assign(document.createElement('th'), { scope: 'row' });
      const rowButton = (action, text, label) => Object.assign(document.createElement('button'), {
        type: 'button', className: `row-${action}`, textContent: text, title: label,
      });
      const audition = rowButton('audition', voice.name, `Play ${voice.name}${voice.preset ? ` (${voice.preset})` : ''}`);
      const mute = rowButton('mute', 'M', `Mute ${voice.name} (playback only)`);
      const solo = rowButton('solo', 'S', `Solo ${voice.name} (playback only)`);
      for (const [b, action] of [[audition, 'audition'], [mute, 'mute'], [solo, 'solo']]) {
        b.dataset.row = action;
        b.dataset.voice = String(v);
        b.setAttribute('aria-label', b.title);
      }
      mute.setAttribute('aria-pressed', 'false');
      solo.setAttribute('aria-pressed', 'false');
      th.append(audition, mute, solo);
      row.append(th);
      for (let tick = 0; tick < length; ++tick) {
        const td = row.insertCell();
        if (tick % ticksPerBeat === 0) td.className = 'beat';
        const cell = document.createElement('button');
        cell.type = 'button';
        cell.className = 'cell';
        cell.dataset.voice = String(v);
        cell.dataset.tick = String(tick);
        const selected = v === this.selected.voice && tick === this.selected.tick;
        cell.tabIndex = selected ? 0 : -1;
        if (selected) cell.classList.add('selected');
        td.append(cell);
        this.#showCell(v, tick, cell);
      }
    });
    this.grid.replaceChildren(table);
    this.#showRows();
  }

  #cell(voice, tick) { return this.grid.querySelector(`button[data-voice="${voice}"][data-tick="${tick}"]`); }

  #showCell(voice, tick, cell = this.#cell(voice, tick)) {
    if (!cell) return;
    const volume = this.engine.patternCell(voice, tick);
    const settings = this.engine.patternCellHasSettings(voice, tick);
    const name = this.shape.voices[voice].name;
    cell.setAttribute('aria-pressed', String(volume > 0));
    cell.classList.toggle('settings', settings);
    cell.style.setProperty('--level', String(Math.max(0, volume) / 255));
    cell.textContent = volume > 0 ? String(volume) : '';
    cell.setAttribute('aria-label', `${name}, tick ${tick}: ` + (volume > 0 ? `hit at volume ${volume}` : 'no hit') +
      (settings ? ', changes settings' : ''));
  }

  // Arrow keys move between cells; Home and End go to a row's ends; Enter
  // adds or removes a hit, Delete removes it; + and − (= and _ alike)
  // change the selected hit's volume by 1, Page Up and Page Down by 16;
  // Ctrl+Z and Ctrl+Shift+Z (or Ctrl+Y) undo and redo grid edits.
  #key(e) {
    if (!this.shape || !e.target.closest('button[data-tick]')) return;
    let { voice, tick } = this.selected;
    const last = Math.min(this.shape.length, kMaxGridTicks) - 1;
    const moves = {
      ArrowLeft: () => (tick = Math.max(0, tick - 1)),
      ArrowRight: () => (tick = Math.min(last, tick + 1)),
      ArrowUp: () => (voice = Math.max(0, voice - 1)),
      ArrowDown: () => (voice = Math.min(this.shape.voices.length - 1, voice + 1)),
      Home: () => (tick = 0),
      End: () => (tick = last),
    };
    const control = e.ctrlKey || e.metaKey;
    if (control && (e.key.toLowerCase() === 'z' || e.key.toLowerCase() === 'y')) {
      e.preventDefault();
      e.stopPropagation();  // the sound's own undo stays out of the grid
      if (e.key.toLowerCase() === 'y' || e.shiftKey) this.redo();
      else this.undo();
      this.#cell(this.selected.voice, this.selected.tick)?.focus();
      return;
    }
    if (moves[e.key]) {
      e.preventDefault();
      moves[e.key]();
      this.#cell(voice, tick)?.focus();
      return;
    }
    const volume = this.engine.patternCell(voice, tick);
    if (e.key === 'Enter') {
      e.preventDefault();
      this.setHit(voice, tick, volume > 0 ? 0 : this.hitVolume());
      return;
    }
    if (e.key === 'Delete' || e.key === 'Backspace') {
      e.preventDefault();
      if (volume > 0) this.setHit(voice, tick, 0);
      return;
    }
    const steps = { '+': 1, '=': 1, '-': -1, '_': -1, '−': -1, PageUp: kCoarseVolumeStep, PageDown: -kCoarseVolumeStep };
    if (e.key in steps && !control) {
      e.preventDefault();
      if (volume <= 0) return;
      const next = Math.min(255, Math.max(1, volume + steps[e.key]));
      this.volume.value = String(next);
      this.setHit(voice, tick, next);
    }
  }
}
