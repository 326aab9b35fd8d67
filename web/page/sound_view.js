// The sound's picture: waveform above, spectrogram below, a playback
// cursor over both, and the length and true peak beside them. Both
// pictures show one time view: the whole sound, or a part of it zoomed in
// (buttons, + and − or the wheel on the focused picture, Ctrl and the
// wheel over it, arrows and dragging to move). The waveform draws every
// sample: each pixel column spans the lowest to the highest sample in it,
// and deep in, the samples themselves; it scales to fit a sound over full
// scale, with the full-scale lines and the samples past them marked. The
// spectrogram is computed for the span shown, with a window that fits it.
// Over the waveform, optional curves per oscillator: its frequency (on a
// logarithmic axis on the right) and its fade's gain (0..1 of the note's
// start, or in dB), as the engine holds them while it renders the note.

const kLargestFft = 1024;
const kSmallestFft = 64;
const kFramesPerSound = 16;     // a short span gets a window of about 1/16 of its length
const kFloorDb = -96;           // the spectrogram's darkest level, dB below full scale
const kSpectrogramColumns = 320;
const kSpectrogramRows = 200;   // 30 Hz to 22050 Hz, logarithmic
const kLowestHz = 30;
const kSmallestSpan = 16;       // samples across the picture, zoomed in all the way
const kZoomStep = 2;            // one step of the buttons and keys
const kPitchLowHz = 20;         // the pitch axis, logarithmic
const kPitchHighHz = 20000;
const kFadeFloorDb = -60;       // the bottom of the fade axis in dB
const kCurveColours = ['#ffcc4d', '#7ee787', '#f778ba'];

export class SoundView {
  constructor(element, sampleRate) {
    this.sampleRate = sampleRate;
    this.wave = element.querySelector('canvas.waveform');
    this.spectrum = element.querySelector('canvas.spectrogram');
    this.cursor = element.querySelector('.cursor');
    this.length = element.querySelector('.length');
    this.peak = element.querySelector('.peak');
    this.box = element.querySelector('.view');
    this.span = element.querySelector('.view-span');
    this.element = element;
    this.pictures = 0;
    this.samples = new Float32Array(0);
    this.transforms = new Map();  // FFT size -> {fft, window, rowBins}
    this.fftSize = kLargestFft;
    this.peakLevel = 0;
    this.start = 0;        // the first sample shown
    this.shown = 0;        // samples shown across the picture
    this.fitted = true;    // the view is the whole sound, and stays so when the sound changes
    this.curveSource = null;  // (at: Int32Array) => {frequency: [3], gain: [3], peak: [3]} from the engine
    this.showCurves = [0, 1, 2].map(() => ({ pitch: false, fade: false }));
    this.fadeInDb = false;
    this.curves = null;
    this.note = '';
    this.cut = '';
    new ResizeObserver(() => this.#redraw()).observe(this.wave);
    this.#listen(element);
  }

  // The transform for spans of `length` samples.
  #transform(length) {
    let size = kLargestFft;
    while (size > kSmallestFft && size * kFramesPerSound > length) size /= 2;
    if (!this.transforms.has(size)) {
      const nyquist = this.sampleRate / 2;
      this.transforms.set(size, {
        fft: new Fft(size),
        window: Float32Array.from({ length: size }, (_, n) => 0.5 - 0.5 * Math.cos((2 * Math.PI * n) / size)),
        rowBins: Float32Array.from({ length: kSpectrogramRows }, (_, r) =>
          (kLowestHz * Math.pow(nyquist / kLowestHz, r / (kSpectrogramRows - 1)) * size) / this.sampleRate),
      });
    }
    return [size, this.transforms.get(size)];
  }

  // Draws `samples` (16-bit scale) and their figures; `note` says what they
  // are ("at volume 128"), `cut` that they reach a length limit. A zoomed
  // view keeps its place (within the new sound's length).
  draw(samples, note = '', cut = '') {
    this.samples = samples;
    this.note = note;
    this.cut = cut;
    let peak = 0;
    for (let i = 0; i < samples.length; ++i) peak = Math.max(peak, Math.abs(samples[i]));
    this.peakLevel = peak;
    const ms = (samples.length * 1000) / this.sampleRate;
    this.length.textContent = `${ms.toFixed(1)} ms${cut ? ` (${cut})` : ''}`;
    const db = 20 * Math.log10(peak / 32768);
    const over = peak > 32768;
    this.peak.textContent = (peak > 0 ? `peak ${db > 0 ? '+' : ''}${db.toFixed(1)} dBFS` : 'silent') +
      (over ? ' — over full scale' : '') + (note ? ` ${note}` : '');
    this.peak.classList.toggle('over', over);
    this.#setView(this.fitted ? 0 : this.start, this.fitted ? samples.length : this.shown);
    this.#redraw();
  }

  // The time view: {start, span} in samples and whether it fits the sound.
  view() { return { start: this.start, span: this.shown, fitted: this.fitted, length: this.samples.length }; }

  // Shows samples [start, start + span) (kept inside the sound).
  setView(start, span) {
    this.#setView(start, span);
    this.#redraw();
  }

  fit() { this.setView(0, this.samples.length); }

  // Zooms in by `factor` (below 1: out) about the sample at `anchor`
  // (0..1 across the picture).
  zoom(factor, anchor = 0.5) {
    const span = this.shown / factor;
    const at = this.start + anchor * this.shown;
    this.setView(Math.round(at - anchor * Math.max(span, kSmallestSpan)), span);
  }

  pan(samples) { this.setView(this.start + samples, this.shown); }

  // Which curves show: per oscillator (0..2) {pitch, fade}, and the fade in dB.
  setCurves(oscillator, which) {
    this.showCurves[oscillator] = { ...this.showCurves[oscillator], ...which };
    this.#redraw();
  }
  setFadeInDb(on) {
    this.fadeInDb = on;
    this.#redraw();
  }

  // The sound changed in a way the samples do not show (the curves' source).
  redraw() { this.#redraw(); }

  #setView(start, span) {
    const length = this.samples.length;
    const shown = Math.min(length, Math.max(Math.min(kSmallestSpan, length), Math.round(span)));
    this.shown = shown;
    this.start = Math.min(Math.max(0, Math.round(start)), length - shown);
    this.fitted = this.start === 0 && shown === length;
  }

  #redraw() {
    const started = performance.now();
    this.#drawWave(this.samples);
    const waveDrawn = performance.now();
    this.#drawSpectrogram(this.samples);
    this.timings = { waveMs: waveDrawn - started, spectrogramMs: performance.now() - waveDrawn };
    const ms = (x) => this.#timeText(x, this.shown < this.sampleRate / 10 ? 2 : 1);
    if (this.span) {
      this.span.textContent = this.fitted ? `whole sound` :
        `${ms((this.start * 1000) / this.sampleRate)} to ${ms(((this.start + this.shown) * 1000) / this.sampleRate)}`;
    }
    this.box.classList.toggle('zoomed', !this.fitted);
    this.box.setAttribute('aria-label', `Waveform and spectrogram, ${this.fitted ? 'the whole sound' : this.span?.textContent}: + and − zoom, arrows move, 0 shows the whole sound`);
    this.pictures += 1;
    this.element.dataset.pictures = String(this.pictures);
    this.showCursor(this.cursorAt ?? -1);
  }

  #timeText(ms, decimals) {
    return ms >= 1000 ? `${(ms / 1000).toFixed(decimals + 1)} s` : `${ms.toFixed(decimals)} ms`;
  }

  // Places the cursor at sample `position` (hidden when negative or outside the view).
  showCursor(position) {
    this.cursorAt = position;
    if (position < 0 || position < this.start || position >= this.start + this.shown) {
      this.cursor.hidden = true;
      return;
    }
    this.cursor.hidden = false;
    this.cursor.style.left = `${(100 * (position - this.start)) / this.shown}%`;
  }

  // Zoom and move: buttons, keys on the focused picture, the wheel on it
  // when focused (or with Ctrl over it), and dragging.
  #listen(element) {
    const box = this.box;
    const button = (selector, action) => element.querySelector(selector)?.addEventListener('click', action);
    button('.zoom-in', () => this.zoom(kZoomStep));
    button('.zoom-out', () => this.zoom(1 / kZoomStep));
    button('.zoom-fit', () => this.fit());
    box.addEventListener('keydown', (e) => {
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      const step = e.shiftKey ? this.shown : Math.max(1, Math.round(this.shown / 8));
      const actions = {
        '+': () => this.zoom(kZoomStep), '=': () => this.zoom(kZoomStep), '-': () => this.zoom(1 / kZoomStep),
        '0': () => this.fit(), ArrowLeft: () => this.pan(-step), ArrowRight: () => this.pan(step),
        Home: () => this.setView(0, this.shown), End: () => this.setView(this.samples.length, this.shown),
      };
      const action = actions[e.key];
      if (!action) return;
      e.preventDefault();
      e.stopPropagation();
      action();
    });
    // The wheel zooms only where a person has chosen the picture (focused,
    // or with Ctrl held); otherwise it scrolls the page.
    box.addEventListener('wheel', (e) => {
      if (document.activeElement !== box && !e.ctrlKey) return;
      e.preventDefault();
      const rect = box.getBoundingClientRect();
      const sideways = e.shiftKey || Math.abs(e.deltaX) > Math.abs(e.deltaY);
      if (sideways) this.pan(Math.round(((e.shiftKey ? e.deltaY : e.deltaX) / rect.width) * this.shown));
      // A wheel's notch (100 pixels, or 3 lines) is one step; a touchpad's small deltas zoom smoothly.
      else if (e.deltaY !== 0) {
        const notches = (e.deltaY * (e.deltaMode === 1 ? 100 / 3 : e.deltaMode === 2 ? 100 : 1)) / 100;
        this.zoom(Math.pow(kZoomStep, -Math.max(-1, Math.min(1, notches))), (e.clientX - rect.left) / rect.width);
      }
    }, { passive: false });
    let drag = null;
    box.addEventListener('pointerdown', (e) => {
      box.focus({ preventScroll: true });
      if (this.fitted || e.button !== 0) return;
      drag = { x: e.clientX, start: this.start, perPixel: this.shown / box.getBoundingClientRect().width };
      box.setPointerCapture(e.pointerId);
      box.classList.add('dragging');
    });
    box.addEventListener('pointermove', (e) => {
      if (!drag) return;
      drag.lastX = e.clientX;
      // One redraw a frame, from where the pointer is then.
      if (drag.pending) return;
      drag.pending = requestAnimationFrame(() => {
        if (!drag) return;
        drag.pending = 0;
        this.setView(Math.round(drag.start - (drag.lastX - drag.x) * drag.perPixel), this.shown);
      });
    });
    const end = () => {
      drag = null;
      box.classList.remove('dragging');
    };
    box.addEventListener('pointerup', end);
    box.addEventListener('pointercancel', end);
  }

  #fit(canvas) {
    const scale = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * scale));
    const height = Math.max(1, Math.round(canvas.clientHeight * scale));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    return [width, height];
  }

  #drawWave(samples) {
    const [width, height] = this.#fit(this.wave);
    const g = this.wave.getContext('2d');
    g.fillStyle = '#10151c';
    g.fillRect(0, 0, width, height);
    g.fillStyle = '#2a3442';
    g.fillRect(0, Math.floor(height / 2), width, 1);
    this.columns = null;
    this.curves = null;
    if (samples.length === 0) return;
    // Full scale, or the peak where the sound goes past it.
    const full = Math.max(32768, this.peakLevel);
    const y = (s) => ((1 - s / full) * height) / 2;
    if (full > 32768) {
      g.fillStyle = '#7a2a2a';
      g.fillRect(0, Math.round(y(32768)), width, 1);
      g.fillRect(0, Math.round(y(-32768)), width, 1);
    }
    this.waveScale = full;
    const start = this.start, shown = this.shown, end = start + shown;
    const perColumn = shown / width;
    const over = (s) => s > 32768 || s < -32768;
    if (perColumn >= 1) {
      // Column x spans samples [start + floor(x × perColumn), start + floor((x + 1) × perColumn)).
      const from = new Int32Array(width), low = new Float32Array(width), high = new Float32Array(width);
      for (let x = 0; x < width; ++x) {
        const first = start + Math.floor(x * perColumn);
        const last = Math.min(end, Math.max(first + 1, start + Math.floor((x + 1) * perColumn)));
        let lo = Infinity, hi = -Infinity;
        for (let i = first; i < last; ++i) {
          const s = samples[i];
          if (s < lo) lo = s;
          if (s > hi) hi = s;
        }
        from[x] = first;
        low[x] = lo;
        high[x] = hi;
        const top = y(hi), bottom = y(lo);
        g.fillStyle = over(hi) || over(lo) ? '#ff5c5c' : '#6fd3ff';
        g.fillRect(x, top, 1, Math.max(1, bottom - top));
      }
      this.columns = { from, low, high, samples: false };
    } else {
      // Deep in: each sample at its place, joined by lines, dotted when far apart.
      const pixelsPerSample = width / shown;
      const xOf = (i) => (i - start + 0.5) * pixelsPerSample;
      g.strokeStyle = '#6fd3ff';
      g.lineWidth = Math.max(1, (window.devicePixelRatio || 1));
      g.beginPath();
      for (let i = start; i < end; ++i) {
        if (i === start) g.moveTo(xOf(i), y(samples[i]));
        else g.lineTo(xOf(i), y(samples[i]));
      }
      g.stroke();
      const dot = Math.min(4, pixelsPerSample / 3);
      for (let i = start; i < end; ++i) {
        g.fillStyle = over(samples[i]) ? '#ff5c5c' : '#cdefff';
        g.fillRect(xOf(i) - dot / 2, y(samples[i]) - dot / 2, dot, dot);
      }
      this.columns = { from: Int32Array.from({ length: shown }, (_, k) => start + k), low: samples.slice(start, end), high: samples.slice(start, end), samples: true };
    }
    this.#drawCurves(g, width, height);
    // Axes: time in ms along the bottom, full scale in dBFS.
    const scale = window.devicePixelRatio || 1;
    g.font = `${Math.round(10 * scale)}px system-ui, sans-serif`;
    g.fillStyle = '#9aa7b4';
    const msStart = (start * 1000) / this.sampleRate, msShown = (shown * 1000) / this.sampleRate;
    const step = niceStep(msShown / 6);
    const decimals = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
    const timeLabels = [];
    for (let k = Math.ceil(msStart / step - 1e-9); k * step <= msStart + msShown + 1e-9; ++k) {
      const t = k * step;
      const x = ((t - msStart) / msShown) * width;
      g.fillRect(Math.round(x), height - 4 * scale, 1, 4 * scale);
      const label = t >= 1000 && step >= 1000 ? `${t / 1000} s` : `${t.toFixed(decimals)} ms`;
      if (x < width - 40 * scale) g.fillText(label, x + 2 * scale, height - 6 * scale);
      timeLabels.push(label);
    }
    g.fillText('0 dBFS', 2 * scale, Math.max(11 * scale, y(32768) - 2 * scale));
    this.axes = { ...(this.axes ?? {}), time: timeLabels };
  }

  // The curves chosen, from the engine's values at each column's first sample.
  #drawCurves(g, width, height) {
    const wanted = this.showCurves.map((c) => c.pitch || c.fade);
    if (!wanted.some(Boolean) || !this.curveSource || !this.columns) return;
    const at = this.columns.from;
    const values = this.curveSource(at);
    const scale = window.devicePixelRatio || 1;
    const xOf = this.columns.samples ? (x) => (x + 0.5) * (width / at.length) : (x) => x + 0.5;
    const pitchY = (hz) => (1 - Math.log(hz / kPitchLowHz) / Math.log(kPitchHighHz / kPitchLowHz)) * height;
    const fadeY = (share) => this.fadeInDb
      ? (Math.max(kFadeFloorDb, 20 * Math.log10(share)) / kFadeFloorDb) * height
      : (1 - share) * height;
    const drawn = [];
    g.lineWidth = 1.5 * scale;
    for (let k = 0; k < 3; ++k) {
      const show = this.showCurves[k];
      const frequency = values.frequency[k], gain = values.gain[k], peak = values.peak[k];
      drawn.push({ pitch: show.pitch, fade: show.fade, at: Array.from(at), frequency: Array.from(frequency), gain: Array.from(gain), peak });
      g.strokeStyle = kCurveColours[k];
      // Pitch: solid, broken where the oscillator is silent or holds.
      if (show.pitch) {
        g.setLineDash([]);
        g.beginPath();
        let open = false;
        for (let x = 0; x < at.length; ++x) {
          const hz = frequency[x];
          if (!(hz > 0)) { open = false; continue; }
          const py = Math.min(height, Math.max(0, pitchY(hz)));
          if (open) g.lineTo(xOf(x), py); else g.moveTo(xOf(x), py);
          open = true;
        }
        g.stroke();
      }
      // Fade: dashed, as a share of the oscillator's gain at the note's start.
      if (show.fade && peak > 0) {
        g.setLineDash([4 * scale, 3 * scale]);
        g.beginPath();
        let open = false;
        for (let x = 0; x < at.length; ++x) {
          const share = gain[x] / peak;
          if (!(share > 0) && !open) continue;
          const fy = Math.min(height, Math.max(0, share > 0 ? fadeY(share) : height));
          if (open) g.lineTo(xOf(x), fy); else g.moveTo(xOf(x), fy);
          open = share > 0;
        }
        g.stroke();
      }
    }
    g.setLineDash([]);
    // The axes of the curves: pitch on the right, the fade's gain on the left.
    g.font = `${Math.round(10 * scale)}px system-ui, sans-serif`;
    g.fillStyle = '#c9d1d9';
    if (this.showCurves.some((c) => c.pitch)) {
      g.textAlign = 'right';
      for (const hz of [50, 100, 200, 500, 1000, 2000, 5000, 10000]) {
        const py = pitchY(hz);
        g.fillRect(width - 4 * scale, Math.round(py), 4 * scale, 1);
        if (hz === 100 || hz === 1000 || hz === 10000) g.fillText(hz >= 1000 ? `${hz / 1000} kHz` : `${hz} Hz`, width - 6 * scale, py + 4 * scale);
      }
      g.textAlign = 'left';
    }
    if (this.showCurves.some((c) => c.fade)) {
      const marks = this.fadeInDb ? [[0, '0 dB'], [-20, '−20 dB'], [-40, '−40 dB']] : [[1, '1'], [0.5, '0.5'], [0, '0']];
      for (const [value, label] of marks) {
        const fy = this.fadeInDb ? (value / kFadeFloorDb) * height : (1 - value) * height;
        g.fillRect(40 * scale, Math.round(Math.min(height - 1, fy)), 6 * scale, 1);
        g.fillText(label, 48 * scale, Math.min(height - 16 * scale, Math.max(11 * scale, fy + 4 * scale)));
      }
    }
    // Legend: top right, one line per curve shown.
    const lines = [];
    this.showCurves.forEach((c, k) => {
      if (c.pitch) lines.push([k, false, `osc ${k + 1} pitch`]);
      if (c.fade) lines.push([k, true, `osc ${k + 1} fade${this.fadeInDb ? ' (dB)' : ''}`]);
    });
    const lineHeight = 12 * scale;
    let ly = 12 * scale;
    const lx = width - 230 * scale;
    for (const [k, dashed, label] of lines) {
      g.strokeStyle = kCurveColours[k];
      g.setLineDash(dashed ? [4 * scale, 3 * scale] : []);
      g.beginPath();
      g.moveTo(lx, ly - 3 * scale);
      g.lineTo(lx + 18 * scale, ly - 3 * scale);
      g.stroke();
      g.fillText(label, lx + 22 * scale, ly);
      ly += lineHeight;
    }
    g.setLineDash([]);
    this.curves = { fadeInDb: this.fadeInDb, oscillators: drawn };
  }

  #drawSpectrogram(samples) {
    const [width, height] = this.#fit(this.spectrum);
    const g = this.spectrum.getContext('2d');
    const start = this.start, shown = Math.max(1, this.shown);
    const [fftSize, transform] = this.#transform(shown);
    this.fftSize = fftSize;
    const columns = Math.min(width, kSpectrogramColumns);
    const rows = kSpectrogramRows;
    const image = g.createImageData(columns, rows);
    const re = new Float32Array(fftSize), im = new Float32Array(fftSize);
    const levels = [new Float32Array(fftSize / 2 + 1), new Float32Array(fftSize / 2 + 1)];
    const scale = 4 / (fftSize * 32768);  // a full-scale sine's bin at 0 dB (Hann window gain 1/2)
    const power2 = scale * scale / 4;       // each column's spectrum is half the sum or difference of two bins
    const frame = (c) => start + Math.floor(((c + 0.5) * shown) / columns) - fftSize / 2;
    // Two real frames in one complex transform: column c in the real part,
    // column c + 1 in the imaginary part, separated by symmetry afterwards.
    for (let c = 0; c < columns; c += 2) {
      const first = frame(c), second = frame(c + 1);
      for (let n = 0; n < fftSize; ++n) {
        const i = first + n, j = second + n;
        re[n] = i >= 0 && i < samples.length ? samples[i] * transform.window[n] : 0;
        im[n] = c + 1 < columns && j >= 0 && j < samples.length ? samples[j] * transform.window[n] : 0;
      }
      transform.fft.transform(re, im);
      for (let b = 0; b <= fftSize / 2; ++b) {
        const mirror = (fftSize - b) % fftSize;
        const ar = re[b] + re[mirror], ai = im[b] - im[mirror];  // 2 x the first frame's bin
        const br = im[b] + im[mirror], bi = re[mirror] - re[b];  // 2 x the second frame's bin
        levels[0][b] = Level((ar * ar + ai * ai) * power2);
        levels[1][b] = Level((br * br + bi * bi) * power2);
      }
      for (let k = 0; k < 2 && c + k < columns; ++k) {
        const level = levels[k];
        for (let r = 0; r < rows; ++r) {
          const bin = transform.rowBins[r], low = Math.floor(bin), t = bin - low;
          const v = level[low] + (level[Math.min(low + 1, fftSize / 2)] - level[low]) * t;
          const colour = kPalette[Math.round(v * 255)];
          const at = 4 * ((rows - 1 - r) * columns + c + k);
          image.data[at] = colour >> 16;
          image.data[at + 1] = (colour >> 8) & 255;
          image.data[at + 2] = colour & 255;
          image.data[at + 3] = 255;
        }
      }
    }
    if (!this.columnsCanvas) this.columnsCanvas = document.createElement('canvas');
    this.columnsCanvas.width = columns;
    this.columnsCanvas.height = rows;
    this.columnsCanvas.getContext('2d').putImageData(image, 0, 0);
    g.imageSmoothingEnabled = true;
    g.drawImage(this.columnsCanvas, 0, 0, width, height);
    // Axis: frequency, on the rows' logarithmic scale.
    const pixel = window.devicePixelRatio || 1;
    const nyquist = this.sampleRate / 2;
    g.font = `${Math.round(10 * pixel)}px system-ui, sans-serif`;
    g.fillStyle = 'rgba(230, 237, 243, 0.8)';
    const frequencyLabels = [];
    for (const hz of [100, 1000, 10000]) {
      const y = (1 - Math.log(hz / kLowestHz) / Math.log(nyquist / kLowestHz)) * height;
      g.fillRect(0, Math.round(y), 6 * pixel, 1);
      const label = hz >= 1000 ? `${hz / 1000} kHz` : `${hz} Hz`;
      g.fillText(label, 8 * pixel, y + 4 * pixel);
      frequencyLabels.push(label);
    }
    this.axes = { ...(this.axes ?? {}), frequency: frequencyLabels };
  }
}

// A round step (1, 2 or 5 times a power of ten) of at least `x`.
function niceStep(x) {
  const power = Math.pow(10, Math.floor(Math.log10(Math.max(x, 1e-9))));
  for (const m of [1, 2, 5, 10]) if (m * power >= x) return m * power;
  return 10 * power;
}

// A power relative to full scale as 0..1 between kFloorDb and 0 dB.
function Level(power) {
  return power > 0 ? Math.min(1, Math.max(0, (10 * Math.log10(power) - kFloorDb) / -kFloorDb)) : 0;
}

// Black through violet and orange to pale yellow, 256 steps.
const kPalette = (() => {
  const stops = [[0, 0x000004], [0.25, 0x3b0f70], [0.5, 0x8c2981], [0.7, 0xde4968], [0.85, 0xfe9f6d], [1, 0xfcfdbf]];
  return Uint32Array.from({ length: 256 }, (_, k) => {
    const x = k / 255;
    let i = 0;
    while (stops[i + 1][0] < x) ++i;
    const [x0, c0] = stops[i], [x1, c1] = stops[i + 1];
    const t = (x - x0) / (x1 - x0);
    const mix = (shift) => Math.round(((c0 >> shift) & 255) + (((c1 >> shift) & 255) - ((c0 >> shift) & 255)) * t);
    return (mix(16) << 16) | (mix(8) << 8) | mix(0);
  });
})();

// An in-place radix-2 fast Fourier transform of one fixed size.
class Fft {
  constructor(size) {
    this.size = size;
    this.cos = Float32Array.from({ length: size / 2 }, (_, k) => Math.cos((-2 * Math.PI * k) / size));
    this.sin = Float32Array.from({ length: size / 2 }, (_, k) => Math.sin((-2 * Math.PI * k) / size));
    this.reversed = new Uint32Array(size);
    const bits = Math.log2(size);
    for (let i = 0; i < size; ++i) {
      let r = 0;
      for (let b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
      this.reversed[i] = r;
    }
  }

  transform(re, im) {
    const n = this.size;
    for (let i = 0; i < n; ++i) {
      const j = this.reversed[i];
      if (j > i) {
        const r = re[i], m = im[i];
        re[i] = re[j];
        im[i] = im[j];
        re[j] = r;
        im[j] = m;
      }
    }
    for (let length = 2; length <= n; length *= 2) {
      const half = length / 2, stride = n / length;
      for (let start = 0; start < n; start += length) {
        for (let k = 0; k < half; ++k) {
          const wr = this.cos[k * stride], wi = this.sin[k * stride];
          const a = start + k, b = a + half;
          const tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
          re[b] = re[a] - tr;
          im[b] = im[a] - ti;
          re[a] += tr;
          im[a] += ti;
        }
      }
    }
  }
}
