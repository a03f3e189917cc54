// bench/web/run.mjs — the web page's budget, measured in headless Chromium on this machine:
//   node bench/web/run.mjs [PAGE] [--runs N]       (PAGE: build-web, as tools/build-web makes it)
// - size: every file of the page, raw and gzip-compressed (level 9); at most 1.5 MB compressed;
// - first frame: navigation start to the first canvas frame showing the title's pixels (the
//   first graphics frame that is not all black), a fresh browser each run; median at most 2 s;
// - idle: CPU time of all of Chromium's processes over 10 s at the title, less the same for a
//   blank page; at most 2 % of a core;
// - note lengths: the speaker's changes for five menu moves on the audio clock, against the
//   headless runner's speaker log of the same keys (with --tessarin EXE --data DIR, by default
//   build/tessarin and build/data when they are there).
// Exits 1 when a figure is over its budget. Needs playwright-core (npm ci --prefix tests/web).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {chromiumFlags, compare, findChromium, grab, isolatedEnv, kPointer, playwright, readDump,
        recordSpeaker, runHeadless, serve, sourceDir, speakerTones, within,
        workFolder} from '../../tests/web/browser.mjs';

let page = path.join(sourceDir, 'build-web'), runs = 5;
let tessarin = path.join(sourceDir, 'build/tessarin'), data = path.join(sourceDir, 'build/data');
for (let i = 2; i < process.argv.length; ++i) {
  if (process.argv[i] === '--runs') runs = Number(process.argv[++i]);
  else if (process.argv[i] === '--tessarin') tessarin = path.resolve(process.argv[++i]);
  else if (process.argv[i] === '--data') data = path.resolve(process.argv[++i]);
  else page = path.resolve(process.argv[i]);
}
if (!fs.existsSync(path.join(page, 'index.html'))) {
  console.log(`no page in ${page}: run tools/build-web first`);
  process.exit(2);
}
const kMB = 1000 * 1000;
const budgets = {gzip: 1.5 * kMB, firstFrameMs: 2000, idlePercent: 2};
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

let raw = 0, packed = 0;
console.log(`page: ${page}`);
for (const name of fs.readdirSync(page).sort()) {
  const bytes = fs.readFileSync(path.join(page, name));
  const gz = zlib.gzipSync(bytes, {level: 9}).length;
  raw += bytes.length;
  packed += gz;
  console.log(`  ${name.padEnd(12)} ${String(bytes.length).padStart(9)} bytes ${String(gz).padStart(9)} gzip`);
}
console.log(`  ${'all'.padEnd(12)} ${String(raw).padStart(9)} bytes ${String(packed).padStart(9)} gzip` +
            `  (${(packed / kMB).toFixed(2)} MB; budget 1.5 MB: ${verdict(packed, budgets.gzip)})`);

// ---- Browsers -----------------------------------------------------------------------------

const chromium = await playwright();
const executablePath = findChromium();
if (!executablePath) {
  console.log('no chromium on PATH (or in TESSARIN_CHROMIUM)');
  process.exit(2);
}
const server = await serve(page);
const work = workFolder('web_bench');

// A browser of its own for each measure, so nothing is cached from the last (Playwright gives
// each launch a new empty profile).
const launch = () => chromium.launch({executablePath, headless: true, args: chromiumFlags,
                                      env: isolatedEnv(work)});

// The first frame that shows the title: the canvas's first graphics frame with a pixel that is
// not black, stamped by the page's own clock, whose zero is the navigation's start.
function stampFirstTitleFrame() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  window.firstTitleFrameMs = null;
  window.titleFrames = [];  // when each graphics frame after it came
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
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

async function firstFrame() {
  const browser = await launch();
  try {
    const tab = await browser.newPage();
    await tab.addInitScript(stampFirstTitleFrame);
    await tab.goto(server.url);
    await tab.waitForFunction(() => window.firstTitleFrameMs !== null, null, {timeout: 30000});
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

// CPU over 10 s, once `address` has settled: for the page, the title shown and its fade done.
async function idleCpu(address, settle) {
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
    await new Promise((resolve) => setTimeout(resolve, 10000));
    const used = cpuSeconds(pid) - before, seconds = (Date.now() - start) / 1000;
    return 100 * used / seconds;
  } finally {
    await browser.close();
    await launched.close();
  }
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
} finally {
  server.close();
  fs.rmSync(work, {recursive: true, force: true});
}
process.exitCode = over ? 1 : 0;
