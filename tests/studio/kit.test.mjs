// The kit designer in Debian's chromium: kits read and written through the
// document library, a kit built in the page and rendered by `tobrin render`,
// and pads played by MIDI and the computer keyboard.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { assertSameSamples, cliRender, openPage, root, screenshots, useStudio, wavSamples, work } from './harness.mjs';

const kitFrames = process.env.TOBRIN_KIT_FRAMES ?? join(root, 'build/release/tests/studio/tobrin_kit_frames');

useStudio();

const kitText = 'tobrin-kit 1\npad kick C1 punchy-kick\npad snare D1 noise-snare level -2\npad closed E1 noise-hat choke hats\npad open Gb1 noise-hat AmpLen1:1=40 choke hats pan 0.3\n';

test('kit.load reads kit text through the document library; kit.text writes it back as inline settings that read the same', async () => {
  const { page, errors } = await openPage();
  for (const [what, text, expected] of [
    ['an unknown preset', 'tobrin-kit 1\npad kick C1 no-such-preset\n', /^kit:2:\d+: .*no shipped preset 'no-such-preset'/],
    ['a bad note', 'tobrin-kit 1\npad kick H9\n', /^kit:2:\d+: /],
    ['a bad header', 'tobrin-kat 1\n', /^kit:1:1: /],
  ]) {
    const result = await page.evaluate((t) => window.tobrin.kit.load(t), text);
    assert.match(result.error ?? '', expected, what);
  }
  assert.deepEqual(await page.evaluate((t) => window.tobrin.kit.load(t), kitText), { ok: true });
  const written = await page.evaluate(() => window.tobrin.kit.text());
  assert.match(written, /^pad snare D1 .*level -2$/m);
  assert.match(written, /^pad open Gb1 .*AmpLen1:1=40.* pan 0\.3 choke hats$/m);
  // Each pad sounds as its preset and settings do in tobrin render.
  const pads = [['kick', ['--preset', 'punchy-kick']], ['snare', ['--preset', 'noise-snare']], ['closed', ['--preset', 'noise-hat']],
    ['open', ['--preset', 'noise-hat', 'AmpLen1:1=40']]];
  for (const [index, [name, args]] of pads.entries()) {
    const samples = await page.evaluate((i) => Array.from(window.tobrin.kit.renderPad(i, 200)), index);
    assertSameSamples(samples, cliRender(`pad-${name}`, [...args, '--volume', '200']).samples, `pad ${name}`);
  }
  assert.deepEqual(await page.evaluate((t) => window.tobrin.kit.load(t), written), { ok: true });
  assert.equal(await page.evaluate(() => window.tobrin.kit.text()), written, 'the written kit reads back the same');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a kit built in the page, saved, and rendered by tobrin render in a pattern equals the page\'s render, bit for bit', async () => {
  const { page, errors } = await openPage();
  await page.selectOption('#kit-list', '(new)');
  // Three pads; the controls edit the selected (new) pad's sound.
  for (const [index, preset] of ['punchy-kick', 'noise-snare', 'noise-hat'].entries()) {
    await page.click(`#kit-pads button[data-pad="${index}"]`);
    await page.selectOption('#preset-list', preset);
    if (index === 1) await page.evaluate(() => window.tobrin.set('AmpLen1:1', 30));
  }
  const edit = async (field, value) => {
    await page.fill(`#pad-${field}`, value);
    await page.press(`#pad-${field}`, 'Tab');
  };
  await page.click('#kit-pads button[data-pad="1"]');
  await edit('name', 'snare');
  await edit('note', 'E1');
  await edit('level', '-3.5');
  await edit('pan', '-0.25');
  await page.click('#kit-pads button[data-pad="2"]');
  await edit('name', 'hat');
  await edit('note', '42');
  await edit('choke', 'hats');
  await page.fill('#kit-name', 'made');
  await page.press('#kit-name', 'Tab');
  const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#kit-save')]);
  assert.equal(saved.suggestedFilename(), 'made.kit');
  const folder = join(work, 'made');
  mkdirSync(folder, { recursive: true });
  await saved.saveAs(join(folder, 'made.kit'));
  const kit = readFileSync(join(folder, 'made.kit'), 'utf8');
  assert.match(kit, /^pad snare E1 .*AmpLen1:1=30.* level -3\.5 pan -0\.25$/m);
  assert.match(kit, /^pad hat Gb1 .* choke hats$/m);
  const pattern = 'tobrin-pattern 1\ntempo 126\nkit made.kit\nloop 2\n0 pad-1 x\n2 hat 90\n4 snare 110\n6 hat 70\n7 pad-1 60\n';
  writeFileSync(join(folder, 'groove.pattern'), pattern);
  const tool = cliRender('made-groove', [join(folder, 'groove.pattern')], folder).samples;
  assert.deepEqual(await page.evaluate(([p, k]) => window.tobrin.pattern.load(p, { 'made.kit': k }), [pattern, kit]), { ok: true });
  assertSameSamples(await page.evaluate(() => Array.from(window.tobrin.pattern.render())), tool, 'the page\'s render of the saved kit');
  const loopable = cliRender('made-loop', [join(folder, 'groove.pattern'), '--loopable'], folder).samples;
  assertSameSamples(await page.evaluate(() => Array.from(window.tobrin.pattern.render({ loopable: true }))), loopable, 'loopable');
  // A missing file is the pattern's error at its kit line.
  const missing = await page.evaluate((p) => window.tobrin.pattern.load(p, {}), pattern);
  assert.match(missing.error, /^pattern\.pattern:3:5: kit 'made\.kit': /);
  // A new pattern on the designer's kit has its pads as rows.
  await page.selectOption('#new-pattern-on', '(designer)');
  await page.click('#new-pattern');
  assert.deepEqual(await page.locator('#pattern-grid .row-audition').allTextContents(), ['pad-1', 'snare', 'hat']);
  mkdirSync(screenshots, { recursive: true });
  for (const [name, viewport] of [['1280x800', { width: 1280, height: 800 }], ['390x844', { width: 390, height: 844 }]]) {
    await page.setViewportSize(viewport);
    await page.locator('.kit').screenshot({ path: join(screenshots, `kit-designer-${name}.png`) });
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('MIDI note-ons play the pads with their notes at Trigger = 2 × velocity on the chosen channel; the keyboard row plays pads', async () => {
  const { page, errors } = await openPage();
  assert.deepEqual(await page.evaluate((t) => window.tobrin.kit.load(t), kitText), { ok: true });
  const notes = () => page.evaluate(() => window.tobrin.notes());
  // Kick is C1 (36), closed E1 (40), open Gb1 (42), at level 0, so the worklet's
  // samples are the pad's own: on both sides for the centred pads, on the
  // right for the open hat (panned right, the pan law leaves that side whole).
  for (const [pad, bytes] of [[0, [0x90, 36, 100]], [2, [0x99, 40, 127]], [3, [0x93, 42, 1]]]) {
    await page.keyboard.press('Escape');  // the pad before stops sounding
    const tapped = await page.evaluate(async (b) => {
      const tap = window.tobrin.tap(4096, 128, false);
      await new Promise((r) => setTimeout(r, 100));
      window.tobrin.midi(b);
      const t = await tap;
      return { left: Array.from(t.samples), right: Array.from(t.right) };
    }, bytes);
    const note = await page.evaluate(([p, v]) => Array.from(window.tobrin.kit.renderPad(p, 2 * v).slice(0, 4096)), [pad, bytes[2]]);
    const expected = [...note, ...new Array(4096 - note.length).fill(0)];
    const what = `MIDI ${bytes.map((b) => b.toString(16)).join(' ')}`;
    assertSameSamples(tapped.right, expected, what);
    if (pad !== 3) assertSameSamples(tapped.left, expected, `${what}, left`);
  }
  // Messages that play nothing: note-off, a note-on of velocity 0, a note no pad has, another channel.
  await page.selectOption('#midi-channel', '2');
  const before = await notes();
  for (const bytes of [[0x81, 36, 64], [0x91, 36, 0], [0x91, 99, 100], [0x90, 36, 100]])
    assert.equal(await page.evaluate((b) => window.tobrin.midi(b), bytes), false, bytes.join(' '));
  assert.equal(await notes(), before);
  assert.equal(await page.evaluate(() => window.tobrin.midi([0x91, 38, 90])), true, 'channel 2 plays');
  // Keys 1–4 are the first row of pads; a key with no pad plays nothing.
  await page.locator('body').focus();
  const keys = await notes();
  await page.keyboard.press('2');
  assert.equal(await notes(), keys + 2 - 1);
  await page.keyboard.press('v');
  assert.equal(await notes(), keys + 1, 'pad 16 is empty');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the kit audition is the kit instrument\'s stereo player: pads panned hard left, hard right and centre, at their levels and choke groups, equal the native kit player bit for bit', async () => {
  const { page, errors } = await openPage();
  const kit = 'tobrin-kit 1\npad kick C1 punchy-kick pan -1\npad snare D1 noise-snare pan 1 level -6\n' +
    'pad closed E1 noise-hat choke hats level -2.5\npad open Gb1 noise-hat AmpLen1:1=40 choke hats pan 0.4\n';
  assert.deepEqual(await page.evaluate((t) => window.tobrin.kit.load(t), kit), { ok: true });
  // The kick starts the tap; the snare, the open hat and the closed hat
  // (which chokes the open one) follow while it records.
  const count = 16384;
  const notes = [[36, 100], [38, 90], [42, 127], [40, 64]];
  const tapped = await page.evaluate(async ([n, c]) => {
    const tap = window.tobrin.tap(c, 128, false);
    await new Promise((r) => setTimeout(r, 100));
    for (const [i, [note, velocity]] of n.entries()) {
      if (i > 0) await new Promise((r) => setTimeout(r, 40));
      window.tobrin.midi([0x90, note, velocity]);
    }
    const t = await tap;
    return { left: Array.from(t.samples), right: Array.from(t.right), changes: t.changes };
  }, [notes, count]);
  const later = tapped.changes.filter((c) => 'note' in c);
  assert.deepEqual(later.map((c) => [c.note, c.velocity]), notes.slice(1), 'every note lands inside the tap');
  const file = join(work, 'panned.kit');
  writeFileSync(file, kit);
  const out = join(work, 'panned.f32');
  execFileSync(kitFrames, [file, join(root, 'presets'), String(count), out, `0:${notes[0][0]}:${notes[0][1]}`,
    ...later.map((c) => `${c.at}:${c.note}:${c.velocity}`)]);
  const native = new Float32Array(readFileSync(out).buffer.slice(0));
  // The worklet mixes on the machine's 16-bit scale: the kit's full-scale samples × 2^15, exactly.
  const scaled = (from) => Array.from(native.subarray(from, from + count), (x) => x * 32768);
  assertSameSamples(tapped.left, scaled(0), 'left');
  assertSameSamples(tapped.right, scaled(count), 'right');
  // Before the snare only the kick sounds, hard left: nothing on the right.
  const snareAt = later[0].at;
  assert.ok(tapped.left.slice(0, snareAt).some((x) => x !== 0), 'the kick sounds on the left');
  assert.ok(tapped.right.slice(0, snareAt).every((x) => x === 0), 'and not on the right');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a reload brings back the work: sounds A and B with their name and the volume, the kit, the pattern on it; the loop exports as tobrin render --loopable writes it', async () => {
  const { page, errors } = await openPage();
  await page.evaluate(() => window.tobrin.set('F1', 300));
  await page.click('#slot-b');
  await page.evaluate(() => window.tobrin.set('F1', 100));
  await page.fill('#sound-name', 'my boom');
  await page.press('#sound-name', 'Tab');
  await page.fill('#volume', '180');
  await page.dispatchEvent('#volume', 'input');
  assert.deepEqual(await page.evaluate((t) => window.tobrin.kit.load(t), kitText), { ok: true });
  await page.selectOption('#new-pattern-on', '(designer)');
  await page.click('#new-pattern');
  await page.locator('#pattern-grid button[data-voice="0"][data-tick="0"]').click();
  await page.locator('#pattern-grid button[data-voice="3"][data-tick="2"]').click();
  const before = await page.evaluate(() => ({ kit: window.tobrin.kit.text(), pattern: window.tobrin.patternText(), loop: Array.from(window.tobrin.pattern.render({ loopable: true })) }));
  await page.reload();
  await page.waitForSelector('html[data-ready="true"]');
  assert.equal(await page.evaluate(() => window.tobrin.settings()), 'F1=100', 'slot B, the active one');
  assert.equal(await page.inputValue('#sound-name'), 'my-boom');
  assert.equal(await page.inputValue('#volume'), '180');
  assert.equal(await page.evaluate(() => window.tobrin.kit.text()), before.kit);
  assert.equal(await page.evaluate(() => window.tobrin.patternText()), before.pattern);
  await page.click('#slot-a');
  assert.equal(await page.evaluate(() => window.tobrin.settings()), 'F1=300', 'slot A');
  // The loop's WAV is the --loopable file of the saved pattern and kit.
  const folder = join(work, 'reloaded');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'my-kit.kit'), before.kit);
  writeFileSync(join(folder, 'new.pattern'), before.pattern);
  const [wav] = await Promise.all([page.waitForEvent('download'), page.click('#export-loop')]);
  assert.equal(wav.suggestedFilename(), 'new.wav');
  await wav.saveAs(join(folder, 'exported.wav'));
  const tool = cliRender('reloaded-loop', [join(folder, 'new.pattern'), '--loopable'], folder);
  assertSameSamples(wavSamples(readFileSync(join(folder, 'exported.wav'))), tool.samples, 'the exported loop WAV');
  assertSameSamples(before.loop, tool.samples, 'the loop before the reload');
  const [preset] = await Promise.all([page.waitForEvent('download'), page.click('#save-preset')]);
  assert.equal(preset.suggestedFilename(), 'my-boom.preset', 'the sound\'s name is the file\'s');
  assert.deepEqual(errors, []);
  await page.close();
});
