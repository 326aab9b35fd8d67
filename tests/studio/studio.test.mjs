// Tobrin Studio in a real browser: Debian's chromium, headless, driven by
// playwright-core; the page's samples against the native `tobrin render`.
//
// node --test studio.test.mjs (see harness.mjs for the environment).
// Prints the latency figures and writes screenshots under
// TOBRIN_STUDIO_DIR/screenshots.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { firefox } from 'playwright-core';
import { assertSameSamples, cli, cliRender, firefoxPath, openPage, pageSamples, presetNames, root, screenshots, useStudio, wavSamples, work } from './harness.mjs';

useStudio();

test('the page loads without console errors and shows every control with its range and default', async () => {
  const { page, errors } = await openPage();
  const parameters = await page.evaluate(() => window.tobrin.parameters());
  assert.equal(parameters.length, 25);
  for (const p of parameters.filter((q) => q.index !== 0)) {
    const control = page.locator(`[data-param="${p.label}"]`);
    assert.equal(await control.count(), 1, p.label);
    if (await control.getAttribute('data-scale') === 'log') {
      // A frequency slider runs over positions; its number field holds the value.
      const field = page.locator(`[aria-label="${p.label} value"]`);
      assert.equal(await field.inputValue(), String(p.defaultValue), `${p.label} default`);
      assert.equal(await field.getAttribute('min'), String(p.minimum), `${p.label} minimum`);
      assert.equal(await field.getAttribute('max'), String(p.maximum), `${p.label} maximum`);
    } else assert.equal(await control.inputValue(), String(p.defaultValue), `${p.label} default`);
    if (await control.getAttribute('data-scale') === 'log') {
      assert.ok(p.description.startsWith('Start frequency'), `${p.label} is a frequency`);
    } else if (p.selector) {
      const options = await control.locator('option').evaluateAll((o) => o.map((x) => Number(x.value)));
      assert.deepEqual(options, Array.from({ length: p.maximum - p.minimum + 1 }, (_, k) => p.minimum + k), p.label);
    } else {
      assert.equal(await control.getAttribute('min'), String(p.minimum), `${p.label} minimum`);
      assert.equal(await control.getAttribute('max'), String(p.maximum), `${p.label} maximum`);
    }
    assert.ok(await page.locator(`label[for="${await control.getAttribute('id')}"]`).count(), `${p.label} label`);
  }
  assert.equal(await page.locator('select[data-param="F3mode"] option').first().textContent(), 'Normal');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the default kick, every shipped preset and settings render as tobrin render does, bit for bit', async () => {
  const { page, errors } = await openPage();
  assertSameSamples(await pageSamples(page), cliRender('default', []).samples, 'default kick');
  for (const name of presetNames) {
    await page.selectOption('#preset-list', name);
    assertSameSamples(await pageSamples(page), cliRender(name, ['--preset', name]).samples, name);
  }
  const settings = await page.evaluate(() => Array.from(window.tobrin.render({ F1: 300, 'Amp1:2': 60, F3mode: 2, 'Amp1:3': 90 }, 77)));
  assertSameSamples(settings, cliRender('settings', ['F1=300', 'Amp1:2=60', 'F3mode=2', 'Amp1:3=90', '--volume', '77']).samples, 'settings');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the keyboard moves a control, its value text and the picture; the URL carries the sound to a new page', async () => {
  const { page } = await openPage();
  const control = page.locator('[data-param="AmpLen1:1"]');
  const before = await page.evaluate(() => ({ value: window.tobrin.get('AmpLen1:1'), pictures: window.tobrin.picture().pictures }));
  const textBefore = await page.locator('#param-7-text').textContent();
  await control.focus();
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.evaluate(() => window.tobrin.get('AmpLen1:1')), before.value + 1);
  assert.equal(await control.inputValue(), String(before.value + 1));
  assert.notEqual(await page.locator('#param-7-text').textContent(), textBefore);
  assert.ok((await page.evaluate(() => window.tobrin.picture().pictures)) > before.pictures);
  await page.keyboard.press('Shift+ArrowDown');
  assert.equal(await page.evaluate(() => window.tobrin.get('AmpLen1:1')), before.value + 1 - 8, 'a shift-step is 1/32 of 2..254');
  await page.dblclick('[data-param="AmpLen1:1"]');
  assert.equal(await page.evaluate(() => window.tobrin.get('AmpLen1:1')), before.value, 'double-click restores the default');
  await page.fill('[aria-label="F1 value"]', '300');
  await page.press('[aria-label="F1 value"]', 'Enter');
  await page.selectOption('[data-param="F2wave"]', '2');
  await page.evaluate(() => window.tobrin.set('Amp1:2', 60));
  await control.focus();  // in a number field, Control+Z edits the text
  await page.keyboard.press('Control+z');
  assert.equal(await page.evaluate(() => window.tobrin.get('Amp1:2')), 0, 'undo');
  await page.keyboard.press('Control+Shift+z');
  assert.equal(await page.evaluate(() => window.tobrin.get('Amp1:2')), 60, 'redo');

  const hash = '#F1=300&Amp1:2=60&F2wave=2';
  await page.waitForFunction((h) => location.hash === h, hash, { timeout: 2000 });
  const samples = await pageSamples(page);
  const { page: fresh, errors } = await openPage(hash);
  assert.equal(await fresh.evaluate(() => window.tobrin.settings()), 'F1=300 Amp1:2=60 F2wave=2');
  assertSameSamples(await pageSamples(fresh), samples, 'the sound from the URL');
  assert.equal(await fresh.inputValue('#command'), 'tobrin render F1=300 Amp1:2=60 F2wave=2 -o tobrin.wav');
  assert.deepEqual(errors, []);
  await fresh.close();

  // A/B: B starts as the same sound, changes there leave A alone.
  await page.click('#slot-b');
  await page.evaluate(() => window.tobrin.set('F1', 100));
  await page.click('#slot-a');
  assert.equal(await page.evaluate(() => window.tobrin.get('F1')), 300);
  await page.click('#slot-b');
  assert.equal(await page.evaluate(() => window.tobrin.get('F1')), 100);
  await page.close();
});

test('a malformed preset file shows the document library\'s message; presets save and the WAV export equals tobrin render', async () => {
  const { page } = await openPage();
  const bad = 'tobrin-preset 1\nF1 = 300\nF9 = 2\n';
  writeFileSync(join(work, 'bad.preset'), bad);
  await page.setInputFiles('#preset-file', { name: 'bad.preset', mimeType: 'text/plain', buffer: Buffer.from(bad) });
  // The page reads the file asynchronously: wait for its message (the
  // assertion below says what showed instead, if it never comes).
  await page.waitForFunction(() => document.getElementById('message').textContent.includes('bad.preset'), null, { timeout: 5000 })
    .catch(() => {});
  const shown = await page.locator('#message').textContent();
  const refused = spawnSync(cli, ['render', '--preset', 'bad.preset', '-o', 'x.wav'], { cwd: work, encoding: 'utf8' });
  assert.notEqual(refused.status, 0);
  assert.match(shown, /^bad\.preset:3:1: /);
  assert.ok(refused.stderr.includes(shown), `tobrin says: ${refused.stderr}`);

  await page.selectOption('#preset-list', 'tom');
  const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#save-preset')]);
  const savedPath = join(work, 'saved.preset');
  await saved.saveAs(savedPath);
  assertSameSamples(cliRender('saved', ['--preset', savedPath]).samples, cliRender('tom', ['--preset', 'tom']).samples, 'saved preset');

  await page.fill('#volume', '200');
  await page.dispatchEvent('#volume', 'input');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export-wav')]);
  const exported = join(work, 'exported.wav');
  await download.saveAs(exported);
  assertSameSamples(wavSamples(readFileSync(exported)), cliRender('tom200', ['--preset', 'tom', '--volume', '200']).samples, 'exported WAV');
  await page.close();
});

test('the audio worklet plays the note the offline render draws', async () => {
  const { page, errors } = await openPage();
  await page.selectOption('#preset-list', 'fm-metallic');
  const count = 8192;
  const played = await page.evaluate((n) => window.tobrin.tap(n).then((t) => Array.from(t.samples)), count);
  const rate = await page.evaluate(() => window.tobrin.audioRate());
  assert.equal(rate, 44100, 'the browser granted 44100 Hz');
  assertSameSamples(played, (await pageSamples(page)).slice(0, count), 'worklet output');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a control moved while the note sounds reaches the worklet as a host sends it: the block, then ApplyParameters', async () => {
  const { page, errors } = await openPage();
  const tapped = page.evaluate(() => window.tobrin.tap(44100).then((t) => ({ samples: Array.from(t.samples), changes: t.changes })));
  await page.waitForTimeout(150);
  await page.selectOption('[data-param="F1wave"]', '1');  // the sine becomes noise at once
  const { samples, changes } = await tapped;
  assert.equal(changes.length, 1, 'one change within the tapped second');
  assert.equal(changes[0].at % 128, 0, 'changes arrive between quanta');
  // The same session on a voice of the page's own module instance.
  const expected = await page.evaluate(({ changes: list, count }) => createTobrinModule().then((wasm) => {
    const voice = wasm._studio_voice_create();
    window.tobrin.parameters().forEach((p) => p.index && wasm._studio_voice_set(voice, p.index, p.defaultValue));
    wasm._studio_voice_set(voice, 0, 128);
    wasm._studio_voice_apply(voice);
    const out = [];
    for (let at = 0; at < count; at += 128) {
      for (const c of list.filter((x) => x.at === at)) {
        wasm._studio_voice_set(voice, c.index, c.value);
        wasm._studio_voice_apply(voice);
      }
      wasm._studio_voice_render(voice, 128);
      const start = wasm._studio_voice_buffer() >> 2;
      out.push(...wasm.HEAPF32.subarray(start, start + 128));
    }
    return out.slice(0, count);
  }), { changes, count: samples.length });
  assertSameSamples(samples, expected, 'the note with a change in flight');
  const before = await page.evaluate(() => Array.from(window.tobrin.render('')));
  assertSameSamples(samples.slice(0, changes[0].at), before.slice(0, changes[0].at), 'the note up to the change');
  assert.ok(samples.slice(changes[0].at, changes[0].at + 512).some((v, i) => v !== before[changes[0].at + i]), 'the change is heard');
  assert.deepEqual(errors, []);
  await page.close();
});

test('auto-play retriggers the note every N beats while the cursor follows it', async () => {
  const { page, errors } = await openPage();
  const period = (60 * 44100) / 300;  // one beat at 300 BPM
  const atQuantum = period;  // retriggers fall on their exact sample, inside a quantum
  await page.fill('#tempo', '300');
  await page.fill('#autoplay-beats', '1');
  // The tap is asked for before the check box starts audio and auto-play.
  const tapped = page.evaluate((n) => window.tobrin.tap(n, 128, false).then((t) => Array.from(t.samples)), 2 * atQuantum + 256);
  await page.check('#autoplay');
  const played = await tapped;
  const note = await pageSamples(page);
  assertSameSamples(played.slice(0, atQuantum), note.slice(0, atQuantum), 'the first beat');
  // A retrigger of a sounding note is the engine's to shape; it must at
  // least change the sound from the note left to run on.
  const continued = new Uint32Array(Float32Array.from(note.slice(atQuantum, atQuantum + 256)).buffer);
  const second = new Uint32Array(Float32Array.from(played.slice(atQuantum, atQuantum + 256)).buffer);
  assert.ok(second.some((bits, i) => bits !== continued[i]), 'the second beat retriggers the note');
  assert.equal(await page.locator('.cursor').isHidden(), false, 'the cursor shows while a note plays');
  await page.uncheck('#autoplay');
  assert.deepEqual(errors, []);
  await page.close();
});

test('latency from a control change to the new picture (printed), and screenshots', async () => {
  const { page } = await openPage();
  // Key press on a focused slider, to the picture drawn and the next frame.
  const measure = () => page.evaluate(async () => {
    const control = document.querySelector('[data-param="F1"]');
    const times = [];
    for (let i = -5; i < 15; ++i) {  // five rounds to warm up
      const start = performance.now();
      control.dispatchEvent(new KeyboardEvent('keydown', { key: i % 2 ? 'ArrowDown' : 'ArrowUp', bubbles: true }));
      const drawn = performance.now();
      await new Promise((r) => requestAnimationFrame(() => r()));
      if (i >= 0) times.push([drawn - start, performance.now() - start]);
    }
    const median = (k) => times.map((t) => t[k]).sort((a, b) => a - b)[7];
    const worst = (k) => Math.max(...times.map((t) => t[k]));
    return { drawn: median(0), frame: median(1), worstDrawn: worst(0), worstFrame: worst(1), samples: window.tobrin.samples().length };
  });
  const kick = await measure();
  // The same with the view zoomed in and every curve over the waveform.
  await page.click('.zoom-in');
  for (const k of [0, 1, 2]) for (const which of ['pitch', 'fade']) await page.check(`[data-curve="${k}:${which}"]`);
  const curves = await measure();
  for (const k of [0, 1, 2]) for (const which of ['pitch', 'fade']) await page.uncheck(`[data-curve="${k}:${which}"]`);
  await page.click('.zoom-fit');
  await page.evaluate(() => { window.tobrin.set('AmpLen1:1', 127); });
  const fade = await measure();
  for (const [what, m, goal] of [['default kick', kick, 30], ['default kick zoomed in with six curves', curves, 30], ['10 s fade', fade, 100]]) {
    console.log(`studio latency, ${what} (${m.samples} samples): ${m.drawn.toFixed(1)} ms to the picture, ${m.frame.toFixed(1)} ms to the next frame ` +
      `(median of 15; worst ${m.worstDrawn.toFixed(1)} and ${m.worstFrame.toFixed(1)} ms; goal ${goal})`);
  }
  assert.ok(fade.samples >= 10 * 44100 && fade.samples < 10.1 * 44100, `the fade lasts 10 s, not ${fade.samples} samples`);

  // The worklet's work per 128-sample quantum, timed on the page's thread
  // with the same module calls (the worklet's scope has no clock).
  for (const preset of ['', 'fm-metallic']) {
    if (preset) await page.selectOption('#preset-list', preset);
    else await page.evaluate(() => window.tobrin.parameters().forEach((p) => p.index && window.tobrin.set(p.label, p.defaultValue)));
    const micros = await page.evaluate(async () => {
      const wasm = await createTobrinModule();
      const voice = wasm._studio_voice_create();
      const values = window.tobrin.parameters().map((p) => (p.index ? window.tobrin.get(p.label) : 0));
      const rounds = [];
      let worstQuantum = 0;
      for (let round = 0; round < 7; ++round) {
        values.forEach((v, i) => i && wasm._studio_voice_set(voice, i, v));
        wasm._studio_voice_set(voice, 0, 128);
        wasm._studio_voice_apply(voice);
        let quanta = 0;
        const start = performance.now();
        for (let before = start, playing = true; playing; ++quanta) {
          playing = wasm._studio_voice_render(voice, 128) !== 0;
          const now = performance.now();
          worstQuantum = Math.max(worstQuantum, now - before);
          before = now;
        }
        rounds.push(((performance.now() - start) * 1000) / quanta);
      }
      rounds.sort((a, b) => a - b);
      return { best: rounds[0], median: rounds[3], worstRound: rounds[6], worstQuantum: worstQuantum * 1000 };
    });
    const share = (us) => ((100 * us) / ((128 / 44100) * 1e6)).toFixed(2);
    console.log(`studio worklet, ${preset || 'default kick'}: ${micros.median.toFixed(1)} us per 128-sample quantum (median of 7 rounds, ` +
      `${share(micros.median)} % of real time; best ${micros.best.toFixed(1)}, worst round ${micros.worstRound.toFixed(1)}, ` +
      `worst single quantum ${micros.worstQuantum.toFixed(0)} us at the clock's resolution)`);
  }
  // The kit player's work per quantum with 16 kicks struck together, panned
  // apart (rendered in lanes, mixed into left and right).
  const kitMicros = await page.evaluate(async () => {
    const wasm = await createTobrinModule();
    const kit = wasm._studio_kit_player_create();
    const values = wasm._malloc(4 * 64);
    wasm.HEAP32.set(window.tobrin.parameters().map((p) => p.defaultValue), values >> 2);
    for (let pad = 0; pad < 16; ++pad) wasm._studio_kit_player_set_pad(kit, pad, values, 36 + pad, 0, pad % 2 ? 50 : -50, -1);
    wasm._studio_kit_player_install(kit, 16);
    const rounds = [];
    for (let round = 0; round < 7; ++round) {
      for (let pad = 0; pad < 16; ++pad) wasm._studio_kit_player_note_on(kit, 36 + pad, 64);
      let quanta = 0;
      const start = performance.now();
      while (wasm._studio_kit_player_render(kit, 128) !== 0) ++quanta;
      rounds.push(((performance.now() - start) * 1000) / quanta);
    }
    rounds.sort((a, b) => a - b);
    return { best: rounds[0], median: rounds[3], worst: rounds[6] };
  });
  console.log(`studio worklet, kit of 16 kicks struck together: ${kitMicros.median.toFixed(1)} us per 128-sample quantum (median of 7 rounds, ` +
    `${((100 * kitMicros.median) / ((128 / 44100) * 1e6)).toFixed(2)} % of real time; best ${kitMicros.best.toFixed(1)}, worst round ${kitMicros.worst.toFixed(1)})`);
  await page.close();

  // From navigation to a ready page (the module compiled, presets and kits read, the first picture drawn).
  const loads = [];
  for (let i = 0; i < 7; ++i) {
    const { page: loaded } = await openPage();
    loads.push(await loaded.evaluate(() => window.tobrin.loadMs));
    await loaded.close();
  }
  loads.sort((a, b) => a - b);
  console.log(`studio load: ${loads[3].toFixed(0)} ms to ready (median of 7; best ${loads[0].toFixed(0)}, worst ${loads[6].toFixed(0)} ms)`);

  mkdirSync(screenshots, { recursive: true });
  for (const [name, viewport] of [['desktop-1280x800', { width: 1280, height: 800 }], ['phone-390x844', { width: 390, height: 844 }]]) {
    const { page: shot } = await openPage('#F1=120&F1Sweep=900&Amp1:2=80&F2=520&AmpLen1:2=30', viewport);
    await shot.screenshot({ path: join(screenshots, `${name}.png`), fullPage: name.startsWith('phone') });
    await shot.close();
  }
});

// Debian's Firefox ESR, through WebDriver BiDi (playwright-core's
// moz-firefox channel): the page starts, renders as tobrin render does, and
// is photographed.
// What `tobrin render` says about a pattern file it refuses, without "tobrin: ".
function cliRefusal(name, text) {
  writeFileSync(join(work, name), text);
  const run = spawnSync(cli, ['render', name, '-o', 'refused.wav'], { cwd: work, encoding: 'utf8' });
  assert.notEqual(run.status, 0, `tobrin render ${name} refuses it`);
  return run.stderr.trim().replace(/^tobrin: /, '');
}

const openPattern = (page, name, text) =>
  page.setInputFiles('#pattern-file', { name, mimeType: 'text/plain', buffer: Buffer.from(text) });
// The message a refused pattern file shows (reading the file takes a moment).
async function pageRefusal(page, name, text) {
  await openPattern(page, name, text);
  await page.waitForFunction((n) => document.getElementById('message').textContent.startsWith(`${n}:`), name);
  return page.locator('#message').textContent();
}
const patternSamples = (page) => page.evaluate(() => Array.from(window.tobrin.patternSamples()));

test('Beats: patterns, with a kit or without, render as tobrin render does; cells edited by mouse and keyboard save and render as the tool renders the saved file', async () => {
  const { page, errors } = await openPage();
  const example = join(root, 'examples/four-on-the-floor.pattern');
  await openPattern(page, 'four-on-the-floor.pattern', readFileSync(example));
  await page.waitForSelector('#pattern-grid button[data-voice="2"][data-tick="15"]');
  assert.equal(await page.locator('#pattern-grid button[data-tick]').count(), 3 * 16);
  assertSameSamples(await patternSamples(page), cliRender('four', [example]).samples, 'four-on-the-floor');
  const cell = (voice, tick) => page.locator(`#pattern-grid button[data-voice="${voice}"][data-tick="${tick}"]`);
  assert.equal(await cell(0, 0).getAttribute('aria-label'), 'kick, tick 0: hit at volume 76');
  assert.equal(await cell(0, 1).getAttribute('aria-pressed'), 'false');

  // Keyboard: from kick at tick 0 two cells right, a hit at the hit volume
  // (which follows the selected hit: 76), one louder with +, then typed; the
  // mouse removes the snare at tick 4.
  await cell(0, 0).focus();
  for (const key of ['ArrowRight', 'ArrowRight', 'Enter', '+']) await page.keyboard.press(key);
  assert.equal(await cell(0, 2).getAttribute('aria-label'), 'kick, tick 2: hit at volume 77');
  await page.fill('#hit-volume', '100');
  assert.equal(await cell(0, 2).getAttribute('aria-label'), 'kick, tick 2: hit at volume 100');
  await cell(1, 4).click();
  assert.equal(await cell(1, 4).getAttribute('aria-pressed'), 'true', 'a click on a hit selects it');
  await cell(1, 4).click();
  assert.equal(await cell(1, 4).getAttribute('aria-pressed'), 'false', 'a click on the selected hit removes it');

  const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#save-pattern')]);
  const savedPath = join(work, 'edited.pattern');
  await saved.saveAs(savedPath);
  const text = readFileSync(savedPath, 'utf8');
  assert.equal(text, await page.evaluate(() => window.tobrin.patternText()));
  const rows = text.split('\n').filter((line) => /^\d/.test(line));
  assert.deepEqual(rows, ['0 kick 76', '2 hat 54', '2 kick 100', '4 kick 76', '6 hat 54', '8 kick 76', '10 hat 54',
    '12 kick 76', '12 snare 60', '14 hat 42', '15 hat 30']);
  assertSameSamples(await patternSamples(page), cliRender('edited', [savedPath]).samples, 'edited pattern');
  mkdirSync(screenshots, { recursive: true });
  await page.locator('.beats').screenshot({ path: join(screenshots, 'beats-1280x800.png') });
  await page.setViewportSize({ width: 390, height: 844 });
  await page.locator('.beats').screenshot({ path: join(screenshots, 'beats-390x844.png') });

  // Refused files: the tool's message, and the pattern in the grid stays.
  const bad = 'tobrin-pattern 1\ntempo 120\nvoice kick punchy-kick\n0 kick 300\n';
  assert.equal(await pageRefusal(page, 'bad.pattern', bad), cliRefusal('bad.pattern', bad));
  const missing = 'tobrin-pattern 1\ntempo 120\nvoice kick no-such-preset\n0 kick x\n';
  assert.match(await pageRefusal(page, 'missing.pattern', missing), /^missing\.pattern:3:12: voice 'kick': no shipped preset 'no-such-preset'$/);
  const noKit = 'tobrin-pattern 1\ntempo 120\nkit no-such-kit\n0 kick x\n';
  assert.match(await pageRefusal(page, 'nokit.pattern', noKit), /^nokit\.pattern:3:5: kit 'no-such-kit': no shipped kit 'no-such-kit'$/);
  assert.equal(await page.locator('#pattern-grid button[data-tick]').count(), 3 * 16);

  // A kit's pads are the grid's rows, played at their levels and choke groups.
  const kitExample = join(root, 'examples/kit-groove.pattern');
  await openPattern(page, 'kit-groove.pattern', readFileSync(kitExample));
  await page.waitForSelector('#pattern-grid button[data-voice="0"][data-tick="0"][aria-label^="kick"]');
  assertSameSamples(await patternSamples(page), cliRender('kit-groove', [kitExample]).samples, 'kit-groove');
  await cell(0, 1).focus();
  await page.fill('#hit-volume', '90');
  await cell(0, 1).click();
  const kitText = await page.evaluate(() => window.tobrin.patternText());
  assert.match(kitText, /^kit classic-electronic$/m);
  assert.match(kitText, /^1 kick 90$/m);
  writeFileSync(join(work, 'kit-edited.pattern'), kitText);
  assertSameSamples(await patternSamples(page), cliRender('kit-edited', [join(work, 'kit-edited.pattern')]).samples, 'edited kit pattern');
  assert.deepEqual(errors, []);
  await page.close();
});

test('Beats: the worklet loops the pattern, its ring-out folded onto the start as tobrin render --loopable writes it', async () => {
  const { page, errors } = await openPage();
  // One beat at 240 BPM (11025 samples): the kick rings on past the pass.
  const text = 'tobrin-pattern 1\ntempo 240\nlength 4\nvoice kick punchy-kick\nvoice hat noise-hat\n0 kick x\n2 hat 90\n';
  writeFileSync(join(work, 'short.pattern'), text);
  const loopable = cliRender('short-loop', [join(work, 'short.pattern'), '--loopable']).samples;
  assert.equal(loopable.length, 11025);
  await openPattern(page, 'short.pattern', text);
  await page.waitForSelector('#pattern-grid button[data-voice="1"][data-tick="3"]');
  assert.ok((await patternSamples(page)).length > 11025, 'the ring-out lasts past the pass');
  assertSameSamples(await page.evaluate(() => Array.from(window.tobrin.patternLoop())), loopable, 'folded loop');
  const played = await page.evaluate(() => window.tobrin.tapLoop(2 * 11025 + 2000).then((s) => Array.from(s)));
  await page.evaluate(() => window.tobrin.stopLoop());
  assertSameSamples(played, [...loopable, ...loopable, ...loopable.slice(0, 2000)], 'the worklet\'s loop');
  assert.deepEqual(errors, []);
  await page.close();
});

test('Firefox ESR runs the page: the same samples, and a screenshot', { skip: !existsSync(firefoxPath) && `no ${firefoxPath}` }, async () => {
  const firefoxBrowser = await firefox.launch({ executablePath: firefoxPath, channel: 'moz-firefox', headless: true });
  try {
    const { page, errors } = await openPage('', { width: 1280, height: 800 }, firefoxBrowser);
    assertSameSamples(await pageSamples(page), cliRender('default', []).samples, 'default kick in Firefox');
    for (const name of ['fm-metallic', 'noise-snare']) {
      await page.selectOption('#preset-list', name);
      assertSameSamples(await pageSamples(page), cliRender(name, ['--preset', name]).samples, `${name} in Firefox`);
    }
    mkdirSync(screenshots, { recursive: true });
    await page.screenshot({ path: join(screenshots, 'firefox-1280x800.png') });
    assert.deepEqual(errors, []);
  } finally {
    await firefoxBrowser.close();
  }
});
