// The kit designer: a 4×4 grid of pads (a shipped kit, a new empty kit or a
// kit file opened), read through the document library. The selected pad's
// sound is the sound the controls edit; its name, note, level, pan and
// choke group are edited beside the grid. Pads are auditioned by click, by
// a row of computer keys per grid row (1–4, Q–R, A–F, Z–V) and by MIDI
// (Web MIDI input, or window.tobrin.midi), at Trigger = 2 × velocity as the
// kit instrument plays them. Saved as a `tobrin-kit 1` file whose pads hold
// their sounds as inline settings.

const kPads = 16;
const kGridColumns = 4;
const kPadKeys = ['1', '2', '3', '4', 'q', 'w', 'e', 'r', 'a', 's', 'd', 'f', 'z', 'x', 'c', 'v'];
const kFirstNote = 36;  // C1, where pad controllers start

// A level or pan as the kit file writes it: up to two decimals.
const decimal = (x) => String(Math.round(x * 100) / 100);

export class KitDesigner {
  // `sound` is {values(), replace(values)}: the controls' current sound.
  constructor(engine, audio, sound, onMessage) {
    this.engine = engine;
    this.audio = audio;
    this.sound = sound;
    this.onMessage = onMessage;
    this.name = 'my-kit';
    this.pads = [];        // {name, note, values, level, pan, choke}; at most 16
    this.selected = -1;
    this.midiChannel = 0;  // 0: every channel, else 1..16
    const $ = (id) => document.getElementById(id);
    this.grid = $('kit-pads');
    this.fields = { name: $('pad-name'), note: $('pad-note'), level: $('pad-level'), pan: $('pad-pan'), choke: $('pad-choke') };
    this.status = $('kit-status');

    $('kit-open').addEventListener('click', () => $('kit-file').click());
    $('kit-file').addEventListener('change', async () => {
      const file = $('kit-file').files[0];
      if (!file) return;
      const text = await file.text();
      $('kit-file').value = '';
      this.onMessage(this.load(text, file.name.replace(/\.kit$/, '')).error);
    });
    $('kit-list').addEventListener('change', () => {
      const choice = $('kit-list').value;
      if (choice === '(new)') this.create();
      else if (choice) this.onMessage(this.load(this.shippedKits.find((k) => k.name === choice).text, choice).error);
      $('kit-list').value = '';
    });
    $('kit-save').addEventListener('click', () => {
      const text = this.text();
      const check = this.engine.openKit(text, `${this.name}.kit`);
      if (check.error) {
        this.onMessage(check.error);
        return;
      }
      this.onSave?.(text, `${this.name}.kit`);
    });
    $('kit-name').addEventListener('change', () => {
      const name = $('kit-name').value.trim().replace(/[^A-Za-z0-9._-]+/g, '-');
      this.name = name || 'my-kit';
      this.#show();
    });
    for (const [field, input] of Object.entries(this.fields)) input.addEventListener('change', () => this.#edit(field, input.value));
    this.grid.addEventListener('pointerdown', (e) => {
      const button = e.target.closest('button[data-pad]');
      if (!button) return;
      const index = Number(button.dataset.pad);
      if (index >= this.pads.length) {
        this.#addPad();
        return;
      }
      this.select(index);
      const box = button.getBoundingClientRect();
      const height = Math.min(1, Math.max(0, 1 - (e.clientY - box.top) / box.height));
      this.play(index, Math.max(1, Math.min(127, Math.round(1 + height * 126))));
    });
    this.grid.addEventListener('keydown', (e) => {
      const button = e.target.closest('button[data-pad]');
      if (button && e.key === 'Enter') {
        e.preventDefault();
        const index = Number(button.dataset.pad);
        if (index >= this.pads.length) this.#addPad();
        else {
          this.select(index);
          this.play(index, 100);
        }
      }
    });
    $('midi-connect').addEventListener('click', () => this.#connectMidi());
    $('midi-channel').addEventListener('change', () => (this.midiChannel = Number($('midi-channel').value)));
    this.create();
  }

  // A new kit with no pads.
  create() {
    this.name = 'my-kit';
    this.pads = [];
    this.selected = -1;
    this.#show();
    this.#sendAll();
  }

  // Reads kit text: {ok} or {error: "path:line:column: ..."} (the kit stays).
  load(text, name = 'kit', path = `${name}.kit`) {
    const read = this.engine.openKit(text, path);
    if (read.error) return { error: read.error };
    this.name = name;
    this.pads = read.pads.map((p) => ({ name: p.name, note: p.note, values: p.values, level: p.level, pan: p.pan, choke: p.choke }));
    this.selected = -1;
    this.#show();
    this.#sendAll();
    return { ok: true };
  }

  // The kit as a `tobrin-kit 1` file: a pad per line, its sound as the
  // settings that differ from the defaults.
  text() {
    const lines = ['tobrin-kit 1', '# saved by Tobrin Studio'];
    for (const pad of this.pads) {
      const settings = this.engine.describe(pad.values);
      const words = ['pad', pad.name, this.engine.noteName(pad.note)];
      if (settings !== 'defaults') words.push(settings);
      if (pad.level !== 0) words.push('level', decimal(pad.level));
      if (pad.pan !== 0) words.push('pan', decimal(pad.pan));
      if (pad.choke) words.push('choke', pad.choke);
      lines.push(words.join(' '));
    }
    return lines.join('\n') + '\n';
  }

  // Pad `index`'s note at `volume` (Trigger), as an offline render.
  renderPad(index, volume) {
    const pad = this.pads[index];
    if (!pad) throw new Error(`no pad ${index}`);
    return this.engine.render(pad.values, volume);
  }

  // Selects a pad: its sound goes into the controls.
  select(index) {
    if (index === this.selected || !this.pads[index]) return;
    this.selected = index;
    this.sound.replace(this.pads[index].values);
    this.#show();
  }

  // The controls' sound changed: the selected pad takes it.
  soundChanged(values) {
    const pad = this.pads[this.selected];
    if (!pad || pad.values.every((v, i) => v === values[i])) return;
    pad.values = Int32Array.from(values);
    this.#sendAll();
  }

  // Pad `index` played at MIDI velocity `velocity` (1..127), by its note.
  play(index, velocity) {
    if (!this.pads[index]) return;
    this.audio.noteOn(this.pads[index].note, velocity).catch(() => {});
    const button = this.grid.querySelector(`button[data-pad="${index}"]`);
    button?.classList.add('hit');
    setTimeout(() => button?.classList.remove('hit'), 120);
  }

  // A MIDI message as bytes: a note-on with a velocity plays the pad with
  // that note, on the chosen channel (or any).
  midi(bytes) {
    const [status, note, velocity] = bytes;
    if ((status & 0xf0) !== 0x90 || !(velocity > 0)) return false;
    if (this.midiChannel && (status & 0x0f) + 1 !== this.midiChannel) return false;
    const index = this.pads.findIndex((p) => p.note === note);
    if (index < 0) return false;
    this.play(index, velocity);
    return true;
  }

  // The computer key `key` auditions the pad it is mapped to.
  key(key) {
    const index = kPadKeys.indexOf(key.toLowerCase());
    if (index < 0 || !this.pads[index]) return false;
    this.play(index, 100);
    return true;
  }

  async #connectMidi() {
    const list = document.getElementById('midi-input');
    try {
      const access = await navigator.requestMIDIAccess();
      const fill = () => {
        list.replaceChildren(...[...access.inputs.values()].map((input) => Object.assign(document.createElement('option'), { value: input.id, textContent: input.name })));
        if (list.options.length === 0) list.append(Object.assign(document.createElement('option'), { value: '', textContent: '(no MIDI inputs)' }));
        for (const input of access.inputs.values()) input.onmidimessage = list.value === input.id ? (e) => this.midi(e.data) : null;
      };
      list.onchange = fill;
      access.onstatechange = fill;
      fill();
    } catch (error) {
      this.onMessage(`MIDI is not available: ${error?.message ?? error}`);
    }
  }

  #addPad() {
    if (this.pads.length >= kPads) return;
    const used = new Set(this.pads.map((p) => p.note));
    let note = kFirstNote + this.pads.length;
    while (used.has(note)) ++note;
    let n = this.pads.length + 1;
    while (this.pads.some((p) => p.name === `pad-${n}`)) ++n;
    this.pads.push({ name: `pad-${n}`, note, values: Int32Array.from(this.sound.values()), level: 0, pan: 0, choke: '' });
    this.selected = this.pads.length - 1;
    this.#show();
    this.#sendAll();
  }

  // A field of the selected pad edited: refused with a reason where the kit
  // file would refuse it.
  #edit(field, text) {
    const pad = this.pads[this.selected];
    if (!pad) return;
    const value = text.trim();
    let error = null;
    if (field === 'name') {
      if (!/^[A-Za-z0-9._-]+$/.test(value)) error = `a pad's name is letters, digits, '.', '_' or '-', not '${value}'`;
      else if (this.pads.some((p, i) => i !== this.selected && p.name === value)) error = `another pad is named '${value}'`;
      else pad.name = value;
    } else if (field === 'note') {
      const note = this.engine.parseNote(value);
      if (note < 0) error = `'${value}' is no MIDI note (0..127 or a name such as C1 or Gb1)`;
      else if (this.pads.some((p, i) => i !== this.selected && p.note === note)) error = `another pad plays note ${this.engine.noteName(note)}`;
      else pad.note = note;
    } else if (field === 'level' || field === 'pan') {
      const [low, high] = field === 'level' ? [-60, 12] : [-1, 1];
      const number = value === '' ? NaN : Number(value);
      if (!(number >= low && number <= high)) error = `${field} is ${low} to ${high}, not '${value}'`;
      else pad[field] = Math.round(number * 100) / 100;
    } else if (field === 'choke') {
      if (value && !/^[A-Za-z0-9._-]+$/.test(value)) error = `a choke group's name is letters, digits, '.', '_' or '-', not '${value}'`;
      else pad.choke = value;
    }
    this.onMessage(error);
    this.#show();
    this.#sendAll();
  }

  // The kit to the worklet: each pad's values, note, level, pan and choke
  // group by number.
  #sendAll() {
    const groups = [...new Set(this.pads.map((p) => p.choke).filter(Boolean))];
    this.audio.kit(this.pads.map((pad) => ({
      values: pad.values,
      note: pad.note,
      level: Math.round(pad.level * 100),
      pan: Math.round(pad.pan * 100),
      choke: pad.choke ? groups.indexOf(pad.choke) : -1,
    })));
  }

  #show() {
    document.getElementById('kit-name').value = this.name;
    const buttons = [];
    for (let i = 0; i < kPads; ++i) {
      const pad = this.pads[i];
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'kit-pad';
      button.dataset.pad = String(i);
      button.setAttribute('aria-pressed', String(i === this.selected));
      if (pad) {
        button.innerHTML = '<span class="pad-title"></span><span class="pad-detail"></span><span class="pad-detail"></span>';
        const [title, note, key] = button.querySelectorAll('span');
        title.textContent = pad.name;
        note.textContent = `${this.engine.noteName(pad.note)} (${pad.note})`;
        key.textContent = `key ${kPadKeys[i].toUpperCase()}`;
        button.setAttribute('aria-label', `Pad ${i + 1}: ${pad.name}, note ${this.engine.noteName(pad.note)}, key ${kPadKeys[i].toUpperCase()}`);
      } else {
        button.textContent = i === this.pads.length ? '+ pad' : '';
        button.className += ' empty';
        button.disabled = i > this.pads.length;
        button.setAttribute('aria-label', i === this.pads.length ? 'Add a pad with the current sound' : `Pad ${i + 1}: empty`);
      }
      buttons.push(button);
    }
    this.grid.replaceChildren(...buttons);
    this.grid.style.setProperty('--columns', String(kGridColumns));
    const pad = this.pads[this.selected];
    for (const [field, input] of Object.entries(this.fields)) {
      input.disabled = !pad;
      input.value = !pad ? '' : field === 'note' ? this.engine.noteName(pad.note) : String(pad[field]);
    }
    this.onChanged?.();
    this.status.textContent = `${this.name}.kit: ${this.pads.length} ${this.pads.length === 1 ? 'pad' : 'pads'}` +
      (pad ? ` · editing ${pad.name}: the controls above change its sound` : ' · select a pad to edit it');
  }
}
