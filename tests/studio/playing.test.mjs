// Tobrin Studio played as an instrument: timing, keys, levels, stopping,
// presets, the grid's editing, number fields, audio that cannot start,
// empty patterns and shared links, in Debian's chromium.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { assertSameSamples, cliRender, openPage, pageSamples, useStudio, work } from './harness.mjs';

useStudio();

const get = (page, name) => page.evaluate((n) => window.tobrin.get(n), name);
const notes = (page) => page.evaluate(() => window.tobrin.notes());
const setVolume = async (page, volume) => {
  await page.fill('#volume', String(volume));
  await page.dispatchEvent('#volume', 'input');
};

// The worklet's output for `count` samples from the next trigger, kept in
// the page as window.tapped; `start` makes that trigger happen.
async function tapInPage(page, count, start) {
  const done = page.evaluate((n) => window.tobrin.tap(n, 128, false).then((t) => { window.tapped = t; }), count);
  await page.waitForTimeout(100);
  await start();
  await done;
}

// A voice of the page's own module played as a host would: `triggers`
// ([sample, volume]) on their samples, rendered in blocks of at most 256
// split at the triggers. Returns the first sample where window.tapped
// differs (-1: none).
const firstDifferenceFromSession = (page, triggers, settings = '') => page.evaluate(async ({ list, text }) => {
  const wasm = await createTobrinModule();
  const voice = wasm._studio_voice_create();
  const values = Int32Array.from(window.tobrin.render.length >= 0 ? window.tobrin.parameters().map((q) => q.defaultValue) : []);
  for (const word of text.split(' ').filter(Boolean)) {
    const [name, value] = word.split('=');
    values[window.tobrin.parameters().find((q) => q.label === name).index] = Number(value);
  }
  const played = window.tapped.samples;
  const count = played.length;
  const out = new Float32Array(count);
  let next = 0;
  for (let at = 0; at < count;) {
    if (next < list.length && list[next][0] === at) {
      values.forEach((v, i) => i && wasm._studio_voice_set(voice, i, v));
      wasm._studio_voice_set(voice, 0, list[next][1]);
      wasm._studio_voice_apply(voice);
      ++next;
    }
    const until = next < list.length ? list[next][0] : count;
    const n = Math.min(128, until - at);
    wasm._studio_voice_render_into(voice, 0, n);
    const start = wasm._studio_voice_buffer() >> 2;
    out.set(wasm.HEAPF32.subarray(start, start + n), at);
    at += n;
  }
  const a = new Uint32Array(played.buffer), e = new Uint32Array(out.buffer);
  return a.findIndex((bits, i) => bits !== e[i]);
}, { list: triggers, text: settings });

test('auto-play keeps 60 s of notes on their exact samples at 120 BPM (22050 apart) and the cursor on the sound', async () => {
  const { page, errors } = await openPage();
  const seconds = 60, period = 22050;
  await page.fill('#tempo', '120');
  await page.fill('#autoplay-beats', '1');
  await tapInPage(page, seconds * 44100, () => page.check('#autoplay'));
  const triggers = Array.from({ length: (seconds * 44100) / period }, (_, k) => [k * period, 128]);
  assert.equal(await firstDifferenceFromSession(page, triggers), -1, 'the worklet\'s 60 s against triggers every 22050 samples');
  // The cursor shows the sample the worklet is at, counted from the last trigger.
  for (let round = 0; round < 3; ++round) {
    const { sinceTrigger, cursor } = await page.evaluate(() => window.tobrin.cursorCheck());
    assert.ok(sinceTrigger >= 0 && sinceTrigger < period, `the worklet is ${sinceTrigger} samples into a note`);
    assert.equal(cursor, sinceTrigger, 'the cursor is where the sound is');
  }
  await page.uncheck('#autoplay');
  assert.deepEqual(errors, []);
  await page.close();
});

test('auto-play takes up the Volume control on its next note', async () => {
  const { page, errors } = await openPage();
  // 30 BPM, one beat: 88200 samples, so each note has ended before the next.
  await page.fill('#tempo', '30');
  await page.fill('#autoplay-beats', '1');
  await page.check('#autoplay');
  await setVolume(page, 200);
  await tapInPage(page, 44100, async () => {});
  const expected = await page.evaluate(() => Array.from(window.tobrin.render('', 200).slice(0, 44100)));
  const padded = [...expected, ...new Array(44100 - expected.length).fill(0)];
  assertSameSamples(await page.evaluate(() => Array.from(window.tapped.samples)), padded, 'the note after the change, at volume 200');
  await page.uncheck('#autoplay');
  assert.deepEqual(errors, []);
  await page.close();
});

test('space plays one note wherever it does not type: not pressing the clicked button, not opening a list, once when held', async () => {
  const { page, errors } = await openPage();
  await page.evaluate(() => { window.tobrin.set('F1', 300); window.tobrin.set('F1', 400); });
  // Whether the page kept the browser's own action of each key event.
  await page.evaluate(() => {
    window.keptDefaults = [];
    window.addEventListener('keydown', (e) => e.key === ' ' && window.keptDefaults.push(!e.defaultPrevented));
    window.addEventListener('keyup', (e) => e.key === ' ' && window.keptDefaults.push(!e.defaultPrevented));
  });
  await page.click('#undo');
  assert.equal(await get(page, 'F1'), 300);
  const cases = [
    ['the clicked Undo button', async () => {}],
    ['the preset list', () => page.focus('#preset-list')],
    ['the Auto-play check box', () => page.focus('#autoplay')],
    ['a slider', () => page.focus('[data-param="F2"]')],
  ];
  for (const [where, focus] of cases) {
    await focus();
    const before = await notes(page);
    await page.keyboard.press(' ');
    assert.equal(await notes(page), before + 1, `space on ${where} plays a note`);
  }
  assert.equal(await get(page, 'F1'), 300, 'Undo was not pressed again');
  assert.equal(await page.isChecked('#autoplay'), false, 'the check box was not toggled');
  assert.ok((await page.evaluate(() => window.keptDefaults)).every((kept) => !kept), 'no key event kept its default action');
  const before = await notes(page);
  await page.keyboard.down(' ');
  await page.keyboard.down(' ');  // key repeats
  await page.keyboard.down(' ');
  await page.keyboard.up(' ');
  assert.equal(await notes(page), before + 1, 'a held space plays once');
  // In a number field space is typing.
  await page.focus('[aria-label="F1 value"]');
  const typing = await notes(page);
  await page.keyboard.press(' ');
  assert.equal(await notes(page), typing);
  assert.deepEqual(errors, []);
  await page.close();
});

test('true peaks: over full scale marked and drawn whole, the pad\'s note shown as played, and an output level that leaves the samples alone', async () => {
  const { page, errors } = await openPage();
  const peakOf = (samples) => samples.reduce((m, s) => Math.max(m, Math.abs(s)), 0);
  const cases = [[128, false], [190, true]];
  for (const [volume, over] of cases) {
    await setVolume(page, volume);
    const samples = await pageSamples(page);
    const peak = peakOf(samples);
    assert.equal(peak > 32768, over, `volume ${volume} is ${over ? '' : 'not '}over full scale`);
    const db = 20 * Math.log10(peak / 32768);
    const text = await page.locator('.peak').textContent();
    assert.ok(text.startsWith(`peak ${db > 0 ? '+' : ''}${db.toFixed(1)} dBFS`), text);
    assert.equal(text.includes('over full scale'), over, text);
    assert.equal(await page.locator('.peak.over').count(), over ? 1 : 0);
    assert.equal((await page.evaluate(() => window.tobrin.picture())).waveScale, Math.max(32768, peak), 'the waveform fits the peak');
  }
  await setVolume(page, 128);
  // The output level is a gain for the speakers: the worklet's samples stay the machine's.
  await page.fill('#output-level', '-12');
  await page.dispatchEvent('#output-level', 'input');
  const tapped = await page.evaluate(() => window.tobrin.tap(8192, 128).then((t) => Array.from(t.samples)));
  assertSameSamples(tapped, (await page.evaluate(() => Array.from(window.tobrin.render('', 128)))).slice(0, 8192), 'the worklet at -12 dB output');
  assert.ok(Math.abs((await page.evaluate(() => window.tobrin.outputGain())) - 10 ** (-12 / 20)) < 1e-6, 'the gain after the worklet');
  // The pad's upper part plays loud: the picture and the peak are that note's.
  const box = await page.locator('#pad').boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height * 0.1);
  const text = await page.locator('.peak').textContent();
  const played = Number(/at volume (\d+) \(played\)/.exec(text)?.[1]);
  assert.ok(played > 200, text);
  const loud = await page.evaluate((v) => Array.from(window.tobrin.render('', v)), played);
  assertSameSamples(await pageSamples(page), loud, 'the picture of the played note');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the mouse wheel scrolls the page over a slider, and changes the slider only when it has the focus', async () => {
  const { page, errors } = await openPage('', { width: 1280, height: 500 });
  const slider = page.locator('[data-param="F2"]');
  await slider.scrollIntoViewIfNeeded();
  const box = await slider.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const value = await get(page, 'F2');
  const scrolled = await page.evaluate(() => scrollY);
  await page.mouse.wheel(0, 120);
  await page.waitForFunction((y) => scrollY !== y, scrolled, { timeout: 2000 });
  assert.equal(await get(page, 'F2'), value, 'an unfocused slider keeps its value');
  await slider.focus();
  const again = await slider.boundingBox();
  await page.mouse.move(again.x + again.width / 2, again.y + again.height / 2);
  await page.mouse.wheel(0, -120);
  await page.waitForFunction((v) => window.tobrin.get('F2') !== v, value, { timeout: 2000 });
  assert.equal(await get(page, 'F2'), value + 1, 'the focused slider steps up');
  assert.deepEqual(errors, []);
  await page.close();
});

test('Escape and the Stop button halt a sounding note (the engine\'s halt) and stop Auto-play', async () => {
  for (const [how, stop] of [['Escape', (page) => page.keyboard.press('Escape')], ['Stop', (page) => page.click('#stop')]]) {
    const { page, errors } = await openPage();
    await page.evaluate(() => window.tobrin.set('AmpLen1:1', 127));  // a 10 s fade
    const tapping = page.evaluate(() => window.tobrin.tap(2 * 44100, 128).then((t) => ({ samples: Array.from(t.samples), changes: t.changes })));
    await page.waitForTimeout(300);
    await stop(page);
    const { samples, changes } = await tapping;
    const halt = changes.find((c) => c.halt);
    assert.ok(halt, `${how}: the worklet halted the note`);
    const note = await pageSamples(page);
    assertSameSamples(samples.slice(0, halt.at), note.slice(0, halt.at), `${how}: the note up to the halt`);
    // The same halt on a voice of the page's module.
    const expected = await page.evaluate(async ({ at, count }) => {
      const wasm = await createTobrinModule();
      const voice = wasm._studio_voice_create();
      window.tobrin.parameters().forEach((p) => p.index && wasm._studio_voice_set(voice, p.index, window.tobrin.get(p.label)));
      wasm._studio_voice_set(voice, 0, 128);
      wasm._studio_voice_apply(voice);
      const out = [];
      for (let n = 0; n < count; n += 128) {
        if (n === at) wasm._studio_voice_halt(voice);
        wasm._studio_voice_render_into(voice, 0, 128);
        const start = wasm._studio_voice_buffer() >> 2;
        out.push(...wasm.HEAPF32.subarray(start, start + 128));
      }
      return out.slice(0, count);
    }, { at: halt.at, count: samples.length });
    assertSameSamples(samples, expected, `${how}: the halted note`);
    assert.ok(samples.slice(-44100).every((s) => s === 0), `${how}: silence after the halt`);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('the preset list names the sound only while it is that preset: choosing it again after a tweak restores it, undo shows the right name', async () => {
  const { page, errors } = await openPage();
  await page.selectOption('#preset-list', 'tom');
  const tom = await page.evaluate(() => window.tobrin.settings());
  await page.evaluate(() => window.tobrin.set('F1', window.tobrin.get('F1') + 5));
  assert.equal(await page.inputValue('#preset-list'), '', 'a tweaked sound is not the preset');
  await page.selectOption('#preset-list', 'tom');
  assert.equal(await page.evaluate(() => window.tobrin.settings()), tom, 'choosing it again restores it');
  await page.keyboard.press('Control+z');
  assert.equal(await page.inputValue('#preset-list'), '');
  await page.keyboard.press('Control+z');
  assert.equal(await page.inputValue('#preset-list'), 'tom', 'undo back to the preset shows its name');
  await page.keyboard.press('Control+z');
  assert.equal(await page.inputValue('#preset-list'), '', 'the default sound is no shipped preset');
  assert.deepEqual(errors, []);
  await page.close();
});

const openPatternText = (page, name, text) =>
  page.setInputFiles('#pattern-file', { name, mimeType: 'text/plain', buffer: Buffer.from(text) });
const cell = (page, voice, tick) => page.locator(`#pattern-grid button[data-voice="${voice}"][data-tick="${tick}"]`);
const cellVolume = async (page, voice, tick) => {
  const label = await cell(page, voice, tick).getAttribute('aria-label');
  return Number(/volume (\d+)/.exec(label)?.[1] ?? 0);
};

test('Beats: + and − step a hit by 1 with or without shift, Page Up and Down by 16; Ctrl+Z in the grid undoes grid edits, not the sound; 0 typed as hit volume is 1', async () => {
  const { page, errors } = await openPage();
  await openPatternText(page, 'four.pattern', readFileSync('examples/four-on-the-floor.pattern'));
  await page.waitForSelector('#pattern-grid button[data-voice="2"][data-tick="15"]');
  await cell(page, 0, 0).focus();
  let volume = await cellVolume(page, 0, 0);
  for (const [key, step] of [['+', 1], ['Shift+Equal', 1], ['Equal', 1], ['Minus', -1], ['Shift+Minus', -1], ['PageUp', 16], ['PageDown', -16]]) {
    await page.keyboard.press(key);
    volume += step;
    assert.equal(await cellVolume(page, 0, 0), volume, key);
  }
  await page.evaluate(() => window.tobrin.set('F1', 300));
  const text = await page.evaluate(() => window.tobrin.patternText());
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Enter');
  assert.equal(await cell(page, 0, 1).getAttribute('aria-pressed'), 'true');
  await page.keyboard.press('Control+z');
  assert.equal(await cell(page, 0, 1).getAttribute('aria-pressed'), 'false', 'the hit is undone');
  assert.equal(await get(page, 'F1'), 300, 'the sound is not');
  await page.keyboard.press('Control+Shift+z');
  assert.equal(await cell(page, 0, 1).getAttribute('aria-pressed'), 'true', 'and redone');
  await page.click('#pattern-undo');
  assert.equal(await page.evaluate(() => window.tobrin.patternText()), text, 'the Undo button too');
  // Typed hit volumes: 0 is the lowest volume, 1.
  await page.fill('#hit-volume', '0');
  await page.press('#hit-volume', 'Tab');
  assert.equal(await page.inputValue('#hit-volume'), '1');
  await cell(page, 1, 1).click();
  assert.equal(await cellVolume(page, 1, 1), 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a cleared or unreadable number field restores the value when left', async () => {
  const { page, errors } = await openPage();
  for (const [label, typed] of [['F1', ''], ['AmpLen1:1', ''], ['F2', '-']]) {
    const field = page.locator(`[aria-label="${label} value"]`);
    const value = await get(page, label);
    await field.fill('');
    if (typed) await field.type(typed);
    await field.press('Tab');
    assert.equal(await get(page, label), value, `${label} keeps its value`);
    assert.equal(await field.inputValue(), String(value), `${label} shows it again`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('audio that cannot start says why', async () => {
  const cases = [
    ['no device', () => { window.AudioContext = function () { throw new DOMException('no audio output device', 'NotSupportedError'); }; }, /Audio could not start: no audio output device/],
    ['a device that never starts', () => {
      const Real = window.AudioContext;
      window.AudioContext = class extends Real { resume() { return new Promise(() => {}); } };
    }, /Audio could not start: the sound device did not start/],
  ];
  for (const [what, init, expected] of cases) {
    const { page } = await openPage('', undefined, undefined, init);
    await page.click('#pad');
    await page.waitForFunction(() => window.tobrin.audioFailure(), null, { timeout: 10000 });
    const status = page.locator('#audio-status');
    assert.match(await status.textContent(), expected, what);
    assert.equal(await status.getAttribute('role'), 'alert', what);
    await page.close();
  }
});

test('Beats from an empty grid: a new pattern on the sound or a kit; a pattern without hits is not saved, one with hits renders as tobrin render', async () => {
  const { page, errors } = await openPage();
  await page.evaluate(() => window.tobrin.set('F1', 90));
  await page.click('#new-pattern');
  await page.waitForSelector('#pattern-grid button[data-voice="0"][data-tick="15"]');
  assert.equal(await page.locator('#pattern-grid button[aria-pressed="true"]').count(), 0, 'the grid starts empty');
  await page.click('#save-pattern');
  assert.match(await page.locator('#message').textContent(), /no hits yet.*refuses/);
  for (const tick of [0, 6, 8]) await cell(page, 0, tick).click();
  const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#save-pattern')]);
  const path = join(work, 'from-nothing.pattern');
  await saved.saveAs(path);
  assert.match(readFileSync(path, 'utf8'), /^voice sound F1=90$/m);
  const samples = await page.evaluate(() => Array.from(window.tobrin.patternSamples()));
  assertSameSamples(samples, cliRender('from-nothing', [path]).samples, 'the pattern from nothing');
  // Removing every hit leaves a grid to fill, not a file the tool refuses.
  for (const tick of [0, 6, 8]) {
    await cell(page, 0, tick).click();
    await cell(page, 0, tick).click();
  }
  assert.equal(await page.locator('#pattern-grid button[aria-pressed="true"]').count(), 0);
  await page.click('#save-pattern');
  assert.match(await page.locator('#message').textContent(), /no hits yet/);
  // On a shipped kit: its pads are the rows.
  await page.selectOption('#new-pattern-on', 'classic-electronic');
  await page.click('#new-pattern');
  await page.waitForSelector('#pattern-grid .row-audition:text-is("kick")');
  assert.ok((await page.locator('#pattern-grid th[scope="row"]').count()) > 4);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the spectrogram\'s window fits short sounds; the note\'s 30 s and the pattern\'s 60 s limits are shown; links carry the volume and load when pasted into an open page', async () => {
  const { page, errors } = await openPage();
  const fitted = (length) => {
    let size = 1024;
    while (size > 64 && size * 16 > length) size /= 2;
    return size;
  };
  for (const settings of ['', 'AmpLen1:1=40', 'AmpLen1:1=2']) {
    for (const word of settings.split(' ').filter(Boolean)) await page.evaluate(([n, v]) => window.tobrin.set(n, Number(v)), word.split('='));
    const length = (await pageSamples(page)).length;
    assert.equal((await page.evaluate(() => window.tobrin.picture())).fftSize, fitted(length), `a sound of ${length} samples`);
  }
  assert.ok((await page.evaluate(() => window.tobrin.picture())).fftSize < 1024, 'the short sound has a shorter window');
  await page.evaluate(() => window.tobrin.set('AmpLen1:1', 57));  // the default kick, 958 ms
  assert.deepEqual(await page.evaluate(() => window.tobrin.picture().axes),
    { time: ['0 ms', '200 ms', '400 ms', '600 ms', '800 ms'], frequency: ['100 Hz', '1 kHz', '10 kHz'] }, 'the axes');
  await page.evaluate(() => window.tobrin.set('AmpLen1:1', 254));
  assert.equal((await pageSamples(page)).length, 30 * 44100);
  assert.match(await page.locator('.length').textContent(), /cut at 30 s/);
  await openPatternText(page, 'slow.pattern', 'tobrin-pattern 1\ntempo 1\nvoice k AmpLen1:1=254\n0 k x\n1 k x\n');
  await page.waitForFunction(() => document.getElementById('pattern-status').textContent.startsWith('slow.pattern'));
  assert.match(await page.locator('#pattern-status').textContent(), /cut at 60 s, the page's limit/);

  // The volume goes into the link; a link pasted into the open page loads.
  await setVolume(page, 200);
  await page.waitForFunction(() => location.hash.includes('volume=200'), null, { timeout: 2000 });
  const { page: fresh } = await openPage('#F1=300&volume=200');
  assert.equal(await fresh.evaluate(() => window.tobrin.settings()), 'F1=300');
  assert.equal(await fresh.inputValue('#volume'), '200');
  await fresh.evaluate(() => { location.hash = '#F1=150&Amp1:2=60&volume=90'; });
  await fresh.waitForFunction(() => window.tobrin.settings() === 'F1=150 Amp1:2=60', null, { timeout: 2000 });
  assert.equal(await fresh.inputValue('#volume'), '90');
  assertSameSamples(await pageSamples(fresh), cliRender('pasted', ['F1=150', 'Amp1:2=60', '--volume', '90']).samples, 'the pasted link\'s sound');
  await fresh.close();
  assert.deepEqual(errors, []);
  await page.close();
});

test('Beats rows: audition plays the voice, mute and solo change what the loop plays but not the file; Play on change plays once changes pause', async () => {
  const { page, errors } = await openPage();
  const text = 'tobrin-pattern 1\ntempo 240\nlength 4\nvoice kick punchy-kick\nvoice hat noise-hat\n0 kick x\n2 hat 90\n';
  const hatOnly = 'tobrin-pattern 1\ntempo 240\nlength 4\nvoice kick punchy-kick\nvoice hat noise-hat\n2 hat 90\n';
  writeFileSync(join(work, 'rows.pattern'), text);
  writeFileSync(join(work, 'hat-only.pattern'), hatOnly);
  const full = cliRender('rows-loop', [join(work, 'rows.pattern'), '--loopable']).samples;
  const hat = cliRender('hat-loop', [join(work, 'hat-only.pattern'), '--loopable']).samples;
  await openPatternText(page, 'rows.pattern', text);
  await page.waitForSelector('#pattern-grid button[data-voice="1"][data-tick="3"]');
  const played = () => page.evaluate(() => window.tobrin.tapLoop(11025).then((s) => Array.from(s)));
  for (const [what, clicks, expected] of [
    ['kick muted', ['mute-0'], hat],
    ['kick unmuted', ['mute-0'], full],
    ['hat soloed', ['solo-1'], hat],
    ['solo off', ['solo-1'], full],
  ]) {
    for (const click of clicks) {
      const [action, voice] = click.split('-');
      await page.click(`#pattern-grid button[data-row="${action}"][data-voice="${voice}"]`);
    }
    assertSameSamples(await played(), expected, what);
    await page.evaluate(() => window.tobrin.stopLoop());
    assertSameSamples(await page.evaluate(() => Array.from(window.tobrin.pattern.render({ loopable: true }))), full, `${what}: the file's loop keeps every voice`);
  }
  // Audition: the hat row's name plays the hat.
  const tap = page.evaluate(() => window.tobrin.tap(4096, 128, false).then((t) => Array.from(t.samples)));
  await page.waitForTimeout(100);
  await page.fill('#hit-volume', '128');
  await page.click('#pattern-grid button[data-row="audition"][data-voice="1"]');
  const hatNote = cliRender('hat-note', ['--preset', 'noise-hat']).samples.slice(0, 4096);
  assertSameSamples(await tap, [...hatNote, ...new Array(4096 - hatNote.length).fill(0)], 'the auditioned hat');
  // Play on change: five quick steps of a slider, one note after them.
  await page.check('#play-on-change');
  await page.focus('[data-param="F2"]');
  const before = await notes(page);
  for (let i = 0; i < 5; ++i) await page.keyboard.press('ArrowUp');
  await page.waitForFunction((n) => window.tobrin.notes() > n, before, { timeout: 3000 });
  await page.waitForTimeout(500);
  assert.equal(await notes(page), before + 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test('frequency controls show Hz and the nearest note as kit files name notes (C3 = 60); amplitudes show dB', async () => {
  const { page, errors } = await openPage();
  for (const [value, text] of [[440, '440 Hz · A3 +0 ct'], [262, '262 Hz · C3 +2 ct'], [55, '55 Hz · A0 +0 ct'], [16000, '16000 Hz · B8 +21 ct'], [1000, '1000 Hz · B4 +21 ct'], [100, '100 Hz · G1 +35 ct'], [50, '50 Hz · G0 +35 ct'], [30, '30 Hz · B-1 −49 ct']]) {
    await page.evaluate((v) => window.tobrin.set('F2', v), value);
    assert.equal(await page.locator('#param-9-text').textContent(), text, `F2 = ${value}`);
  }
  // Amplitudes: the module's factor and its level in dB.
  for (const [value, pattern] of [[254, /^1\.00 · 0\.0 dB$/], [0, /^0\.00 · −∞ dB$/], [127, /^0\.\d\d · -\d\.\d dB$/]]) {
    await page.evaluate((v) => window.tobrin.set('Amp1:1', v), value);
    assert.match(await page.locator('#param-4-text').textContent(), pattern, `Amp1:1 = ${value}`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});
