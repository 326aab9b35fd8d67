// The Beats panel: a pattern file opened through the document library in
// WebAssembly, shown as a grid of its voices (rows) and the ticks of one
// pass (columns), edited hit by hit, saved as pattern text, and played
// looping: the whole pattern is rendered offline as `tobrin render` renders
// it, and the worklet loops that buffer.

import { kSampleRate } from './engine.js';

// The most ticks the grid shows; the rows past them are kept and saved.
const kMaxGridTicks = 1024;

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
    const $ = (id) => document.getElementById(id);
    this.grid = $('pattern-grid');
    this.status = $('pattern-status');
    this.volume = $('hit-volume');
    this.playButton = $('play-pattern');
    this.saveButton = $('save-pattern');

    $('open-pattern').addEventListener('click', () => $('pattern-file').click());
    $('pattern-file').addEventListener('change', async () => {
      const file = $('pattern-file').files[0];
      if (!file) return;
      const text = await file.text();
      $('pattern-file').value = '';
      this.onMessage(this.open(text, file.name));
    });
    this.saveButton.addEventListener('click', () => this.onSave?.(this.engine.patternText(), this.name));
    this.playButton.addEventListener('click', () => (this.playing ? this.stop() : this.play()));
    this.volume.addEventListener('input', () => {
      const volume = this.hitVolume();
      const { voice, tick } = this.selected;
      if (this.shape && this.engine.patternCell(voice, tick) > 0) this.setHit(voice, tick, volume);
    });
    this.grid.addEventListener('click', (e) => {
      const cell = e.target.closest('button[data-tick]');
      if (cell) this.toggle(Number(cell.dataset.voice), Number(cell.dataset.tick));
    });
    this.grid.addEventListener('focusin', (e) => {
      const cell = e.target.closest('button[data-tick]');
      if (cell) this.select(Number(cell.dataset.voice), Number(cell.dataset.tick));
    });
    this.grid.addEventListener('keydown', (e) => this.#key(e));
  }

  // Opens pattern text: null, or the document library's message (the grid
  // keeps the pattern it had).
  open(text, name) {
    const error = this.engine.openPattern(text, name);
    if (error) return error;
    this.name = name;
    this.shape = this.engine.patternShape();
    this.selected = { voice: 0, tick: 0 };
    this.#build();
    this.#rendered(true);
    return null;
  }

  hitVolume() { return Math.min(255, Math.max(1, Math.round(Number(this.volume.value) || 128))); }

  // Adds a hit at the hit volume where there is none, or removes it.
  toggle(voice, tick) {
    this.select(voice, tick);
    this.setHit(voice, tick, this.engine.patternCell(voice, tick) > 0 ? 0 : this.hitVolume());
  }

  setHit(voice, tick, volume) {
    if (!this.engine.setPatternHit(voice, tick, volume)) return;
    this.#showCell(voice, tick);
    this.#rendered(false);
  }

  select(voice, tick) {
    const before = this.#cell(this.selected.voice, this.selected.tick);
    if (before) before.tabIndex = -1;
    this.selected = { voice, tick };
    const cell = this.#cell(voice, tick);
    if (cell) cell.tabIndex = 0;
    const volume = this.engine.patternCell(voice, tick);
    if (volume > 0) this.volume.value = String(volume);
  }

  loop() { return this.loopSamples.slice(); }

  async play(restart = true) {
    if (!this.shape) return;
    this.playing = true;
    this.playButton.setAttribute('aria-pressed', 'true');
    this.playButton.textContent = 'Stop';
    await this.audio.loop(this.loop(), restart);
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

  // Renders the pattern after a change; a playing loop takes it up in place.
  #rendered(restart) {
    const started = performance.now();
    const result = this.engine.renderPattern();
    if (result.error) {
      this.onMessage(result.error);
      return;
    }
    this.samples = result.samples;
    this.loopSamples = result.loop;
    const ms = performance.now() - started;
    const s = this.shape;
    const seconds = (this.samples.length / kSampleRate).toFixed(2);
    this.status.textContent = `${this.name}: ${s.loops} ${s.loops === 1 ? 'pass' : 'passes'} of ${s.length} ticks at ${s.tempo} BPM · ` +
      `${seconds} s${result.cut ? ' (cut at the page\'s limit)' : ''} · rendered in ${ms.toFixed(0)} ms` +
      (s.length > kMaxGridTicks ? ` · the grid shows the first ${kMaxGridTicks} ticks` : '');
    this.saveButton.disabled = false;
    this.playButton.disabled = false;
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
      const th = Object.assign(document.createElement('th'), { textContent: voice.name, scope: 'row' });
      if (voice.preset) th.title = voice.preset;
      row.append(th);
      for (let tick = 0; tick < length; ++tick) {
        const td = row.insertCell();
        if (tick % ticksPerBeat === 0) td.className = 'beat';
        const cell = document.createElement('button');
        cell.type = 'button';
        cell.className = 'cell';
        cell.dataset.voice = String(v);
        cell.dataset.tick = String(tick);
        cell.tabIndex = v === 0 && tick === 0 ? 0 : -1;
        td.append(cell);
        this.#showCell(v, tick, cell);
      }
    });
    this.grid.replaceChildren(table);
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

  // Arrow keys move between cells; Home and End go to a row's ends; + and -
  // change the selected hit's volume (shift: by 16).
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
    if (moves[e.key]) {
      e.preventDefault();
      moves[e.key]();
      this.#cell(voice, tick)?.focus();
      return;
    }
    if (e.key === '+' || e.key === '-') {
      const volume = this.engine.patternCell(voice, tick);
      if (volume <= 0) return;
      e.preventDefault();
      const next = Math.min(255, Math.max(1, volume + (e.key === '+' ? 1 : -1) * (e.shiftKey ? 16 : 1)));
      this.volume.value = String(next);
      this.setHit(voice, tick, next);
    }
  }
}
