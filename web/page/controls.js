// The parameter controls, grouped by oscillator, built from the module's
// table and named by the plugin's friendly labels: a slider (logarithmic
// for the start frequencies) (drag, arrow keys with shift for coarse steps, the mouse
// wheel once the slider has the focus, so that the wheel over the page
// scrolls it; double-click for the default) and a number field per value
// (an empty or unreadable entry restores the value), or a list labelled by
// the module's value texts for a selector.

const kCoarseSteps = 32;  // a shift-step moves 1/32 of the range (of its logarithm on a frequency slider)
const kLogPositions = 2000;  // positions of a logarithmic slider
const kSampleRate = 44100;

// Where value `v` sits on a logarithmic slider of p's range, and back.
export const logPosition = (p, v) => Math.round((Math.log(v / p.minimum) / Math.log(p.maximum / p.minimum)) * kLogPositions);
export const logValue = (p, position) =>
  Math.min(p.maximum, Math.max(p.minimum, Math.round(p.minimum * Math.pow(p.maximum / p.minimum, position / kLogPositions))));

// Where a sweep goes: the frequency starts at `start` Hz and falls by a rate
// that starts at steepness / 131072 Hz per sample and is multiplied by
// 1 - multiplier × 0.01 × 2^-18 every sample, so it nears start - 200 ×
// steepness / multiplier Hz; below 0 Hz the oscillator holds. Returns
// {end} (Hz) and {samples}: until it reaches 0 Hz, or else until 99 % of
// its way; in exact arithmetic, which the voice's float steps follow to
// within a few per cent.
export function sweepOf(start, steepness, multiplier) {
  const curve = multiplier * 3.8146972e-8;
  const travel = steepness / 131072 / curve;
  const perSample = Math.log1p(-curve);
  if (travel >= start) return { end: 0, samples: Math.log1p(-start / travel) / perSample, holds: true };
  return { end: start - travel, samples: Math.log(0.01) / perSample, holds: false };
}

const seconds = (samples) => (samples < kSampleRate ? `${((1000 * samples) / kSampleRate).toFixed(1)} ms` : `${(samples / kSampleRate).toFixed(2)} s`);
const kNoteNames = ['C', 'Db', 'D', 'Eb', 'E', 'F', 'Gb', 'G', 'Ab', 'A', 'Bb', 'B'];

// A frequency in Hz as the nearest note and the cents from it: MIDI note 69
// is 440 Hz, and notes are named as kit files name them (C3 = 60), so
// 440 Hz is "A3 +0 ct".
export function noteOfFrequency(hz) {
  const midi = 69 + 12 * Math.log2(hz / 440);
  const nearest = Math.round(midi);
  const cents = Math.round((midi - nearest) * 100);
  const name = `${kNoteNames[((nearest % 12) + 12) % 12]}${Math.floor(nearest / 12) - 2}`;
  return `${name} ${cents >= 0 ? '+' : '−'}${Math.abs(cents)} ct`;
}

export class Controls {
  // `onChange(index, value)` runs for every change a person makes.
  constructor(container, engine, onChange) {
    this.engine = engine;
    this.onChange = onChange;
    this.rows = new Map();  // index -> {input, number, text}
    this.sweeps = [];       // per oscillator: the line that says where its sweep goes
    this.noteLength = document.createElement('p');
    this.noteLength.id = 'note-length';
    this.noteLength.className = 'note-length';
    container.append(this.noteLength);
    for (const oscillator of [1, 2, 3]) {
      const group = document.createElement('fieldset');
      group.className = 'oscillator';
      const legend = document.createElement('legend');
      legend.textContent = `Oscillator ${oscillator}`;
      group.append(legend);
      const sweep = document.createElement('p');
      sweep.className = 'sweep';
      sweep.id = `sweep-${oscillator}`;
      for (const p of engine.parameters.filter((q) => q.oscillator === oscillator)) {
        group.append(this.#row(p));
        if (/^Freq\dsweep multiplier/.test(p.description)) group.append(sweep);
      }
      this.sweeps.push({ element: sweep, indices: engine.parameters.filter((q) => q.oscillator === oscillator).slice(0, 3).map((q) => q.index) });
      container.append(group);
    }
  }

  // Shows `values` without reporting a change.
  show(values) {
    for (const [index, row] of this.rows) if (row.current !== values[index] || !row.shown) this.#display(index, row, values[index]);
    for (const { element, indices: [f, steepness, multiplier] } of this.sweeps) {
      const { end, samples, holds } = sweepOf(values[f], values[steepness], values[multiplier]);
      element.textContent = holds
        ? `Sweep: ${values[f]} Hz to 0 Hz in about ${seconds(samples)}, then holds`
        : `Sweep: ${values[f]} Hz towards ${end.toFixed(end < 100 ? 1 : 0)} Hz, 99 % of the way in about ${seconds(samples)}`;
    }
  }

  // Shows the note's length: `samples` machine samples (cut: why it ends there).
  showLength(samples, cut = '') {
    this.noteLength.textContent = `Note length: ${seconds(samples)} (${samples} samples)${cut ? `, ${cut}` : ''}`;
  }

  #row(p) {
    const row = document.createElement('div');
    row.className = 'control';
    const id = `param-${p.index}`;
    const label = document.createElement('label');
    label.htmlFor = id;
    label.innerHTML = '<span class="name"></span> <span class="description"></span>';
    label.querySelector('.name').textContent = p.friendly;
    label.querySelector('.description').textContent = p.label;
    const text = document.createElement('output');
    text.className = 'value-text';
    text.id = `${id}-text`;
    text.htmlFor = id;
    row.title = `Osc ${p.oscillator}: ${p.friendly} (${p.label}, "${p.description}"): ${p.minimum} to ${p.maximum}, default ${p.defaultValue} (double-click for the default)`;
    const logarithmic = p.description.startsWith('Start frequency');

    let input, number = null;
    if (p.selector) {
      input = document.createElement('select');
      for (let v = p.minimum; v <= p.maximum; ++v) {
        const option = document.createElement('option');
        option.value = String(v);
        option.textContent = this.engine.valueText(p.index, v) ?? String(v);
        input.append(option);
      }
      input.addEventListener('change', () => this.#commit(p, Number(input.value)));
    } else {
      input = document.createElement('input');
      input.type = 'range';
      input.min = logarithmic ? '0' : String(p.minimum);
      input.max = logarithmic ? String(kLogPositions) : String(p.maximum);
      input.step = '1';
      if (logarithmic) input.dataset.scale = 'log';
      input.addEventListener('input', () => this.#commit(p, logarithmic ? logValue(p, Number(input.value)) : Number(input.value)));
      input.addEventListener('keydown', (e) => this.#key(p, e));
      input.addEventListener('wheel', (e) => {
        if (document.activeElement !== input) return;
        e.preventDefault();
        this.#commit(p, this.#value(p) + Math.sign(-e.deltaY) * (e.shiftKey ? this.#coarse(p) : 1));
      }, { passive: false });
      number = document.createElement('input');
      number.type = 'number';
      number.className = 'number';
      number.min = String(p.minimum);
      number.max = String(p.maximum);
      number.step = '1';
      number.setAttribute('aria-label', `${p.label} value`);
      number.addEventListener('change', () => {
        const typed = number.value.trim() === '' ? NaN : Math.round(Number(number.value));
        if (Number.isFinite(typed)) this.#commit(p, typed);
        else this.#display(p.index, this.rows.get(p.index), this.#value(p));
      });
      number.addEventListener('dblclick', () => this.#commit(p, p.defaultValue));
    }
    input.id = id;
    input.dataset.param = p.label;
    input.setAttribute('aria-describedby', text.id);
    input.addEventListener('dblclick', () => this.#commit(p, p.defaultValue));
    row.addEventListener('dblclick', (e) => { if (e.target === row || e.target.closest('label')) this.#commit(p, p.defaultValue); });
    row.append(label, input);
    if (number) row.append(number);
    row.append(text);
    this.rows.set(p.index, { input, number, text, current: p.defaultValue, logarithmic });
    return row;
  }

  #coarse(p) { return Math.max(1, Math.round((p.maximum - p.minimum) / kCoarseSteps)); }
  #value(p) { return this.rows.get(p.index).current; }

  #key(p, e) {
    const coarse = this.#coarse(p);
    if (this.rows.get(p.index).logarithmic && (e.shiftKey || e.key === 'PageUp' || e.key === 'PageDown')) {
      // Coarse steps on a frequency slider are equal ratios; the value moves at least 1.
      const up = { ArrowUp: 1, ArrowRight: 1, PageUp: 1, ArrowDown: -1, ArrowLeft: -1, PageDown: -1 }[e.key];
      if (up === undefined) return;
      e.preventDefault();
      const v = this.#value(p), next = logValue(p, logPosition(p, v) + (up * kLogPositions) / kCoarseSteps);
      this.#commit(p, up > 0 ? Math.max(next, v + 1) : Math.min(next, v - 1));
      return;
    }
    const steps = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1, PageUp: coarse, PageDown: -coarse };
    let value;
    if (e.key in steps) value = this.#value(p) + steps[e.key] * (e.shiftKey && Math.abs(steps[e.key]) === 1 ? coarse : 1);
    else if (e.key === 'Home') value = p.minimum;
    else if (e.key === 'End') value = p.maximum;
    else return;
    e.preventDefault();
    this.#commit(p, value);
  }

  #commit(p, value) {
    const clamped = Math.min(p.maximum, Math.max(p.minimum, value));
    const row = this.rows.get(p.index);
    this.#display(p.index, row, clamped);
    this.onChange(p.index, clamped);
  }

  #display(index, row, value) {
    row.current = value;
    row.shown = true;
    row.input.value = String(row.logarithmic ? logPosition(this.engine.parameters[index], value) : value);
    if (row.number) row.number.value = String(value);
    const description = this.engine.parameters[index].description;
    const frequency = description.startsWith('Start frequency');
    let text = this.engine.valueText(index, value) ?? (frequency ? `${value} Hz · ${noteOfFrequency(value)}` : null);
    // An amplitude's factor (the module's text) also in dB.
    if (text !== null && /^Amplitude \d/.test(description) && /^\d+(\.\d+)?$/.test(text)) {
      const factor = Number(text);
      text += factor > 0 ? ` · ${(20 * Math.log10(factor)).toFixed(1)} dB` : ' · −∞ dB';
    }
    row.text.textContent = text ?? '';
    row.input.setAttribute('aria-valuetext', text ? `${value} (${text})` : String(value));
  }
}
