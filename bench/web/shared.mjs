// bench/web/shared.mjs — how long the page takes to reach a shared moment: a game of ten
// minutes (a deal, then a key every 10 s), recorded by the runner, packed into a #demo= link as
// the page's Share packs it, and opened in headless Chromium, a fresh browser each run: from
// the navigation to the page's word that the game is the visitor's, median of RUNS (3); goal at
// most 10 s. The link's length beside it.
//   node bench/web/shared.mjs [PAGE] [--runs N] [--tessarin EXE] [--data DIR]
// Needs playwright-core (npm ci --prefix tests/web). Exits 1 over the goal.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {isolatedEnv, serve, sourceDir, startBrowser, workFolder} from '../../tests/web/browser.mjs';

let page = path.join(sourceDir, 'build-web'), runs = 3;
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

const work = workFolder('shared_bench');
const game = path.join(work, 'game');
fs.mkdirSync(game);
for (const f of fs.readdirSync(data)) fs.copyFileSync(path.join(data, f), path.join(game, f));
let script = 'key Enter\nidle\nkey Enter\nidle\n';
for (let i = 0; i < 60; ++i) script += `wait 10000\nkey ${i % 2 ? 'Up' : 'Down'}\nidle\n`;
fs.writeFileSync(path.join(game, 'ten.script'), script);
const runner = path.join(path.dirname(tessarin), 'tessarin-run');
const r = spawnSync(runner, ['--script', 'ten.script', '--seed', '77', '--record', 'ten.demo'],
                    {cwd: game, env: isolatedEnv(work), encoding: 'latin1'});
if (r.status !== 3) {
  console.log(`the runner could not record the game: ${r.stderr}`);
  process.exit(2);
}
const demo = fs.readFileSync(path.join(game, 'ten.demo'));
const packed = zlib.deflateRawSync(demo).toString('base64url');

const server = await serve(page);
const link = `${server.url}#demo=${packed}`;
const times = [];
for (let i = 0; i < runs; ++i) {
  const browser = await startBrowser(work, undefined, `profile${i}`);
  const tab = browser.pages()[0] || await browser.newPage();
  const start = Date.now();
  await tab.goto(link);
  await tab.waitForFunction(() => document.getElementById('console').textContent.includes('yours from here'),
                            null, {timeout: 120000, polling: 20});
  times.push((Date.now() - start) / 1000);
  await browser.close();
}
await server.close();
fs.rmSync(work, {recursive: true, force: true});
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(`the demo: ${demo.length} bytes, the link ${link.length} characters`);
console.log(`a shared moment ten minutes in: ${median.toFixed(2)} s (median of ${runs}: ${times.map((t) => t.toFixed(2)).join(', ')}), goal 10 s`);
process.exitCode = median <= 10 ? 0 : 1;
