// Tobrin Studio in a context that runs at another rate than the machine's,
// in Debian's chromium: the worklet converts the machine's samples with the
// tool's own rate converter, bit for bit, and where that converter cannot
// reach the rate the page falls back to straight lines and says so.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { assertSameSamples, openPage, root, useStudio, work } from './harness.mjs';

useStudio();

const resampleFrames = process.env.TOBRIN_RESAMPLE_FRAMES ?? join(root, 'build/release/tests/studio/tobrin_resample_frames');
const kitFrames = process.env.TOBRIN_KIT_FRAMES ?? join(root, 'build/release/tests/studio/tobrin_kit_frames');

// Makes every AudioContext of the page run at `rate` Hz, as a browser that
// refuses 44100 Hz does.
const atRate = (rate) => `(() => {
  const Granted = window.AudioContext;
  window.AudioContext = class extends Granted { constructor(options = {}) { super({ ...options, sampleRate: ${rate} }); } };
})()`;

// The tool's converter over `note` (machine samples) starting on machine
// sample `start`: frames [first, first + count) at `rate` Hz.
function nativeFrames(rate, note, start, first, count) {
  const input = join(work, 'note.f32'), output = join(work, 'frames.f32');
  writeFileSync(input, Buffer.from(Float32Array.from(note).buffer));
  execFileSync(resampleFrames, [String(rate), String(start), String(first), String(count), input, output]);
  const bytes = readFileSync(output);
  return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
}

// The level of every 10 Hz bin of `frames` (a whole number of the signal's
// periods, so no window is needed) relative to the strongest, in dB.
function spectrumDb(frames) {
  const n = frames.length, levels = new Float64Array(n / 2);
  for (let k = 0; k < n / 2; ++k) {
    let re = 0, im = 0;
    for (let i = 0; i < n; ++i) {
      const phase = (2 * Math.PI * ((k * i) % n)) / n;
      re += frames[i] * Math.cos(phase);
      im -= frames[i] * Math.sin(phase);
    }
    levels[k] = Math.hypot(re, im);
  }
  const strongest = Math.max(...levels);
  return Array.from(levels, (level) => 20 * Math.log10(level / strongest + 1e-300));
}

// The note with the audio's first sample, and one after a silence, which
// starts at any phase of the converter's period.
for (const [rate, silenceMs] of [[48000, 0], [48000, 250], [96000, 250]]) {
  test(`at ${rate} Hz the worklet plays a note ${silenceMs} ms into the audio as the tool's converter does, bit for bit`, async () => {
    const { page, errors } = await openPage('', undefined, undefined, atRate(rate));
    const volume = await page.$eval('#volume', (e) => Number(e.value));
    const note = await page.evaluate((v) => Array.from(window.tobrin.render('', v)), volume);
    const count = Math.ceil((note.length * rate) / 44100) + 512;
    if (silenceMs > 0) {
      await page.evaluate(() => window.tobrin.cursorCheck());  // starts the audio
      await page.waitForTimeout(silenceMs);
    }
    const tapped = await page.evaluate((n) => window.tobrin.tapOutput(n), count);
    assert.equal(await page.evaluate(() => window.tobrin.audioRate()), rate);
    assert.equal(await page.evaluate(() => window.tobrin.audioResampling()), 'converter');
    assert.match(await page.textContent('#audio-status'), new RegExp(`Audio at ${rate} Hz: .*as tobrin play does`));
    assert.ok(tapped.samples.some((s) => Math.abs(s) > 100), 'the note is heard');
    if (silenceMs > 0) assert.ok(tapped.sample > 0 && tapped.frame > 0, 'the note starts after the silence');
    assertSameSamples(tapped.samples, nativeFrames(rate, note, tapped.sample, tapped.frame, count), `the note at ${rate} Hz`);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('at 48000 Hz the kit\'s left and right are each converted as the tool\'s converter converts the native kit player\'s, bit for bit', async () => {
  const { page, errors } = await openPage('', undefined, undefined, atRate(48000));
  // Panned half left: the right side at half the left's level.
  const kit = 'tobrin-kit 1\npad kick C1 punchy-kick pan -0.5 level -1.5\n';
  assert.deepEqual(await page.evaluate((t) => window.tobrin.kit.load(t), kit), { ok: true });
  const length = (await page.evaluate(() => window.tobrin.kit.renderPad(0, 200).length)) + 1024;
  await page.evaluate(() => window.tobrin.cursorCheck());  // starts the audio
  await page.waitForTimeout(100);
  const count = Math.ceil((length * 48000) / 44100) + 512;
  const tapped = await page.evaluate((n) => window.tobrin.tapOutput(n, null, [0x90, 36, 100]), count);
  assert.equal(await page.evaluate(() => window.tobrin.audioResampling()), 'converter');
  const file = join(work, 'half-left.kit'), out = join(work, 'half-left.f32');
  writeFileSync(file, kit);
  execFileSync(kitFrames, [file, join(root, 'presets'), String(length), out, '0:36:100']);
  const bytes = readFileSync(out);
  const native = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
  const side = (from) => Array.from(native.subarray(from, from + length), (x) => x * 32768);
  assert.ok(tapped.samples.some((s) => Math.abs(s) > 100) && tapped.right.some((s) => Math.abs(s) > 50), 'both sides are heard');
  assertSameSamples(tapped.samples, nativeFrames(48000, side(0), tapped.sample, tapped.frame, count), 'left');
  assertSameSamples(tapped.right, nativeFrames(48000, side(length), tapped.sample, tapped.frame, count), 'right');
  assert.deepEqual(errors, []);
  await page.close();
});

test('at 48000 Hz a 15 kHz tone comes out with no false tone above -90 dB', async () => {
  const { page, errors } = await openPage('', undefined, undefined, atRate(48000));
  // 50 periods in 147 machine samples, which are 160 frames at 48000 Hz:
  // every tone the conversion makes lies on a 300 Hz bin.
  const tone = Array.from({ length: 147 * 300 }, (_, n) => 16384 * Math.sin((2 * Math.PI * 50 * (n % 147)) / 147));
  const settle = 1600;  // frames past the loop's start, where the filter still fills
  const tapped = await page.evaluate(({ n, loop }) => window.tobrin.tapOutput(n, loop), { n: settle + 4800, loop: tone });
  const levels = spectrumDb(tapped.samples.slice(settle));
  assert.ok(levels[1500] > -0.001, 'the tone is the strongest');
  const falseTones = levels.map((db, k) => ({ hz: k * 10, db })).filter(({ hz, db }) => hz !== 15000 && db > -90);
  assert.deepEqual(falseTones, []);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a rate the converter cannot reach plays by straight lines, and the page says so', async () => {
  const { page, errors } = await openPage('', undefined, undefined, atRate(47993));
  const tapped = await page.evaluate(() => window.tobrin.tapOutput(4096));
  assert.equal(await page.evaluate(() => window.tobrin.audioRate()), 47993);
  assert.equal(await page.evaluate(() => window.tobrin.audioResampling()), 'straight lines');
  assert.match(await page.textContent('#audio-status'), /Audio at 47993 Hz: .*cannot reach 47993 Hz.*straight lines/);
  assert.ok(tapped.samples.some((s) => Math.abs(s) > 100), 'the note is heard');
  assert.deepEqual(errors, []);
  await page.close();
});
