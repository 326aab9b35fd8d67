// The page's side of the audio worklet: starts an AudioContext at the
// machine's rate where the browser grants it, loads the voice processor
// with the compiled WebAssembly module, and forwards notes and value
// changes. The output level is a gain after the worklet: the worklet's
// samples (and its taps) stay the machine's.

import { kSampleRate } from './engine.js';

const kStartTimeoutMs = 3000;  // how long a context may take to start running

export class AudioOutput {
  // onStatus(text, failed): what the audio does, or why it cannot start.
  constructor(onStatus) {
    this.onStatus = onStatus;
    this.context = null;
    this.node = null;
    this.gain = null;
    this.level = 1;
    this.starting = null;
    this.failed = null;   // the reason audio could not start
    this.noteFrame = -1;  // the context frame at which the last note started
    this.grid = null;     // auto-play: {frame, numerator, denominator}
    this.notes = 0;       // notes and auto-play runs asked for
    this.replies = [];
    this.clockReplies = [];
    this.outputReplies = [];
    this.resampling = 'none';  // 'none', 'converter' or 'straight lines' (the converter refused the rate)
  }

  // Starts audio on first use (browsers allow it after a gesture); rejects
  // with the reason when it cannot start.
  start() {
    if (!this.starting) {
      this.starting = this.#open().catch((error) => {
        this.failed = `Audio could not start: ${error?.message ?? error}`;
        this.onStatus(this.failed, true);
        throw error;
      });
      this.starting.catch(() => {});
    }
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
    this.gain = new GainNode(this.context, { gain: this.level });
    this.node.connect(this.gain).connect(this.context.destination);
    const ready = new Promise((resolve) => (this.onReady = resolve));
    this.node.port.onmessage = (e) => this.#message(e.data);
    if (this.kitMessage) this.node.port.postMessage(this.kitMessage);
    await ready;
    await withTimeout(this.context.resume(), kStartTimeoutMs, 'the sound device did not start');
    if (this.context.state !== 'running') throw new Error(`the audio context is ${this.context.state}`);
    const rate = this.context.sampleRate;
    this.onStatus(rate === kSampleRate
      ? `Audio at ${rate} Hz`
      : this.resampling === 'converter'
        ? `Audio at ${rate} Hz: the browser refused ${kSampleRate} Hz, so the worklet converts the machine's ${kSampleRate} Hz as tobrin play does`
        : `Audio at ${rate} Hz: the browser refused ${kSampleRate} Hz, and the rate converter cannot reach ${rate} Hz here, so the worklet draws straight lines between the machine's samples (an approximation with false tones)`, false);
  }

  #message(data) {
    if (data.type === 'ready') {
      this.resampling = data.resampling;
      this.onReady();
    }
    else if (data.type === 'started') {
      this.noteFrame = data.frame;
      this.grid = null;
    } else if (data.type === 'autoplaying') {
      this.noteFrame = data.frame;
      this.grid = { frame: data.frame, numerator: data.numerator, denominator: data.denominator };
    } else if (data.type === 'looping') {
      this.loopFrame = data.frame - data.at * (this.context.sampleRate / kSampleRate);
      this.loopLength = data.length;
    } else if (data.type === 'tap') this.replies.shift()?.(data.samples && { samples: data.samples, right: data.right, changes: data.changes });
    else if (data.type === 'clock') this.clockReplies.shift()?.(data);
    else if (data.type === 'tap-output') this.outputReplies.shift()?.(data.samples && data);
  }

  async note(values, volume) {
    ++this.notes;
    await this.start();
    this.node.port.postMessage({ type: 'note', values: Array.from(values), volume });
  }

  // Installs a kit in the worklet: pads [{values, note, level (hundredths
  // of a dB), pan (hundredths, -100 left .. 100 right), choke (a group's
  // number or -1)}]. Sent again once audio starts.
  kit(pads) {
    this.kitMessage = { type: 'kit', pads: pads.map((p) => ({ ...p, values: Array.from(p.values) })) };
    this.node?.port.postMessage(this.kitMessage);
  }

  // A note-on for the kit: the pad with MIDI note `note` plays at Trigger
  // = 2 × `velocity` (1..127).
  async noteOn(note, velocity) {
    ++this.notes;
    await this.start();
    this.node.port.postMessage({ type: 'note-on', note, velocity });
  }

  // A value change while a note may sound.
  set(index, value) { this.node?.port.postMessage({ type: 'set', index, value }); }

  // The values the next trigger uses, without applying them.
  values(values) { this.node?.port.postMessage({ type: 'values', values: Array.from(values) }); }

  // Triggers now and then every numerator / denominator machine samples
  // (numerator 0: off).
  async autoplay(numerator, denominator, volume, values) {
    if (numerator > 0) ++this.notes;
    await this.start();
    this.node.port.postMessage({ type: 'values', values: Array.from(values) });
    this.node.port.postMessage({ type: 'autoplay', numerator, denominator, volume });
    if (numerator === 0) this.grid = null;
  }

  // The volume of auto-play's triggers to come.
  autoplayVolume(volume) { this.node?.port.postMessage({ type: 'autoplay-volume', volume }); }

  // Stops the note, auto-play and the loop.
  halt() {
    this.grid = null;
    this.noteFrame = -1;
    this.loopLength = 0;
    this.node?.port.postMessage({ type: 'halt' });
  }

  // The output level as a factor (the samples stay the machine's).
  setLevel(factor) {
    this.level = factor;
    if (this.gain) this.gain.gain.value = factor;
  }

  #outputFrame() {
    const output = this.context.getOutputTimestamp?.().contextTime ?? this.context.currentTime;
    return output * this.context.sampleRate;
  }

  // The machine sample of the sounding note heard at context frame `frame`,
  // counted from that note's start (-1 before any note): on auto-play's
  // grid, from the trigger before it.
  positionAt(frame) {
    if (!this.context || this.noteFrame < 0) return -1;
    const sample = Math.round((frame - this.noteFrame) * (kSampleRate / this.context.sampleRate));
    if (sample < 0) return -1;
    if (!this.grid) return sample;
    const { numerator, denominator } = this.grid;
    let k = Math.floor((sample * denominator) / numerator);
    while (Math.floor(((k + 1) * numerator) / denominator) <= sample) ++k;
    while (k > 0 && Math.floor((k * numerator) / denominator) > sample) --k;
    return sample - Math.floor((k * numerator) / denominator);
  }

  // The machine sample the listener hears now (see positionAt).
  position() { return this.context ? this.positionAt(this.#outputFrame()) : -1; }

  // The worklet's own count: {frame, sinceTrigger} at a quantum's start.
  async clock() {
    await this.start();
    return new Promise((resolve) => {
      this.clockReplies.push(resolve);
      this.node.port.postMessage({ type: 'clock' });
    });
  }

  // The worklet's output (on the 16-bit scale) for the first `count`
  // samples of the next note, and the value changes applied meanwhile:
  // resolves to a reader that gives {samples (left), right, changes} once
  // complete, or null.
  async tap(count) {
    await this.start();
    this.node.port.postMessage({ type: 'tap', count });
    return () => new Promise((resolve) => {
      this.replies.push(resolve);
      this.node.port.postMessage({ type: 'tap-read' });
    });
  }

  // The worklet's next `count` frames at the context's rate (on the 16-bit
  // scale) from the next note or restarted loop on: resolves to a reader
  // that gives {samples (left), right, frame, sample} once complete (see the processor),
  // or null.
  async tapOutput(count) {
    await this.start();
    this.node.port.postMessage({ type: 'tap-output', count });
    return () => new Promise((resolve) => {
      this.outputReplies.push(resolve);
      this.node.port.postMessage({ type: 'tap-output-read' });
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
    const sample = (this.#outputFrame() - this.loopFrame) * (kSampleRate / this.context.sampleRate);
    return sample < 0 ? -1 : sample % this.loopLength;
  }

  get sampleRate() { return this.context?.sampleRate ?? 0; }
}

function withTimeout(promise, ms, reason) {
  let timer;
  return Promise.race([promise, new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(reason)), ms)))])
    .finally(() => clearTimeout(timer));
}
