// The page's side of the audio worklet: starts an AudioContext at the machine's rate
// where the browser grants it, loads the voice processor with the compiled
// WebAssembly module, and forwards notes and value changes.

import { kSampleRate } from './engine.js';

export class AudioOutput {
  constructor(onStatus) {
    this.onStatus = onStatus;
    this.context = null;
    this.node = null;
    this.starting = null;
    this.noteFrame = -1;  // the context frame at which the last note started
    this.period = 0;      // autoplay period in engine samples, 0 when off
    this.replies = [];
  }

  // Starts audio on first use (browsers allow it after a gesture).
  start() {
    if (!this.starting) this.starting = this.#open();
    return this.starting;
  }

  async #open() {
    try {
      this.context = new AudioContext({ sampleRate: kSampleRate, latencyHint: 'interactive' });
    } catch {
      this.context = new AudioContext({ latencyHint: 'interactive' });
    }
    const [wasmModule] = await Promise.all([
      WebAssembly.compileStreaming(fetch('tobrin-studio.wasm')),
      this.context.audioWorklet.addModule('voice-worklet.js'),
    ]);
    this.node = new AudioWorkletNode(this.context, 'tobrin-voice', {
      numberOfInputs: 0,
      outputChannelCount: [2],
      processorOptions: { wasmModule },
    });
    this.node.connect(this.context.destination);
    const ready = new Promise((resolve) => (this.onReady = resolve));
    this.node.port.onmessage = (e) => this.#message(e.data);
    await ready;
    await this.context.resume();
    const rate = this.context.sampleRate;
    this.onStatus(rate === kSampleRate
      ? `Audio at ${rate} Hz`
      : `Audio at ${rate} Hz: the browser refused ${kSampleRate} Hz, so the worklet resamples the engine's ${kSampleRate} Hz`);
  }

  #message(data) {
    if (data.type === 'ready') this.onReady();
    else if (data.type === 'started') {
      this.noteFrame = data.frame;
      this.period = data.period ?? this.period;
    } else if (data.type === 'looping') {
      this.loopFrame = data.frame - data.at * (this.context.sampleRate / kSampleRate);
      this.loopLength = data.length;
    } else if (data.type === 'tap') this.replies.shift()?.(data.samples && { samples: data.samples, changes: data.changes });
  }

  async note(values, volume) {
    await this.start();
    this.node.port.postMessage({ type: 'note', values: Array.from(values), volume });
  }

  // A value change while a note may sound.
  set(index, value) { this.node?.port.postMessage({ type: 'set', index, value }); }

  // The values the next retrigger uses, without applying them.
  values(values) { this.node?.port.postMessage({ type: 'values', values: Array.from(values) }); }

  async autoplay(period, volume, values) {
    await this.start();
    this.node.port.postMessage({ type: 'values', values: Array.from(values) });
    this.node.port.postMessage({ type: 'autoplay', period, volume });
    if (period === 0) this.period = 0;
  }

  // The engine sample the listener hears now, counted from the last note's
  // start (-1 before any note).
  position() {
    if (!this.context || this.noteFrame < 0) return -1;
    const output = this.context.getOutputTimestamp?.().contextTime ?? this.context.currentTime;
    let sample = (output * this.context.sampleRate - this.noteFrame) * (kSampleRate / this.context.sampleRate);
    if (sample < 0) return -1;
    if (this.period > 0) sample %= this.period;
    return sample;
  }

  // The worklet's output (on the 16-bit scale) for the first `count`
  // samples of the next note, and the value changes applied meanwhile:
  // resolves to a reader that gives {samples, changes} once complete, or null.
  async tap(count) {
    await this.start();
    this.node.port.postMessage({ type: 'tap', count });
    return () => new Promise((resolve) => {
      this.replies.push(resolve);
      this.node.port.postMessage({ type: 'tap-read' });
    });
  }

  // Plays `samples` (a pattern's loop) over and over; restart false keeps
  // the place of the loop playing now (an edit while it plays).
  async loop(samples, restart = true) {
    await this.start();
    this.node.port.postMessage({ type: 'loop', samples, restart }, [samples.buffer]);
  }
  stopLoop() {
    this.loopLength = 0;
    this.node?.port.postMessage({ type: 'loop-stop' });
  }

  // The loop sample the listener hears now, or -1 when no loop plays.
  loopPosition() {
    if (!this.context || !this.loopLength) return -1;
    const output = this.context.getOutputTimestamp?.().contextTime ?? this.context.currentTime;
    const sample = (output * this.context.sampleRate - this.loopFrame) * (kSampleRate / this.context.sampleRate);
    return sample < 0 ? -1 : sample % this.loopLength;
  }

  get sampleRate() { return this.context?.sampleRate ?? 0; }
}
