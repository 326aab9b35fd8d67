// The picture in Debian's chromium: zoom and moving on the shared time
// view of the waveform and the spectrogram (buttons, keys, the wheel,
// dragging), the waveform drawn from every sample, and the oscillators'
// pitch and fade curves compared with the native engine's own values.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openPage, pageSamples, root, screenshots, useStudio, work } from './harness.mjs';

useStudio();

const noteCurves = process.env.TOBRIN_NOTE_CURVES ?? join(root, 'build/release/tests/studio/tobrin_note_curves');
const picture = (page) => page.evaluate(() => window.tobrin.picture());

// Every column spans the lowest to the highest of the samples it covers,
// the columns cover the view without a gap; deep in, the samples themselves.
function assertColumnsExact(columns, samples, view, what) {
  const { from, low, high } = columns;
  assert.equal(from[0], view.start, `${what}: the first column starts the view`);
  if (columns.samples) {
    assert.deepEqual(from, Array.from({ length: view.span }, (_, k) => view.start + k), `${what}: one point per sample`);
    assert.deepEqual(low, Array.from(samples.slice(view.start, view.start + view.span), Math.fround), `${what}: the samples`);
    return;
  }
  for (let x = 0; x < from.length; ++x) {
    const end = x + 1 < from.length ? from[x + 1] : view.start + view.span;
    assert.ok(end > from[x], `${what}: column ${x} holds a sample`);
    let lo = Infinity, hi = -Infinity;
    for (let i = from[x]; i < end; ++i) {
      lo = Math.min(lo, samples[i]);
      hi = Math.max(hi, samples[i]);
    }
    if (lo !== low[x] || hi !== high[x]) assert.fail(`${what}: column ${x} (samples ${from[x]}..${end - 1}) draws ${low[x]}..${high[x]}, not ${lo}..${hi}`);
  }
}

// The window the spectrogram uses for a span: the largest of 64..1024 with 16 frames in the span.
const windowFor = (span) => {
  let size = 1024;
  while (size > 64 && size * 16 > span) size /= 2;
  return size;
};

test('zoom and move: buttons, keys on the focused picture, the wheel only when chosen, dragging; both pictures share the view, the axes follow it, the waveform holds every sample', async () => {
  const { page, errors } = await openPage('#AmpLen1:1=90');
  const samples = await pageSamples(page);
  const length = samples.length;
  const check = async (what, expected) => {
    const p = await picture(page);
    if (expected) assert.deepEqual({ start: p.view.start, span: p.view.span }, expected, what);
    assertColumnsExact(p.columns, samples, p.view, what);
    assert.equal(p.fftSize, windowFor(p.view.span), `${what}: the spectrogram's window fits the span`);
    const msOf = (s) => (s * 1000) / 44100;
    const times = p.axes.time.map((t) => (t.endsWith(' s') ? 1000 * parseFloat(t) : parseFloat(t)));
    assert.ok(times.length >= 2, `${what}: time labels`);
    for (const t of times) assert.ok(t >= msOf(p.view.start) - 1e-6 && t <= msOf(p.view.start + p.view.span) + 1e-6, `${what}: label ${t} ms inside the view`);
    return p.view;
  };
  let view = await check('the whole sound', { start: 0, span: length });
  assert.equal(view.fitted, true);

  const half = Math.round(length / 2);
  await page.click('.zoom-in');
  view = await check('one step in', { start: Math.round(length / 2 - half / 2), span: half });
  // Keys on the focused picture.
  await page.focus('#view');
  const steps = [
    ['+', (v) => ({ start: Math.round(v.start + v.span / 2 - Math.round(v.span / 2) / 2), span: Math.round(v.span / 2) })],
    ['ArrowRight', (v) => ({ start: v.start + Math.round(v.span / 8), span: v.span })],
    ['Shift+ArrowLeft', (v) => ({ start: Math.max(0, v.start - v.span), span: v.span })],
    ['Home', (v) => ({ start: 0, span: v.span })],
    ['End', (v) => ({ start: length - v.span, span: v.span })],
    ['-', (v) => ({ start: Math.min(length - 2 * v.span, Math.round(v.start + v.span / 2 - v.span)), span: 2 * v.span })],
  ];
  for (const [key, next] of steps) {
    const expected = next(view);
    await page.keyboard.press(key);
    view = await check(`key ${key}`, expected);
  }
  await page.keyboard.press('0');
  assert.equal((await check('key 0')).fitted, true);

  // The wheel over the unfocused picture scrolls the page; with Ctrl it zooms about the pointer.
  await page.locator('#command').focus();
  const box = await page.locator('#view').boundingBox();
  await page.mouse.move(box.x + box.width / 4, box.y + box.height / 2);
  await page.mouse.wheel(0, 100);
  await page.waitForTimeout(150);
  assert.equal((await picture(page)).view.fitted, true, 'a plain wheel over the unfocused picture leaves it alone');
  assert.ok(await page.evaluate(() => window.scrollY) > 0, 'and scrolls the page');
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.mouse.move(box.x + box.width / 4, box.y + box.height / 2);
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, -100);
  await page.keyboard.up('Control');
  await page.waitForTimeout(100);
  view = await check('Ctrl and the wheel');
  assert.equal(view.span, half, 'one step in');
  const anchor = Math.round(length / 4);  // the sample under the pointer stays there
  assert.ok(Math.abs(view.start + view.span / 4 - anchor) <= 2, `zoomed about the pointer: ${view.start}`);
  assert.equal(await page.evaluate(() => window.scrollY), 0, 'Ctrl and the wheel do not scroll');
  // Dragging to the left moves the view on in time, by the pixels dragged.
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 - 100, box.y + box.height / 2, { steps: 5 });
  await page.waitForTimeout(100);
  await page.mouse.up();
  const dragged = await check('dragged');
  const moved = dragged.start - view.start;
  const perPixel = view.span / box.width;
  assert.ok(Math.abs(moved - 100 * perPixel) <= perPixel + 1, `dragged 100 px: ${moved} samples, ${perPixel} a pixel`);
  // Focused now (by the drag), the plain wheel zooms.
  await page.mouse.wheel(0, -100);
  await page.waitForTimeout(100);
  assert.equal((await check('the wheel on the focused picture')).span, Math.round(half / 2));
  // All the way in: the samples themselves, and the smallest window.
  for (let i = 0; i < 14; ++i) await page.click('.zoom-in');
  const deep = await check('all the way in');
  assert.equal(deep.span, 16);
  assert.equal((await picture(page)).columns.samples, true);
  // A zoomed view keeps its place while the sound changes (its length too).
  await page.evaluate(() => window.tobrin.set('Amp1:1', 200));
  assert.equal((await pageSamples(page)).length, length);
  const kept = (await picture(page)).view;
  assert.deepEqual([kept.start, kept.span], [deep.start, deep.span], 'the view stays where it was');
  await page.click('.zoom-fit');
  assert.equal((await picture(page)).view.fitted, true);
  assert.deepEqual(errors, []);
  await page.close();
});

// What the native engine holds at every sample of the page's current note.
function nativeCurves(page, count) {
  return page.evaluate(() => window.tobrin.parameters().map((p) => (p.index ? window.tobrin.get(p.label) : 0))).then((values) => {
    const out = join(work, 'curves.f32');
    execFileSync(noteCurves, ['128', String(count), out, ...values.map(String)]);
    return new Float32Array(readFileSync(out).buffer.slice(0));
  });
}

test('the pitch and fade curves drawn are the engine\'s own values, as the native engine holds them at those samples; toggled per oscillator, the fade in dB or 0..1', async () => {
  const { page, errors } = await openPage();
  const sounds = [
    ['a sweep on two oscillators', (p) => p.evaluate(() => { for (const [k, v] of [['F1', 180], ['F1Sweep', 900], ['Amp1:2', 120], ['F2', 2000], ['F2Sweep', 3000], ['AmpLen1:2', 30]]) window.tobrin.set(k, v); })],
    ['frequency modulation, oscillator 3 ending with oscillator 2', (p) => p.selectOption('#preset-list', 'fm-metallic')],
  ];
  for (const [what, make] of sounds) {
    await make(page);
    const samples = await pageSamples(page);
    const native = await nativeCurves(page, samples.length);
    for (const [zoom, steps] of [['whole', 0], ['zoomed', 3], ['deep', 14]]) {
      await page.click('.zoom-fit');
      for (let i = 0; i < steps; ++i) await page.click('.zoom-in');
      for (const k of [0, 1, 2]) for (const which of ['pitch', 'fade']) await page.check(`[data-curve="${k}:${which}"]`);
      const { curves, columns } = await picture(page);
      assert.ok(curves, `${what}, ${zoom}: curves drawn`);
      let sounding = 0;
      for (const [k, osc] of curves.oscillators.entries()) {
        assert.deepEqual(osc.at, columns.from, `${what}, ${zoom}: a point per column`);
        for (let x = 0; x < osc.at.length; ++x) {
          const at = osc.at[x];
          const [hz, gain] = [native[6 * at + k], native[6 * at + 3 + k]];
          if (!Object.is(Math.fround(osc.frequency[x]), hz) || !Object.is(Math.fround(osc.gain[x]), gain))
            assert.fail(`${what}, ${zoom}: oscillator ${k + 1} at sample ${at}: ${osc.frequency[x]} Hz, gain ${osc.gain[x]}; the engine: ${hz} Hz, gain ${gain}`);
          if (gain > 0) ++sounding;
        }
      }
      assert.ok(sounding > 0, `${what}, ${zoom}: some oscillator sounds in the view`);
    }
  }
  // Per oscillator and per curve; the fade's scale.
  await page.uncheck('[data-curve="1:pitch"]');
  await page.check('#fade-db');
  const { curves } = await picture(page);
  assert.deepEqual(curves.oscillators.map((o) => [o.pitch, o.fade]), [[true, true], [false, true], [true, true]]);
  assert.equal(curves.fadeInDb, true);
  for (const k of [0, 1, 2]) for (const which of ['pitch', 'fade']) await page.uncheck(`[data-curve="${k}:${which}"]`);
  assert.equal((await picture(page)).curves, null, 'no curve chosen, none drawn');

  // Screenshots with a zoomed view and the curves shown.
  await page.evaluate(() => { for (const [k, v] of [['F1', 120], ['F1Sweep', 900], ['Amp1:1', 254], ['Amp1:2', 80], ['F2', 520], ['AmpLen1:2', 30], ['F3mode', 0], ['Amp1:3', 0]]) window.tobrin.set(k, v); });
  for (const c of ['0:pitch', '0:fade', '1:pitch', '1:fade']) await page.check(`[data-curve="${c}"]`);
  await page.click('.zoom-fit');
  await page.click('.zoom-in');
  await page.focus('#view');
  await page.keyboard.press('Home');
  mkdirSync(screenshots, { recursive: true });
  for (const [name, viewport] of [['1280x800', { width: 1280, height: 800 }], ['390x844', { width: 390, height: 844 }]]) {
    await page.setViewportSize(viewport);
    await page.waitForTimeout(100);
    await page.locator('.listen').screenshot({ path: join(screenshots, `picture-zoom-curves-${name}.png`) });
  }
  assert.deepEqual(errors, []);
  await page.close();
});
