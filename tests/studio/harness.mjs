// What the studio's browser tests share: the page served by
// scripts/serve-studio, Debian's chromium driven by playwright-core, the
// native `tobrin render` to compare with, and bit-level comparisons.
//
// TOBRIN_STUDIO_DIR (the assembled page), TOBRIN_CLI (the native tool),
// TOBRIN_SERVE (scripts/serve-studio), TOBRIN_CHROMIUM and TOBRIN_FIREFOX
// override the defaults.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const studioDir = process.env.TOBRIN_STUDIO_DIR ?? join(root, 'build/studio');
export const cli = process.env.TOBRIN_CLI ?? join(root, 'build/release/cli/tobrin');
const serve = process.env.TOBRIN_SERVE ?? join(root, 'scripts/serve-studio');
export const firefoxPath = process.env.TOBRIN_FIREFOX ?? '/usr/bin/firefox-esr';
export const screenshots = join(studioDir, 'screenshots');
export const work = mkdtempSync(join(tmpdir(), 'tobrin-studio-test-'));
export const presetNames = readdirSync(join(root, 'presets')).filter((f) => f.endsWith('.preset')).map((f) => f.slice(0, -7)).sort();

let server, url, browser;

// Serves the page and starts chromium before the file's tests; stops both after.
export function useStudio() {
  before(async () => {
    server = spawn('python3', [serve, studioDir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    url = await new Promise((resolveUrl, reject) => {
      server.stdout.on('data', (chunk) => {
        const found = /http:\/\/127\.0\.0\.1:\d+\//.exec(String(chunk));
        if (found) resolveUrl(found[0]);
      });
      server.on('exit', (code) => reject(new Error(`serve-studio exited with ${code}`)));
    });
    browser = await chromium.launch({
      executablePath: process.env.TOBRIN_CHROMIUM ?? '/usr/bin/chromium',
      headless: true,
      args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
    });
  });
  after(async () => {
    await browser?.close();
    server?.kill();
    rmSync(work, { recursive: true, force: true });
  });
}

export const pageUrl = (path = '') => url + path;

// A loaded page and the console errors it reports; `init` runs in the page
// before its own scripts.
export async function openPage(path = '', viewport = { width: 1280, height: 800 }, inBrowser = browser, init = null) {
  const page = await inBrowser.newPage({ viewport, acceptDownloads: true });
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  if (init) await page.addInitScript(init);
  await page.goto(url + path);
  await page.waitForSelector('html[data-ready="true"]');
  return { page, errors };
}

// The samples of a 32-bit float WAV file on the machine's 16-bit scale.
export function wavSamples(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = view.getUint32(at + 4, true);
    if (String.fromCharCode(...bytes.subarray(at, at + 4)) === 'data') {
      const samples = new Float32Array(size / 4);
      for (let i = 0; i < samples.length; ++i) samples[i] = view.getFloat32(at + 8 + 4 * i, true) * 32768;
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  throw new Error('no data chunk');
}

export function cliRender(name, args, cwd = work) {
  const out = join(work, `${name}.wav`);
  execFileSync(cli, ['render', ...args, '-o', out], { stdio: 'pipe', cwd });
  return { file: readFileSync(out), samples: wavSamples(readFileSync(out)) };
}

// Bit-level equality, with the first difference in the message.
export function assertSameSamples(actual, expected, what) {
  const a = new Uint32Array(Float32Array.from(actual).buffer), e = new Uint32Array(Float32Array.from(expected).buffer);
  assert.equal(a.length, e.length, `${what}: sample count`);
  const first = a.findIndex((bits, i) => bits !== e[i]);
  assert.equal(first, -1, `${what}: first difference at sample ${first}`);
}

export const pageSamples = (page) => page.evaluate(() => Array.from(window.tobrin.samples()));
