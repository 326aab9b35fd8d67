// The whole sound's picture: waveform above, spectrogram below, a playback
// cursor over both, and the length and true peak beside them. The waveform
// scales to fit a sound over full scale, with the full-scale lines and the
// samples past them marked; the spectrogram's window fits the sound's length.

const kLargestFft = 1024;
const kSmallestFft = 64;
const kFramesPerSound = 16;     // a short sound gets a window of about 1/16 of its length
const kFloorDb = -96;           // the spectrogram's darkest level, dB below full scale
const kSpectrogramColumns = 320;
const kSpectrogramRows = 200;   // 30 Hz to 22050 Hz, logarithmic
const kLowestHz = 30;

export class SoundView {
  constructor(element, sampleRate) {
    this.sampleRate = sampleRate;
    this.wave = element.querySelector('canvas.waveform');
    this.spectrum = element.querySelector('canvas.spectrogram');
    this.cursor = element.querySelector('.cursor');
    this.length = element.querySelector('.length');
    this.peak = element.querySelector('.peak');
    this.element = element;
    this.pictures = 0;
    this.samples = new Float32Array(0);
    this.transforms = new Map();  // FFT size -> {fft, window, rowBins}
    this.fftSize = kLargestFft;
    this.peakLevel = 0;
    new ResizeObserver(() => this.draw(this.samples)).observe(this.wave);
  }

  // The transform for sounds of `length` samples.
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
  // are ("at volume 128"), `cut` that they reach a length limit.
  draw(samples, note = '', cut = '') {
    this.samples = samples;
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
    const started = performance.now();
    this.#drawWave(samples);
    const waveDrawn = performance.now();
    this.#drawSpectrogram(samples);
    this.timings = { waveMs: waveDrawn - started, spectrogramMs: performance.now() - waveDrawn };
    this.pictures += 1;
    this.element.dataset.pictures = String(this.pictures);
  }

  // Places the cursor at sample `position` (hidden when negative).
  showCursor(position) {
    if (position < 0 || position >= this.samples.length) {
      this.cursor.hidden = true;
      return;
    }
    this.cursor.hidden = false;
    this.cursor.style.left = `${(100 * position) / this.samples.length}%`;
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
    const perColumn = samples.length / width;
    for (let x = 0; x < width; ++x) {
      const from = Math.floor(x * perColumn);
      const to = Math.max(from + 1, Math.floor((x + 1) * perColumn));
      let low = Infinity, high = -Infinity;
      for (let i = from; i < to && i < samples.length; ++i) {
        const s = samples[i];
        if (s < low) low = s;
        if (s > high) high = s;
      }
      if (low === Infinity) continue;
      const top = y(high), bottom = y(low);
      g.fillStyle = high > 32768 || low < -32768 ? '#ff5c5c' : '#6fd3ff';
      g.fillRect(x, top, 1, Math.max(1, bottom - top));
    }
    // Axes: time in ms along the bottom, full scale in dBFS.
    const scale = window.devicePixelRatio || 1;
    g.font = `${Math.round(10 * scale)}px system-ui, sans-serif`;
    g.fillStyle = '#9aa7b4';
    const ms = (samples.length * 1000) / this.sampleRate;
    const step = niceStep(ms / 6);
    const timeLabels = [];
    for (let t = 0; t <= ms; t += step) {
      const x = (t / ms) * width;
      g.fillRect(Math.round(x), height - 4 * scale, 1, 4 * scale);
      const label = t >= 1000 && step >= 1000 ? `${t / 1000} s` : `${Math.round(t)} ms`;
      if (x < width - 40 * scale) g.fillText(label, x + 2 * scale, height - 6 * scale);
      timeLabels.push(label);
    }
    g.fillText('0 dBFS', 2 * scale, Math.max(11 * scale, y(32768) - 2 * scale));
    this.axes = { ...(this.axes ?? {}), time: timeLabels };
  }

  #drawSpectrogram(samples) {
    const [width, height] = this.#fit(this.spectrum);
    const g = this.spectrum.getContext('2d');
    const [fftSize, transform] = this.#transform(samples.length);
    this.fftSize = fftSize;
    const columns = Math.min(width, kSpectrogramColumns);
    const rows = kSpectrogramRows;
    const image = g.createImageData(columns, rows);
    const re = new Float32Array(fftSize), im = new Float32Array(fftSize);
    const levels = [new Float32Array(fftSize / 2 + 1), new Float32Array(fftSize / 2 + 1)];
    const scale = 4 / (fftSize * 32768);  // a full-scale sine's bin at 0 dB (Hann window gain 1/2)
    const power2 = scale * scale / 4;       // each column's spectrum is half the sum or difference of two bins
    const frame = (c) => Math.floor(((c + 0.5) * samples.length) / columns) - fftSize / 2;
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
