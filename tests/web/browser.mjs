// tests/web/browser.mjs — what the page's tests and benchmarks share: headless Chromium started
// on a profile of its own, the page served from this machine, the headless runner's dumps, and
// the canvas read as game pixels: held against a dump, or read as text in the game's font.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

export const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// A missing tool skips the test on a developer's machine (77) and fails it on CI.
export function missing(what) {
  console.log(`web test skipped: ${what}`);
  process.exit(process.env.CI === 'true' ? 1 : 77);
}

// What a test found wrong: thrown, so that the browser and the server still go.
export class Failure extends Error {}
export function fail(why) {
  throw new Failure(why);
}

// Chromium as the player has it: TESSARIN_CHROMIUM, else the first on PATH.
export function findChromium() {
  if (process.env.TESSARIN_CHROMIUM) return process.env.TESSARIN_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':').filter(Boolean)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'chrome']) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {}
    }
  }
  return null;
}

export async function playwright() {
  try {
    return (await import('playwright-core')).chromium;
  } catch {
    return missing('no playwright-core here (npm ci --prefix tests/web)');
  }
}

// A folder for one run, where the browser's profile and every HOME the run hands out live.
export function workFolder(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `tessarin_${name}.`));
  for (const sub of ['home', 'data', 'config', 'cache']) fs.mkdirSync(path.join(dir, sub));
  return dir;
}

export function isolatedEnv(work) {
  return {...process.env, HOME: path.join(work, 'home'), XDG_DATA_HOME: path.join(work, 'data'),
          XDG_CONFIG_HOME: path.join(work, 'config'), XDG_STATE_HOME: path.join(work, 'state'),
          XDG_CACHE_HOME: path.join(work, 'cache')};
}

// The flags a closed network needs, and a new empty profile; Playwright adds --no-sandbox
// itself, which Chromium needs when it runs as root.
export const chromiumFlags = ['--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// `device` is the context's screen: its viewport, and for a phone its pixel ratio, touch and
// mobile layout. `profile` names the profile's folder in `work`: another is another browser.
export async function startBrowser(work, device = {viewport: {width: 1024, height: 880}}, profile = 'profile') {
  const chromium = await playwright();
  const executablePath = findChromium();
  if (!executablePath) missing('no chromium on PATH (or in TESSARIN_CHROMIUM)');
  return chromium.launchPersistentContext(path.join(work, profile), {
    executablePath, headless: true, args: chromiumFlags, env: isolatedEnv(work), ...device,
  });
}

// The phone the page's touch tests play on: a 412x839 screen at 2.625 device pixels each, upright
// or on its side.
export const phone = (landscape) => ({
  viewport: landscape ? {width: 839, height: 412} : {width: 412, height: 839},
  deviceScaleFactor: 2.625, isMobile: true, hasTouch: true,
});

// Serves a folder on the loopback address, as a player's own server would, and as one set up
// for them sends the pre-compressed copies build-web writes (brotli, else gzip, where the
// browser takes it), as they are. `port` 0 takes any; a server stopped and started again on the
// port it had keeps the page's origin, its store and its service worker. `sent` counts the
// requests for each name and how each was sent. Without `precompressed` it sends every file as
// it is, as Python's http.server does.
const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.data': 'application/octet-stream', '.png': 'image/png', '.json': 'application/json',
               '.webmanifest': 'application/manifest+json'};
export async function serve(dir, {port = 0, precompressed = true} = {}) {
  const sent = [];
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://localhost').pathname.replace(/\/$/, '/index.html');
    const file = path.join(dir, path.normalize(name));
    const accepts = String(request.headers['accept-encoding'] || '');
    const encoding = precompressed && [['br', '.br'], ['gzip', '.gz']].find(([e, ext]) =>
      accepts.includes(e) && fs.existsSync(file + ext));
    fs.readFile(encoding ? file + encoding[1] : file, (error, bytes) => {
      if (error || !file.startsWith(dir)) {
        response.writeHead(404);
        return response.end();
      }
      sent.push({name, encoding: encoding ? encoding[0] : 'identity', bytes: bytes.length});
      response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                               'Cache-Control': 'no-store', 'Vary': 'Accept-Encoding',
                               ...(encoding ? {'Content-Encoding': encoding[0]} : {})});
      response.end(bytes);
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const bound = server.address().port;
  return {url: `http://127.0.0.1:${bound}/`, port: bound, sent,
          close: () => new Promise((resolve) => {
            server.close(resolve);
            server.closeAllConnections();
          })};
}

// ---- The headless runner ------------------------------------------------------------------

// Plays `script` headless in `dir` (which holds the data files) with the runner beside the
// `tessarin` program; its console lines, its stderr. A script that stops before the game has
// ended ends with exit code 3. With `speakerLog`, the speaker's changes go there, a line each:
// milliseconds, hertz (0: off).
export function runHeadless(tessarin, dir, name, script, seed, env,
                            {toTheEnd = true, speakerLog = ''} = {}) {
  fs.writeFileSync(path.join(dir, name), script);
  const log = speakerLog ? ['--speaker-log', speakerLog] : [];
  const runner = path.join(path.dirname(tessarin), 'tessarin-run');
  const r = spawnSync(runner, ['--script', name, '--seed', String(seed), ...log],
                      {cwd: dir, env, encoding: 'latin1', timeout: 120000});
  if (r.status !== (toTheEnd ? 0 : 3)) fail(`headless ${name}: exit ${r.status}: ${r.stderr}`);
  return {console: r.stdout, errors: r.stderr};
}

// A runner `dump`: the 64000 frame-buffer bytes and the DAC, as the game shows them (v*255/63).
export function readDump(file) {
  const bytes = fs.readFileSync(file);
  if (bytes.length !== 64000 + 768) fail(`${file} is no dump`);
  const rgb = Buffer.alloc(64000 * 3);
  for (let i = 0; i < 64000; ++i)
    for (let c = 0; c < 3; ++c) rgb[3 * i + c] = Math.floor((bytes[64000 + 3 * bytes[i] + c] & 63) * 255 / 63);
  const dac = (i) => [0, 1, 2].map((c) => Math.floor((bytes[64000 + 3 * i + c] & 63) * 255 / 63));
  return {rgb, dac, index: bytes.subarray(0, 64000)};
}

// ---- The canvas ---------------------------------------------------------------------------

// The canvas as it shows now: its size and RGBA bytes.
// Where the pointer rests, centred, in game pixels: left out where a screen is compared.
export const kPointer = [156, 100, 171, 115];

export async function grab(page) {
  const shot = await page.evaluate(() => {
    // The page's drawing context: the element's, or its OffscreenCanvas's; none while it loads.
    const context = typeof Module !== 'undefined' && Module.tessarin && Module.tessarin.context;
    if (!context) return {width: 0, height: 0, pixels: ''};
    const canvas = context.canvas;
    const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000)
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return {width: canvas.width, height: canvas.height, pixels: btoa(text)};
  });
  return {width: shot.width, height: shot.height, rgba: Buffer.from(shot.pixels, 'base64')};
}

const inBox = (x, y, b) => b[0] <= x && x <= b[2] && b[1] <= y && y <= b[3];

// The board: 4x4 cells of 50x40 from (60, 20).
export const cellX = (c) => 60 + 50 * (c % 4);
export const cellY = (c) => 20 + 40 * Math.floor(c / 4);
const inBoard = (x, y) => x >= 60 && x < 260 && y >= 20 && y < 180;

function samePixel(frame, x, y, dump, rx = x, ry = y) {
  const f = 4 * (y * 320 + x), d = 3 * (ry * 320 + rx);
  return frame.rgba[f] === dump.rgb[d] && frame.rgba[f + 1] === dump.rgb[d + 1] &&
         frame.rgba[f + 2] === dump.rgb[d + 2];
}

// Whether canvas cell c shows dump cell r, pixel for pixel, masked pixels and those the dump
// shows in colour `skip` left out.
function sameCell(frame, c, dump, r, masks, skip) {
  for (let y = 0; y < 40; ++y)
    for (let x = 0; x < 50; ++x) {
      const fx = cellX(c) + x, fy = cellY(c) + y, rx = cellX(r) + x, ry = cellY(r) + y;
      if (masks.some((b) => inBox(fx, fy, b)) || dump.index[ry * 320 + rx] === skip) continue;
      if (!samePixel(frame, fx, fy, dump, rx, ry)) return false;
    }
  return true;
}

// Which dump cell each canvas cell shows, when the canvas board is a permutation of the dump's
// (a cell a mask covers may match several: the others decide it); null when it is not.
export function boardCells(frame, dump, masks, skip = -1) {
  const candidates = [];
  for (let c = 0; c < 16; ++c) {
    candidates.push([]);
    for (let r = 0; r < 16; ++r) if (sameCell(frame, c, dump, r, masks, skip)) candidates[c].push(r);
  }
  const shows = new Array(16).fill(-1);
  for (let settled = true; settled;) {
    settled = false;
    for (let c = 0; c < 16; ++c) {
      const left = candidates[c].filter((r) => !shows.includes(r));
      if (shows[c] < 0 && left.length === 1) {
        shows[c] = left[0];
        settled = true;
      }
    }
  }
  return shows.includes(-1) ? null : shows;
}

// '' when the canvas shows the dump at every game pixel outside the masks (and outside the board
// when `board` is set: then the board must be a permutation of the dump's), leaving out the
// pixels the dump shows in colour `skip`; else the mismatch.
export function compare(frame, dump, {masks = [], board = false, skip = -1} = {}) {
  if (frame.width !== 320 || frame.height !== 200) return `canvas is ${frame.width}x${frame.height}`;
  let bad = 0, first = '';
  for (let y = 0; y < 200; ++y)
    for (let x = 0; x < 320; ++x) {
      if ((board && inBoard(x, y)) || masks.some((b) => inBox(x, y, b)) ||
          dump.index[y * 320 + x] === skip || samePixel(frame, x, y, dump))
        continue;
      if (!bad++) first = `(${x}, ${y})`;
    }
  if (bad) return `${bad} pixels differ, first ${first}`;
  if (board && !boardCells(frame, dump, masks, skip)) return 'the board is no permutation of the headless one';
  return '';
}

// ---- Text in the game's font ----------------------------------------------------------------

// font/font.txt: "glyph XX name", then eight rows of '#' and '.'.
export function loadFont() {
  const lines = fs.readFileSync(path.join(sourceDir, 'font/font.txt'), 'latin1').split('\n');
  const glyphs = new Map();
  for (let i = 0; i < lines.length; ++i) {
    const m = /^glyph ([0-9A-Fa-f]{2})\b/.exec(lines[i]);
    if (m) glyphs.set(parseInt(m[1], 16), lines.slice(i + 1, i + 9).map((row) => row.trim()));
  }
  return glyphs;
}

// The characters of the text colour at (x, y) on the 8-pixel grid; ' ' for an empty cell and
// '?' for one that is no glyph of the font.
export function readText(frame, font, colour, x0, y0, count) {
  let text = '';
  for (let i = 0; i < count; ++i) {
    const rows = [];
    for (let y = 0; y < 8; ++y) {
      let row = '';
      for (let x = 0; x < 8; ++x) {
        const f = 4 * ((y0 + y) * frame.width + x0 + 8 * i + x);
        const lit = [0, 1, 2].every((c) => frame.rgba[f + c] === colour[c]);
        row += lit ? '#' : '.';
      }
      rows.push(row);
    }
    const key = rows.join('');
    if (!key.includes('#')) {
      text += ' ';
      continue;
    }
    let found = 256;  // the lowest code that draws so: Latin before its Cyrillic look-alikes
    for (const [code, glyph] of font) if (code < found && glyph.join('') === key) found = code;
    text += found < 256 ? String.fromCharCode(found) : '?';
  }
  return text;
}

// '' when the canvas shows `text` at (x, y) as the game draws it over a picture: each glyph's
// pixels in the text colour and its shadow's (one down and right) in black, whatever the
// picture shows around them; else where it does not.
export function showsText(frame, font, colour, x0, y0, text) {
  const pixel = (x, y) => [0, 1, 2].map((c) => frame.rgba[4 * (y * frame.width + x) + c]);
  for (let i = 0; i < text.length; ++i) {
    const glyph = font.get(text.charCodeAt(i));  // none drawn for a space
    const ink = (x, y) => glyph !== undefined && x >= 0 && y >= 0 && glyph[y][x] === '#';
    for (let y = 0; y < 8; ++y)
      for (let x = 0; x < 8; ++x) {
        const p = pixel(x0 + 8 * i + x, y0 + y);
        if (ink(x, y) ? p.some((c, k) => c !== colour[k]) : ink(x - 1, y - 1) && p.some((c) => c !== 0))
          return `"${text}" differs at its character ${i} ("${text[i]}")`;
      }
  }
  return '';
}

// Polls `look` (async, '' when what is wanted shows, else why not) until it says '' or
// `seconds` pass; then fails with its last words.
export async function within(seconds, what, look) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const verdict = await look();
    if (verdict === '') return;
    if (Date.now() > deadline) fail(`${what}: ${verdict}`);
    await new Promise((resolve) => setTimeout(resolve, 15));
  }
}

// ---- The speaker ----------------------------------------------------------------------------

// Run in the page before its own code: every tone the page's oscillator is set to and every
// start of its level's fall to silence, stamped on the audio clock, in window.speakerChanges.
export function recordSpeaker() {
  window.speakerChanges = [];
  const mark = (create, what) => function (...args) {
    const node = create.apply(this, args);
    (what === 'tone' ? node.frequency : node.gain).speakerPart = what;
    return node;
  };
  BaseAudioContext.prototype.createOscillator = mark(BaseAudioContext.prototype.createOscillator, 'tone');
  BaseAudioContext.prototype.createGain = mark(BaseAudioContext.prototype.createGain, 'level');
  const set = AudioParam.prototype.setValueAtTime;
  AudioParam.prototype.setValueAtTime = function (value, time) {
    if (this.speakerPart === 'tone') window.speakerChanges.push([time, Math.round(value)]);
    if (this.speakerPart === 'level' && value > 0) window.speakerChanges.push([time, 0]);  // falls from here
    return set.call(this, value, time);
  };
}

// The tones the page has sounded, in order (0: silence).
export async function speakerTones(page) {
  const changes = await page.evaluate(() => window.speakerChanges);
  return changes.sort((a, b) => a[0] - b[0]).map(([, hertz]) => hertz);
}
