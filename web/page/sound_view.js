// The whole sound's picture: waveform above, spectrogram below, a playback
// cursor over both, and the length and peak beside them.

const kFftSize = 512;
const kFloorDb = -100;  // the spectrogram's darkest level, dB below full scale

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
    this.window = Float32Array.from({ length: kFftSize }, (_, n) => 0.5 - 0.5 * Math.cos((2 * Math.PI * n) / kFftSize));
    this.fft = new Fft(kFftSize);
    new ResizeObserver(() => this.draw(this.samples)).observe(this.wave);
  }

  // Draws `samples` (16-bit scale) and their figures.
  draw(samples) {
    this.samples = samples;
    let peak = 0;
    for (let i = 0; i < samples.length; ++i) peak = Math.max(peak, Math.abs(samples[i]));
    const ms = (samples.length * 1000) / this.sampleRate;
    this.length.textContent = `${ms.toFixed(1)} ms`;
    this.peak.textContent = peak > 0 ? `peak ${(20 * Math.log10(peak / 32768)).toFixed(1)} dBFS` : 'silent';
    this.#drawWave(samples);
    this.#drawSpectrogram(samples);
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
    g.fillStyle = '#6fd3ff';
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
      const top = ((1 - high / 32768) * height) / 2;
      const bottom = ((1 - low / 32768) * height) / 2;
      g.fillRect(x, top, 1, Math.max(1, bottom - top));
    }
  }

  #drawSpectrogram(samples) {
    const [width, height] = this.#fit(this.spectrum);
    const g = this.spectrum.getContext('2d');
    const columns = Math.min(width, 480);
    const bins = kFftSize / 2;
    const image = g.createImageData(columns, bins);
    const re = new Float32Array(kFftSize), im = new Float32Array(kFftSize);
    const scale = 2 / (kFftSize * 0.5 * 32768);  // a full-scale sine's bin at 0 dB (Hann gain 1/2)
    for (let c = 0; c < columns; ++c) {
      const centre = Math.floor(((c + 0.5) * samples.length) / columns);
      const start = centre - kFftSize / 2;
      for (let n = 0; n < kFftSize; ++n) {
        const i = start + n;
        re[n] = i >= 0 && i < samples.length ? samples[i] * this.window[n] : 0;
        im[n] = 0;
      }
      this.fft.transform(re, im);
      for (let b = 0; b < bins; ++b) {
        const magnitude = Math.hypot(re[b], im[b]) * scale;
        const db = magnitude > 0 ? 20 * Math.log10(magnitude) : kFloorDb;
        const level = Math.min(1, Math.max(0, (db - kFloorDb) / -kFloorDb));
        const at = 4 * ((bins - 1 - b) * columns + c);
        image.data[at] = 255 * Math.min(1, level * 1.6);
        image.data[at + 1] = 255 * Math.max(0, level * 1.6 - 0.6);
        image.data[at + 2] = 255 * Math.min(1, 0.25 + level * 0.9) * (level > 0.02 ? 1 : 0.3);
        image.data[at + 3] = 255;
      }
    }
    if (!this.columnsCanvas) this.columnsCanvas = document.createElement('canvas');
    this.columnsCanvas.width = columns;
    this.columnsCanvas.height = bins;
    this.columnsCanvas.getContext('2d').putImageData(image, 0, 0);
    g.imageSmoothingEnabled = false;
    g.drawImage(this.columnsCanvas, 0, 0, width, height);
  }
}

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
        [re[i], re[j]] = [re[j], re[i]];
        [im[i], im[j]] = [im[j], im[i]];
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
