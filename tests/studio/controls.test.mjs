// Controls that say what they do, in Debian's chromium: the plugin's labels,
// logarithmic frequency sliders, where each sweep goes and how long the
// note is.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openPage, root, useStudio } from './harness.mjs';

useStudio();

const bundle = process.env.TOBRIN_LV2_BUNDLE ?? join(root, 'build/release/lv2-bundles/tobrin.lv2');
const get = (page, name) => page.evaluate((n) => window.tobrin.get(n), name);
const set = (page, name, value) => page.evaluate(({ n, v }) => window.tobrin.set(n, v), { n: name, v: value });

test('every control carries the label the LV2 plugin gives its port', async () => {
  const ttl = readFileSync(join(bundle, 'tobrin.ttl'), 'utf8');
  const portNames = new Map([...ttl.matchAll(/lv2:symbol "osc(\d)_(\w+)" ;\s*lv2:name "([^"]+)"/g)].map((m) => [`${m[1]}:${m[2]}`, m[3]]));
  assert.equal(portNames.size, 24);
  const { page, errors } = await openPage();
  const parameters = await page.evaluate(() => window.tobrin.parameters());
  for (const p of parameters.filter((q) => q.index !== 0)) {
    const id = await page.locator(`[data-param="${p.label}"]`).getAttribute('id');
    const name = await page.locator(`label[for="${id}"] .name`).textContent();
    assert.equal(`Osc ${p.oscillator}: ${name}`, portNames.get(`${p.oscillator}:${p.name}`), p.label);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('frequency sliders are logarithmic; arrows step 1 Hz, shift-steps equal ratios', async () => {
  const { page, errors } = await openPage();
  const slider = page.locator('[data-param="F1"]');
  assert.equal(await slider.getAttribute('data-scale'), 'log');
  // position (of 0..2000) -> Hz: 1 × 16000^(position / 2000)
  for (const [position, hz] of [[0, 1], [500, 11], [1000, 126], [1500, 1423], [2000, 16000]]) {
    await slider.fill(String(position));
    assert.equal(await get(page, 'F1'), hz, `position ${position}`);
    assert.equal(await page.locator('[aria-label="F1 value"]').inputValue(), String(hz));
  }
  await set(page, 'F1', 356);
  assert.equal(await slider.inputValue(), String(Math.round((Math.log(356) / Math.log(16000)) * 2000)), 'the slider shows the value');
  await slider.focus();
  await page.keyboard.press('ArrowUp');
  assert.equal(await get(page, 'F1'), 357);
  await page.keyboard.press('Shift+ArrowUp');
  assert.equal(await get(page, 'F1'), Math.round(Math.pow(16000, (Math.round((Math.log(357) / Math.log(16000)) * 2000) + 62.5) / 2000)), 'a ratio of 16000^(1/32)');
  await set(page, 'F1', 2);
  await page.keyboard.press('Shift+ArrowDown');
  assert.equal(await get(page, 'F1'), 1, 'a shift-step moves at least 1 Hz');
  await page.keyboard.press('Shift+ArrowDown');
  assert.equal(await get(page, 'F1'), 1, 'and stops at the minimum');
  assert.deepEqual(errors, []);
  await page.close();
});

// The voice's own recurrence, each field rounded to float as it stores it:
// where the frequency goes and when it reaches 0 Hz or 99 % of its way. The
// page's figures are exact arithmetic's, which the float steps follow to
// within 2 %.
function simulateSweep(start, steepness, multiplier) {
  const f = Math.fround;
  let frequency = f(start), rate = f(-steepness / 131072);
  const factor = 1 + f(-multiplier * 3.8146972e-08);
  const track = [];
  for (let n = 0; n < 4_000_000 && frequency > 0; ++n) {
    track.push(frequency);
    frequency = f(frequency + rate);
    rate = f(factor * rate);
  }
  if (frequency <= 0) return { end: 0, samples: track.length };
  const end = track[track.length - 1];
  return { end, samples: track.findIndex((x) => start - x >= 0.99 * (start - end)) };
}

test('each oscillator shows where its sweep ends and how long it takes, as the voice sweeps', async () => {
  const { page, errors } = await openPage();
  const cases = [
    [1, 356, 27306, 17415],  // the default kick's: towards 42 Hz
    [1, 1000, 6554, 6554],   // towards 800 Hz
    [2, 100, 65535, 1],      // to 0 Hz in 200 samples, then holds
    [3, 5000, 20000, 2000],  // towards 3000 Hz over more than a second
  ];
  for (const [oscillator, start, steepness, multiplier] of cases) {
    await set(page, `F${oscillator}`, start);
    await set(page, `F${oscillator}Sweep`, steepness);
    await set(page, `F${oscillator}SweepMul`, multiplier);
    const text = await page.locator(`#sweep-${oscillator}`).textContent();
    const expected = simulateSweep(start, steepness, multiplier);
    const what = `${text} for ${start} Hz, ${steepness}, ${multiplier}`;
    const shown = /Sweep: (\d+) Hz (?:to|towards) ([\d.]+) Hz.* in about ([\d.]+) (ms|s)/.exec(text);
    assert.ok(shown, what);
    assert.equal(Number(shown[1]), start, what);
    assert.ok(Math.abs(Number(shown[2]) - expected.end) <= Math.max(0.5, expected.end * 0.002), `${what}: ends near ${expected.end}`);
    const ms = Number(shown[3]) * (shown[4] === 's' ? 1000 : 1);
    assert.ok(Math.abs(ms - (expected.samples / 44.1)) <= Math.max(0.15, ms * 0.02), `${what}: takes ${expected.samples / 44.1} ms`);
    assert.equal(text.includes('then holds'), expected.end === 0, what);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('the note\'s length is shown beside the controls and follows the sound', async () => {
  const { page, errors } = await openPage();
  const length = async () => Number(/\((\d+) samples\)/.exec(await page.locator('#note-length').textContent())[1]);
  assert.equal(await length(), await page.evaluate(() => window.tobrin.samples().length));
  await set(page, 'AmpLen1:1', 200);
  const longer = await page.evaluate(() => window.tobrin.samples().length);
  assert.equal(await length(), longer);
  assert.match(await page.locator('#note-length').textContent(), new RegExp(`Note length: ${(longer / 44100).toFixed(2)} s`));
  assert.deepEqual(errors, []);
  await page.close();
});
