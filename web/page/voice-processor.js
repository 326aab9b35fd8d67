// The audio worklet's processor: one voice of the WebAssembly engine,
// rendered in real time. The build puts the module's loader
// (createTobrinModule) before this file. Messages arrive between render
// quanta; process() itself allocates nothing and posts nothing.
//
// The processor counts the machine's samples it has rendered (its clock).
// Auto-play triggers on the clock's exact samples, inside a quantum where
// one falls there: trigger k of a run is at start + floor(k × numerator /
// denominator), the grid a pattern's ticks use.
//
// Messages: {type: 'note', values, volume} starts a note with all values;
// {type: 'set', index, value} changes one value the way a host does (a block
// with the new value, then ApplyParameters); {type: 'values', values} sets
// the values the next trigger uses; {type: 'autoplay', numerator,
// denominator, volume} triggers now and then every numerator / denominator
// samples (numerator 0: off); {type: 'autoplay-volume', volume} changes the
// volume of the triggers to come; {type: 'halt'} stops the note, auto-play
// and the loop (the engine's halt); {type: 'tap', count} records the output
// of the next note's first `count` samples and the value changes, triggers
// and halts that arrive meanwhile, read back by {type: 'tap-read'};
// {type: 'clock'} answers with the context frame and the machine samples
// since the last trigger. {type: 'loop', samples, restart} plays a
// pattern's loop (rendered offline, the ring-out folded onto its start)
// over and over, mixed with the voice, from its start or (restart false:
// an edit) from where the old loop was; a waiting tap records from a
// restarted loop's start. {type: 'loop-stop'} ends it. A kit plays beside
// the voice, through the instrument library's kit player: {type: 'kit',
// pads} installs a kit (each pad {values, note, level, pan, choke}: level
// in hundredths of a dB, pan in hundredths from -100 left to 100 right,
// choke a group's number or -1) and {type: 'note-on', note, velocity}
// plays the pad with that note at Trigger = 2 × velocity, as a waiting
// tap's note. The voice and the loop are centred; the kit's pads sound at
// their pans. Taps record the left channel as `samples` and the right as
// `right`. {type: 'tap-output', count} records the next `count` frames the
// worklet writes from the next note (the voice's or the kit's) or restarted
// loop on, before the
// 1/32768 scaling, read back by {type: 'tap-output-read'} as {samples,
// right, frame, sample}: the frame of the first (counted from the first
// process()) and the machine sample the note or loop starts on (counted
// from the first sample).
//
// A context at another rate than the machine's plays through the tool's
// rate converter (compiled in the module), each channel on its own, fed a
// quantum of machine samples at a time as it needs them; where the
// converter refuses the rate, by straight lines between machine samples.

const kQuantum = 128;

class VoiceProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.pending = [];
    this.values = null;
    this.clock = 0;         // machine samples rendered
    this.lastTrigger = -1;  // the clock's sample of the last trigger
    this.autoplay = null;   // {start, numerator, denominator, count, next, volume}
    this.tap = null;
    this.tapRight = null;
    this.tapChanges = [];
    this.tapFill = 0;
    this.loop = null;
    this.loopAt = 0;
    // Resampling when the context does not run at the machine's rate
    // (stated by the module): the converter, or else straight lines between
    // source samples and the read position between them.
    this.step = 1;
    this.resampler = 0;
    this.written = 0;  // frames written
    this.outTap = null;
    this.left = new Float32Array(kQuantum);   // the quantum rendered, 16-bit scale
    this.right = new Float32Array(kQuantum);
    this.source = [new Float32Array(kQuantum + 1), new Float32Array(kQuantum + 1)];
    this.outLeft = new Float32Array(kQuantum);  // straight lines' frames before scaling
    this.outRight = new Float32Array(kQuantum);
    this.sourceFill = 0;
    this.readPosition = 0;
    this.port.onmessage = (e) => (this.wasm ? this.handle(e.data) : this.pending.push(e.data));
    const wasmModule = options.processorOptions.wasmModule;
    createTobrinModule({
      instantiateWasm(imports, receive) {
        const instance = new WebAssembly.Instance(wasmModule, imports);
        receive(instance, wasmModule);
        return instance.exports;
      },
    }).then((wasm) => {
      this.step = wasm._studio_machine_rate() / sampleRate;
      if (this.step !== 1) this.resampler = wasm._studio_resampler_create(sampleRate);
      if (this.resampler) this.resamplerInput = wasm._studio_resampler_input(this.resampler) >> 2;
      this.voice = wasm._studio_voice_create();
      this.kit = wasm._studio_kit_player_create();
      this.kitLeft = wasm._studio_kit_player_left(this.kit) >> 2;
      this.kitRight = wasm._studio_kit_player_right(this.kit) >> 2;
      this.padValues = wasm._malloc(4 * 64);
      this.buffer = wasm._studio_voice_buffer() >> 2;
      this.wasm = wasm;
      for (const message of this.pending) this.handle(message);
      this.pending = [];
      const resampling = this.step === 1 ? 'none' : this.resampler ? 'converter' : 'straight lines';
      this.port.postMessage({ type: 'ready', sampleRate, resampling });
    });
  }

  // The context frame at which the machine sample the clock is at is heard.
  heardFrame() {
    if (this.step === 1) return currentFrame;
    if (this.resampler) return currentFrame + this.wasm._studio_resampler_frame_of(this.resampler, this.clock) - this.written;
    return currentFrame + (this.sourceFill - this.readPosition) / this.step;
  }

  handle(message) {
    const w = this.wasm;
    if (message.type === 'note') {
      this.values = Int32Array.from(message.values);
      this.trigger(message.volume, 0);
      this.startOutputTap();
      this.port.postMessage({ type: 'started', frame: this.heardFrame() });
    } else if (message.type === 'set') {
      if (this.values) this.values[message.index] = message.value;
      this.record({ index: message.index, value: message.value });
      w._studio_voice_set(this.voice, message.index, message.value);
      w._studio_voice_apply(this.voice);
    } else if (message.type === 'values') {
      this.values = Int32Array.from(message.values);
    } else if (message.type === 'autoplay') {
      this.autoplay = null;
      if (message.numerator > 0 && this.values) {
        this.autoplay = { start: this.clock, numerator: message.numerator, denominator: message.denominator, count: 0, next: this.clock, volume: message.volume };
        this.port.postMessage({ type: 'autoplaying', frame: this.heardFrame(), numerator: message.numerator, denominator: message.denominator });
      }
    } else if (message.type === 'autoplay-volume') {
      if (this.autoplay) this.autoplay.volume = message.volume;
    } else if (message.type === 'kit') {
      message.pads.forEach((pad, index) => {
        w.HEAP32.set(pad.values, this.padValues >> 2);
        w._studio_kit_player_set_pad(this.kit, index, this.padValues, pad.note, pad.level, pad.pan, pad.choke);
      });
      w._studio_kit_player_install(this.kit, message.pads.length);
    } else if (message.type === 'note-on') {
      w._studio_kit_player_note_on(this.kit, message.note, message.velocity);
      this.startOutputTap();
      if (this.tap !== null && this.tapFill === -1) this.tapFill = 0;
      else this.record({ note: message.note, velocity: message.velocity });
    } else if (message.type === 'halt') {
      this.autoplay = null;
      this.loop = null;
      w._studio_voice_halt(this.voice);
      w._studio_kit_player_halt(this.kit);
      this.record({ halt: true });
    } else if (message.type === 'tap') {
      this.tap = new Float32Array(message.count);
      this.tapRight = new Float32Array(message.count);
      this.tapChanges = [];  // {at: the tapped sample they precede, index, value} or {at, trigger} or {at, halt}
      this.tapFill = -1;     // waiting for the next note
    } else if (message.type === 'loop') {
      this.loopAt = message.restart || !this.loop ? 0 : this.loopAt % message.samples.length;
      this.loop = message.samples.length > 0 ? message.samples : null;
      if (message.restart && this.tap !== null && this.tapFill === -1) this.tapFill = 0;
      if (message.restart && this.loop) this.startOutputTap();
      this.port.postMessage({ type: 'looping', frame: this.heardFrame(), at: this.loopAt, length: message.samples.length });
    } else if (message.type === 'loop-stop') {
      this.loop = null;
    } else if (message.type === 'tap-read') {
      const done = this.tap !== null && this.tapFill >= this.tap.length;
      this.port.postMessage({ type: 'tap', samples: done ? this.tap : null, right: done ? this.tapRight : null, changes: this.tapChanges });
    } else if (message.type === 'tap-output') {
      this.outTap = { samples: new Float32Array(message.count), right: new Float32Array(message.count), fill: -1, frame: -1, sample: -1 };
    } else if (message.type === 'tap-output-read') {
      const t = this.outTap;
      const done = t !== null && t.fill >= t.samples.length;
      this.port.postMessage({ type: 'tap-output', samples: done ? t.samples : null, right: done ? t.right : null, frame: t?.frame ?? -1, sample: t?.sample ?? -1 });
    } else if (message.type === 'clock') {
      this.port.postMessage({ type: 'clock', frame: this.heardFrame(), sinceTrigger: this.lastTrigger < 0 ? -1 : this.clock - this.lastTrigger });
    }
  }

  // A waiting output tap starts with the next frame written; the note or
  // loop starts on the next machine sample.
  startOutputTap() {
    const t = this.outTap;
    if (t === null || t.fill !== -1) return;
    t.fill = 0;
    t.frame = this.written;
    t.sample = this.clock;
  }

  // Notes a change for a running tap, `offset` samples into the coming quantum.
  record(change, offset = 0) {
    if (this.tap !== null && this.tapFill >= 0 && this.tapFill + offset < this.tap.length)
      this.tapChanges.push({ at: this.tapFill + offset, ...change });
  }

  // Every value into the block with Trigger, then ApplyParameters; the
  // note starts `offset` samples into the coming quantum.
  trigger(volume, offset) {
    const w = this.wasm;
    for (let i = 1; i < this.values.length; ++i) w._studio_voice_set(this.voice, i, this.values[i]);
    w._studio_voice_set(this.voice, 0, volume);
    w._studio_voice_apply(this.voice);
    this.lastTrigger = this.clock + offset;
    if (this.tap !== null && this.tapFill === -1 && offset === 0) this.tapFill = 0;
    else if (this.tap !== null) this.record({ trigger: volume }, offset);  // a test's tap only: nothing is made otherwise
  }

  // Renders one quantum of machine samples into this.left and this.right,
  // auto-play's triggers on their samples.
  renderQuantum() {
    const w = this.wasm;
    const left = this.left, right = this.right;
    let done = 0, voiceOn = 0;
    for (const a = this.autoplay; a && a.next < this.clock + kQuantum; a.next = a.start + Math.floor((++a.count * a.numerator) / a.denominator)) {
      const offset = a.next - this.clock;
      if (offset > done) voiceOn |= w._studio_voice_render_into(this.voice, done, offset - done);
      done = offset;
      this.trigger(a.volume, offset);
      if (this.tap !== null && this.tapFill === -1) {
        this.tapFill = -offset - 1;  // starts at this trigger's sample below
      }
    }
    if (done < kQuantum) voiceOn |= w._studio_voice_render_into(this.voice, done, kQuantum - done);
    const heap = w.HEAPF32;
    for (let n = 0; n < kQuantum; ++n) left[n] = heap[this.buffer + n];
    if (w._studio_kit_player_render(this.kit, kQuantum) !== 0) {
      // The kit's full-scale samples on the 16-bit scale (exact: a power of
      // two). Alone, they pass as they are (adding silence could turn -0 into 0).
      const kl = this.kitLeft, kr = this.kitRight;
      if (voiceOn) {
        for (let n = 0; n < kQuantum; ++n) {
          right[n] = left[n] + heap[kr + n] * 32768;
          left[n] += heap[kl + n] * 32768;
        }
      } else {
        for (let n = 0; n < kQuantum; ++n) {
          left[n] = heap[kl + n] * 32768;
          right[n] = heap[kr + n] * 32768;
        }
      }
    } else {
      right.set(left);
    }
    if (this.loop) {
      const loop = this.loop;
      for (let n = 0; n < kQuantum; ++n) {
        left[n] += loop[this.loopAt];
        right[n] += loop[this.loopAt];
        if (++this.loopAt === loop.length) this.loopAt = 0;
      }
    }
    this.clock += kQuantum;
    if (this.tap !== null && this.tapFill < -1) {
      // A tap waiting for a trigger inside this quantum: from its sample on.
      const start = -this.tapFill - 1;
      this.tapFill = 0;
      this.recordTap(start);
    } else if (this.tap !== null && this.tapFill >= 0) {
      this.recordTap(0);
    }
  }

  // Appends the quantum's samples from `start` on to a running tap.
  recordTap(start) {
    for (let n = start; n < kQuantum && this.tapFill < this.tap.length; ++n) {
      this.tap[this.tapFill] = this.left[n];
      this.tapRight[this.tapFill++] = this.right[n];
    }
  }

  // Records the quantum's frames left[leftAt..], right[rightAt..] for a
  // running output tap.
  tapOutput(left, leftAt, right, rightAt) {
    const t = this.outTap;
    if (t === null || t.fill < 0) return;
    for (let n = 0; n < kQuantum && t.fill < t.samples.length; ++n) {
      t.samples[t.fill] = left[leftAt + n];
      t.right[t.fill++] = right[rightAt + n];
    }
  }

  process(inputs, outputs) {
    const out = outputs[0];
    if (!this.wasm || out.length === 0) return true;
    const first = out[0], second = out.length > 1 ? out[1] : null;
    const frames = first.length;
    if (this.step === 1) {
      this.renderQuantum();
      this.tapOutput(this.left, 0, this.right, 0);
      for (let n = 0; n < frames; ++n) first[n] = this.left[n] * (1 / 32768);
      if (second) for (let n = 0; n < frames; ++n) second[n] = this.right[n] * (1 / 32768);
    } else if (this.resampler) {
      const w = this.wasm, r = this.resampler;
      while (!w._studio_resampler_ready(r, frames)) {
        this.renderQuantum();
        w.HEAPF32.set(this.left, this.resamplerInput);
        w.HEAPF32.set(this.right, this.resamplerInput + kQuantum);
        w._studio_resampler_push(r, kQuantum);
      }
      const at = w._studio_resampler_render(r, frames) >> 2;
      const heap = w.HEAPF32;
      this.tapOutput(heap, at, heap, at + kQuantum);
      for (let n = 0; n < frames; ++n) first[n] = heap[at + n] * (1 / 32768);
      if (second) for (let n = 0; n < frames; ++n) second[n] = heap[at + kQuantum + n] * (1 / 32768);
    } else {
      // Linear interpolation between machine samples at the context's rate.
      const sourceLeft = this.source[0], sourceRight = this.source[1];
      const outLeft = this.outLeft, outRight = this.outRight;
      for (let n = 0; n < frames; ++n) {
        while (this.readPosition + 1 >= this.sourceFill) {
          if (this.sourceFill > 0) {
            sourceLeft[0] = sourceLeft[this.sourceFill - 1];
            sourceRight[0] = sourceRight[this.sourceFill - 1];
            this.readPosition -= this.sourceFill - 1;
            this.sourceFill = 1;
          }
          this.renderQuantum();
          sourceLeft.set(this.left, this.sourceFill);
          sourceRight.set(this.right, this.sourceFill);
          this.sourceFill += kQuantum;
        }
        const i = Math.floor(this.readPosition), t = this.readPosition - i;
        outLeft[n] = sourceLeft[i] + (sourceLeft[i + 1] - sourceLeft[i]) * t;
        outRight[n] = sourceRight[i] + (sourceRight[i + 1] - sourceRight[i]) * t;
        this.readPosition += this.step;
      }
      this.tapOutput(outLeft, 0, outRight, 0);
      for (let n = 0; n < frames; ++n) first[n] = outLeft[n] * (1 / 32768);
      if (second) for (let n = 0; n < frames; ++n) second[n] = outRight[n] * (1 / 32768);
    }
    this.written += frames;
    return true;
  }
}

registerProcessor('tobrin-voice', VoiceProcessor);
