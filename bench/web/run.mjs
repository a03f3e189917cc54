// bench/web/run.mjs — the web page's budget, measured in headless Chromium on this machine:
//   node bench/web/run.mjs [PAGE] [--runs N] [--move-runs N]   (PAGE: build-web, as
//                                                  tools/build-web makes it)
// - size: every file of the page, raw and as build-web compressed it (gzip -9, brotli -q 11);
//   at most 1.5 MB gzip-compressed;
// - first frame: navigation start to the first canvas frame showing the title's pixels (the
//   first graphics frame that is not all black), a fresh browser each run; median at most 2 s;
//   and the same over a phone's link (1.6 Mbit/s down, 0.75 up, 150 ms), the files sent as
//   they are (Python's http.server) and pre-compressed (a server set up for build-web's copies);
// - idle: CPU time of all of Chromium's processes over 10 s at the title, less the same for a
//   blank page; at most 2 % of a core;
// - moves: CPU time of all of Chromium's processes over 30 s of a puzzle with a move every
//   100 ms (the arrows, Up and Down in turn), less the same keys on a blank page, over the
//   moves a second: at most 0.5 % of a core per move a second; the same with the game's sound
//   off (Options) beside it, so the speaker's part shows;
// - note lengths: the speaker's changes for five menu moves on the audio clock, against the
//   headless runner's speaker log of the same keys (with --tessarin EXE --data DIR, by default
//   build/tessarin and build/data when they are there).
// Exits 1 when a figure is over its budget. Needs playwright-core (npm ci --prefix tests/web).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {chromiumFlags, compare, findChromium, grab, isolatedEnv, kPointer, loadFont, playwright, readDump,
        readText, recordSpeaker, runHeadless, serve, sourceDir, speakerTones, within,
        workFolder} from '../../tests/web/browser.mjs';

let page = path.join(sourceDir, 'build-web'), runs = 5, moveRuns = 3;
let tessarin = path.join(sourceDir, 'build/tessarin'), data = path.join(sourceDir, 'build/data');
for (let i = 2; i < process.argv.length; ++i) {
  if (process.argv[i] === '--runs') runs = Number(process.argv[++i]);
  else if (process.argv[i] === '--move-runs') moveRuns = Number(process.argv[++i]);
  else if (process.argv[i] === '--tessarin') tessarin = path.resolve(process.argv[++i]);
  else if (process.argv[i] === '--data') data = path.resolve(process.argv[++i]);
  else page = path.resolve(process.argv[i]);
}
if (!fs.existsSync(path.join(page, 'index.html'))) {
  console.log(`no page in ${page}: run tools/build-web first`);
  process.exit(2);
}
const kMB = 1000 * 1000;
const budgets = {gzip: 1.5 * kMB, firstFrameMs: 2000, idlePercent: 2, movePercent: 0.5};
const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
let over = false;
const verdict = (value, budget) => {
  over ||= value > budget;
  return value > budget ? 'OVER BUDGET' : 'within budget';
};

// ---- Size ---------------------------------------------------------------------------------

// What a browser takes: every file but the compressed copies, each as build-web compressed it
// (or as gzip -9 would, for a file it left as it was).
let raw = 0, packed = 0, packedBr = 0;
console.log(`page: ${page}`);
for (const name of fs.readdirSync(page).filter((n) => !/\.(gz|br)$/.test(n)).sort()) {
  const bytes = fs.readFileSync(path.join(page, name));
  const copy = (ext) => fs.existsSync(path.join(page, name + ext)) ? fs.statSync(path.join(page, name + ext)).size : null;
  const gz = copy(".gz") ?? bytes.length, br = copy(".br") ?? gz;  // a picture goes as it is
  raw += bytes.length;
  packed += gz;
  packedBr += br;
  console.log(`  ${name.padEnd(22)} ${String(bytes.length).padStart(9)} bytes ${String(gz).padStart(9)} gzip ${String(br).padStart(9)} brotli`);
}
console.log(`  ${'all'.padEnd(22)} ${String(raw).padStart(9)} bytes ${String(packed).padStart(9)} gzip ${String(packedBr).padStart(9)} brotli` +
            `  (${(packed / kMB).toFixed(2)} MB gzip; budget 1.5 MB: ${verdict(packed, budgets.gzip)})`);

// ---- Browsers -----------------------------------------------------------------------------

const chromium = await playwright();
const executablePath = findChromium();
if (!executablePath) {
  console.log('no chromium on PATH (or in TESSARIN_CHROMIUM)');
  process.exit(2);
}
const server = await serve(page);
const plainServer = await serve(page, {precompressed: false});
const work = workFolder('web_bench');

// A browser of its own for each measure, so nothing is cached from the last (Playwright gives
// each launch a new empty profile).
const launch = () => chromium.launch({executablePath, headless: true, args: chromiumFlags,
                                      env: isolatedEnv(work)});

// The first frame that shows the title: the canvas's first graphics frame with a pixel that is
// not black, stamped by the page's own clock, whose zero is the navigation's start.
function stampFirstTitleFrame() {
  window.firstTitleFrameMs = null;
  window.titleFrames = [];  // when each graphics frame after it came
  for (const kind of [window.CanvasRenderingContext2D, window.OffscreenCanvasRenderingContext2D]) {
    if (!kind) continue;
    const put = kind.prototype.putImageData;
    kind.prototype.putImageData = function (image, ...rest) {
      const result = put.call(this, image, ...rest);
      if (window.firstTitleFrameMs !== null && image.width === 320) window.titleFrames.push(performance.now());
      if (window.firstTitleFrameMs === null && image.width === 320) {
        const d = image.data;
        for (let i = 0; i < d.length; i += 4)
          if (d[i] | d[i + 1] | d[i + 2]) {
            window.firstTitleFrameMs = performance.now();
            break;
          }
      }
      return result;
    };
  }
}

// A phone's link, as Chromium's network emulation makes it.
const kPhoneLink = {offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8};

async function firstFrame(address = server.url, link = null) {
  const browser = await launch();
  try {
    const tab = await browser.newPage();
    await tab.addInitScript(stampFirstTitleFrame);
    if (link) {
      const cdp = await tab.context().newCDPSession(tab);
      await cdp.send('Network.enable');
      await cdp.send('Network.emulateNetworkConditions', link);
    }
    await tab.goto(address, {timeout: 60000});
    await tab.waitForFunction(() => window.firstTitleFrameMs !== null, null, {timeout: 60000});
    // The fade goes on a step a retrace: done once no frame has come for half a second.
    await tab.waitForFunction(() => performance.now() - (window.titleFrames.at(-1) ?? window.firstTitleFrameMs) > 500,
                              null, {timeout: 30000, polling: 100});
    return await tab.evaluate(() => ({first: window.firstTitleFrameMs,
                                      fade: window.titleFrames.length + 1,
                                      fadeMs: (window.titleFrames.at(-1) ?? window.firstTitleFrameMs) - window.firstTitleFrameMs}));
  } finally {
    await browser.close();
  }
}

// CPU seconds used so far by the browser and every process under it.
function cpuSeconds(root) {
  const hz = 100;  // USER_HZ on Linux
  const stats = [];
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const text = fs.readFileSync(`/proc/${pid}/stat`, 'latin1');
      const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
      stats.push({pid: Number(pid), ppid: Number(f[1]), cpu: (Number(f[11]) + Number(f[12])) / hz});
    } catch {}
  }
  const inTree = new Set([root]);
  for (let grown = true; grown;) {
    grown = false;
    for (const s of stats)
      if (!inTree.has(s.pid) && inTree.has(s.ppid)) {
        inTree.add(s.pid);
        grown = true;
      }
  }
  return stats.filter((s) => inTree.has(s.pid)).reduce((sum, s) => sum + s.cpu, 0);
}

// CPU while `during(tab)` runs, once `address` has settled: % of a core, and how long it ran.
async function cpuWhile(address, settle, during) {
  const launched = await chromium.launchServer({executablePath, headless: true, args: chromiumFlags,
                                                env: isolatedEnv(work)});
  const browser = await chromium.connect(launched.wsEndpoint());
  try {
    const tab = await browser.newPage();
    await tab.addInitScript(stampFirstTitleFrame);
    await tab.goto(address);
    await settle(tab);
    const pid = launched.process().pid;
    const before = cpuSeconds(pid), start = Date.now();
    const result = await during(tab);
    const used = cpuSeconds(pid) - before, seconds = (Date.now() - start) / 1000;
    return {percent: 100 * used / seconds, seconds, result};
  } finally {
    await browser.close();
    await launched.close();
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// CPU over 10 s, once `address` has settled: for the page, the title shown and its fade done.
async function idleCpu(address, settle) {
  return (await cpuWhile(address, settle, () => sleep(10000))).percent;
}

// ---- Moves ----------------------------------------------------------------------------------

const kMoveKeys = 300, kMoveGapMs = 100;

// The runner's screens on the way to a puzzle, with the sound on or off (Options' first line).
function movesReference(soundOff) {
  const head = path.join(work, soundOff ? 'moves-quiet' : 'moves');
  fs.mkdirSync(head, {recursive: true});
  for (const f of fs.readdirSync(data)) fs.copyFileSync(path.join(data, f), path.join(head, f));
  const keys = ['Enter', ...(soundOff ? ['Down', 'Down', 'Enter', 'Enter', 'Esc', 'Up', 'Up'] : []), 'Enter'];
  const script = 'idle\ndump s0.bin\n' + keys.map((k, i) => `key ${k}\nidle\ndump s${i + 1}.bin\n`).join('');
  runHeadless(tessarin, head, 'moves.script', script, 4660, isolatedEnv(work), {toTheEnd: false});
  return {keys, screens: keys.map((k, i) => readDump(path.join(head, `s${i + 1}.bin`))),
          title: readDump(path.join(head, 's0.bin'))};
}

const domKey = {Enter: 'Enter', Esc: 'Escape', Up: 'ArrowUp', Down: 'ArrowDown'};

// Into the puzzle, each screen against the runner's before the next key.
async function toPuzzle(tab, ref) {
  await within(30, 'the title', async () => compare(await grab(tab), ref.title, {masks: [kPointer]}));
  for (let i = 0; i < ref.keys.length; ++i) {
    await tab.keyboard.press(domKey[ref.keys[i]]);
    // The deal is the page's own: its board is left out (in Reveal mode a tile at home shows
    // its piece of the picture, so two deals are no permutation of each other).
    const masks = i === ref.keys.length - 1 ? [kPointer, [60, 20, 259, 179]] : [kPointer];
    await within(30, `screen ${i + 1}`, async () => compare(await grab(tab), ref.screens[i], {masks}));
  }
  await sleep(1000);  // the fixed cells' flashing of levels 2 to 8 is not level 1's; the fade is done
}

// A key every 100 ms, Up and Down in turn, so the hole goes back and forth (a first Up at the
// top moves nothing); the moves the status line counts after them, read when `font` is given.
async function pressMoves(tab, font, colour) {
  const start = Date.now();
  for (let i = 0; i < kMoveKeys; ++i) {
    const wait = start + i * kMoveGapMs - Date.now();
    if (wait > 0) await sleep(wait);
    await tab.keyboard.press(i % 2 ? 'ArrowDown' : 'ArrowUp');
  }
  await sleep(start + kMoveKeys * kMoveGapMs - Date.now());
  if (!font) return 0;
  let moves = 0;
  await within(10, 'the count', async () => {
    moves = Number(readText(await grab(tab), font, colour, 224, 187, 3));
    return moves >= kMoveKeys - 1 ? '' : `the count shows ${moves}`;
  });
  return moves;
}

// The game's CPU a move a second above the blank page's for the same keys, medians of `moveRuns`
// runs of each in turn.
async function moveCost(soundOff) {
  const ref = movesReference(soundOff), font = loadFont(), colour = ref.screens.at(-1).dac(255);
  const game = [], blank = [], rates = [];
  for (let r = 0; r < moveRuns; ++r) {
    const played = await cpuWhile(`${server.url}?seed=4660`, (tab) => toPuzzle(tab, ref),
                                  (tab) => pressMoves(tab, font, colour));
    game.push(played.percent);
    rates.push(played.result / played.seconds);
    blank.push((await cpuWhile('about:blank', () => sleep(5000), (tab) => pressMoves(tab))).percent);
  }
  const rate = median(rates), above = median(game) - median(blank);
  return {game: median(game), blank: median(blank), rate, perMove: above / rate};
}

// The lengths, in ms, between the speaker's changes within each effect (effects lie more
// than 100 ms apart), from [ms, hertz] changes.
function noteLengths(changes) {
  const lengths = [];
  for (let i = 1; i < changes.length; ++i)
    if (changes[i][0] - changes[i - 1][0] < 100) lengths.push(changes[i][0] - changes[i - 1][0]);
  return lengths;
}

// Run in the page before its own code: the audio context, whose clock stamps the speaker's changes.
function keepAudioClock() {
  const create = BaseAudioContext.prototype.createOscillator;
  BaseAudioContext.prototype.createOscillator = function (...args) {
    window.audioClock = this;
    return create.apply(this, args);
  };
}

// The menu moves' effects played in the page against the runner's log of the same keys. Each
// key goes in once the page has sounded all the runner sounded up to there, and heard it to its
// end, and the canvas shows the runner's screen: an effect cut short, or two run together, would
// not compare.
async function noteTiming() {
  if (!fs.existsSync(tessarin) || !fs.existsSync(data)) return null;
  const head = path.join(work, 'head');
  fs.mkdirSync(head, {recursive: true});
  for (const f of fs.readdirSync(data)) fs.copyFileSync(path.join(data, f), path.join(head, f));
  const log = path.join(head, 'speaker.log');
  const keys = ['Enter', 'Down', 'Down', 'Down', 'Down', 'Down'];
  const readLog = () => fs.readFileSync(log, 'latin1').trim().split('\n').filter((l) => l)
    .map((l) => l.split(' ').map(Number));
  const script = (n) => 'idle\ndump step0.bin\n' +
    keys.slice(0, n).map((k, i) => `key ${k}\nidle\ndump step${i + 1}.bin\nwait 300\n`).join('');
  const sounded = [];  // changes the runner's speaker made by each step
  for (let n = 0; n <= keys.length; ++n) {
    runHeadless(tessarin, head, 'notes.script', script(n), 4660, isolatedEnv(work),
                {toTheEnd: false, speakerLog: log});
    sounded.push(readLog().length);
  }
  const want = noteLengths(readLog());
  const screens = keys.map((k, i) => readDump(path.join(head, `step${i}.bin`)));
  const browser = await launch();
  try {
    const tab = await browser.newPage();
    await tab.addInitScript(recordSpeaker);
    await tab.addInitScript(keepAudioClock);
    await tab.goto(server.url);
    const heard = (n) => tab.waitForFunction((count) => {
      const c = window.speakerChanges;
      if (c.length < count) return false;
      const last = c.length ? Math.max(...c.map(([t]) => t)) : 0;
      return !c.length || (window.audioClock && window.audioClock.currentTime > last + 0.15);
    }, n, {timeout: 20000, polling: 200});  // seldom: each look runs in the page, beside the game
    for (let i = 0; i < keys.length; ++i) {  // the canvas is read only once the effect is over:
      await heard(sounded[i]);                // reading it holds up the page, and the game in it
      await within(20, `screen ${i}`, async () => compare(await grab(tab), screens[i], {masks: [kPointer]}));
      await tab.keyboard.press(keys[i] === 'Down' ? 'ArrowDown' : keys[i]);
    }
    await heard(sounded[keys.length]);
    const changes = await tab.evaluate(() => window.speakerChanges.map(([t, hz]) => [t * 1000, hz]));
    const got = noteLengths(changes.sort((a, b) => a[0] - b[0]));
    return {want, got};
  } finally {
    await browser.close();
  }
}

try {
  const notes = await noteTiming();
  if (notes && notes.want.length === notes.got.length && notes.want.length > 0) {
    const off = notes.got.map((g, i) => Math.abs(g - notes.want[i]));
    console.log(`note lengths on the audio clock, ${off.length} in five menu moves' effects: off from the` +
                ` headless log's by ${median(off).toFixed(2)} ms median, ${Math.max(...off).toFixed(2)} ms at worst`);
  } else if (notes) {
    console.log(`note lengths: ${notes.got.length} in the page, ${notes.want.length} headless (not the same effects)`);
  }
  const shown = [];
  for (let i = 0; i < runs; ++i) shown.push(await firstFrame());
  const frames = shown.map((r) => r.first);
  const m = median(frames);
  const atRetraces = (r) => ((r.fade - 1) * 1000 / 70.086).toFixed(0);  // a step a retrace
  console.log(`title fade-in: ${shown.map((r) => `${r.fade} frames in ${r.fadeMs.toFixed(0)} ms` +
                                          ` (${atRetraces(r)} at 70.086 Hz)`).join(', ')}`);
  console.log(`first title frame: ${frames.map((t) => t.toFixed(0)).join(', ')} ms; median ${m.toFixed(0)} ms` +
              ` (budget 2 s: ${verdict(m, budgets.firstFrameMs)})`);

  // The title's fade-in lasts 64 retraces (0.9 s): 3 s after its first frame it is long idle.
  const atTitle = async (tab) => {
    await tab.waitForFunction(() => window.firstTitleFrameMs !== null, null, {timeout: 30000});
    await tab.waitForFunction(() => performance.now() > window.firstTitleFrameMs + 3000, null,
                              {timeout: 30000, polling: 500});
  };
  let settledMs = 0;
  const title = await idleCpu(server.url, async (tab) => {
    await atTitle(tab);
    settledMs = await tab.evaluate(() => performance.now());
  });
  // The blank page is measured as long after its start: a browser just started is still busy.
  const blank = await idleCpu('about:blank', (tab) =>
    tab.waitForFunction((ms) => performance.now() > ms, settledMs, {timeout: 30000, polling: 500}));
  const idle = title - blank;
  console.log(`idle at the title: ${title.toFixed(2)} % of a core, a blank page ${blank.toFixed(2)} %;` +
              ` the game's own ${idle.toFixed(2)} % (budget 2 %: ${verdict(idle, budgets.idlePercent)})`);

  // Over a phone's link: the files as they are, then build-web's compressed copies.
  for (const [what, address] of [['sent as they are', plainServer.url], ['pre-compressed', server.url]]) {
    const slow = [];
    for (let i = 0; i < Math.min(runs, 3); ++i) slow.push((await firstFrame(address, kPhoneLink)).first);
    console.log(`first title frame over 1.6 Mbit/s and 150 ms, ${what}: ${slow.map((t) => t.toFixed(0)).join(', ')} ms;` +
                ` median ${median(slow).toFixed(0)} ms`);
  }

  if (fs.existsSync(tessarin) && fs.existsSync(data)) {
    for (const soundOff of [false, true]) {
      const cost = await moveCost(soundOff);
      const line = `moves, sound ${soundOff ? 'off' : 'on'}: ${cost.rate.toFixed(2)} a second for 30 s, ` +
        `${cost.game.toFixed(2)} % of a core, the same keys on a blank page ${cost.blank.toFixed(2)} %: ` +
        `${cost.perMove.toFixed(3)} % a move a second`;
      console.log(soundOff ? line : `${line} (budget 0.5 %: ${verdict(cost.perMove, budgets.movePercent)})`);
    }
  }
} finally {
  server.close();
  plainServer.close();
  fs.rmSync(work, {recursive: true, force: true});
}
process.exitCode = over ? 1 : 0;
