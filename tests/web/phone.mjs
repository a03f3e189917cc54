// tests/web/phone.mjs — the page on a phone, as Chromium emulates one (touch, a mobile layout, a
// 412x839 screen at 2.625 device pixels a pixel), served as a static server set up for it
// serves it: its pre-compressed copies. Every step waits, with a deadline, for what it expects.
//
//   node phone.mjs portrait|landscape --page DIR --tessarin EXE --data DIR --solve EXE
//       from the title to the table by touch alone: the menus by taps, Options (Game 2) left by
//       the bar's Esc, each screen up to the deal pixel for pixel against the runner's dumps of
//       the same taps; the cover raised and lowered from the bar; the deal solved by taps, by
//       swipes and by touches the browser takes back; the name typed through the text input the
//       bar's keyboard button raises (first on the bar while the game waits for it); the table;
//       after a reload, Options "Hiscore +", Start and the bar's Esc show the saved row.
//   node phone.mjs offline ...
//       the manifest parses and names icons that exist; the service worker keeps the page; the
//       page reloaded with its server stopped plays from the title to a deal; a new build served
//       after that replaces the old one at the next visit.
//   node phone.mjs scores ...
//       Load scores places a table, Save scores gives it back byte for byte, loading it again
//       changes nothing; in another browser the export merges into its own table as results
//       do, and shows in the game; a 2599-byte file is refused with a line.
//   node phone.mjs frame ...
//       in a frame of another page, a tap on the canvas gives it the keys; the page's words for
//       those who cannot see the canvas.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import {cellX, cellY, fail, kPointer, phone, serve, startBrowser, within} from './browser.mjs';
import {Game, commandLine, kDeadline, kMoves, kSeed, kTableTitle} from './game.mjs';

const args = await commandLine('phone.mjs portrait|landscape|offline|scores|frame');
const scenario = args.scenario;
const game = new Game(`web_phone_${scenario}`, args);
const dumpPath = (name) => game.dumpPath(name);

// ---- Taps, as the runner makes them and as a finger does ------------------------------------

// A menu line's middle, and where a tap on the title lands.
const line = (i) => [150, 53 + 16 * (i - 1)];
const kTitleTap = [160, 150];
// The taps and bar keys up to the deal, each with the dump of what it shows.
const kToDeal = [
  ['t_menu', kTitleTap], ['t_options', line(3)], ['t_options4', line(4)], ['t_menu3', 'Esc'],
  ['puzzle', line(1)],
];
const kToHiscore = [['t_menu', kTitleTap], ['t_options', line(3)], ['t_hiscore', line(3)], ['t_menu3h', 'Esc']];
const runnerInput = (what) => typeof what === 'string' ? `key ${what}\n` : `mouse ${what[0]} ${what[1]}\nclick left\n`;

let refBoard;

function runReference() {
  const probe = `idle\ndump ${dumpPath('title')}\n${game.steps(kToDeal, runnerInput)}board\n`;
  const probed = game.run('probe.script', probe, {toTheEnd: false});
  const m = /board:((?: \d+){16})/.exec(probed.errors);
  if (!m) fail(`the headless run shows no board: ${probed.errors}`);
  refBoard = m[1].trim().split(' ').map(Number);
  const solved = probe + `key F12\nwait 1000\ndump ${dumpPath('cover')}\nkey F12\nidle\ndump ${dumpPath('back')}\n` +
    game.solve(refBoard).map(([k]) => `key ${k}\n`).join('') + `idle\ndump ${dumpPath('solved')}\n`;
  game.run('solved.script', solved, {toTheEnd: false});
  game.run('hiscore.script', `idle\n${game.steps(kToHiscore, runnerInput)}`, {toTheEnd: false});
  game.loadDumps();
}

// The client point at the middle of game pixel (x, y).
async function pointOf(page, [x, y]) {
  const r = await page.locator('#screen').boundingBox();
  return [r.x + (x + 0.5) * r.width / 320, r.y + (y + 0.5) * r.height / 200];
}

async function tap(page, at) {
  const [x, y] = await pointOf(page, at);
  await page.touchscreen.tap(x, y);
}

// A finger put down at a game pixel that slides 40 game pixels away before it lifts; or, with
// `cancel`, one the browser takes back for a gesture of its own.
async function swipe(page, at, cancel = false) {
  const cdp = await page.context().newCDPSession(page);
  const [x, y] = await pointOf(page, at);
  const r = await page.locator('#screen').boundingBox();
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x, y}]});
  for (let step = 1; step <= 4 && !cancel; ++step)
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: [{x: x + step * r.width / 32, y}]});
  await cdp.send('Input.dispatchTouchEvent', {type: cancel ? 'touchCancel' : 'touchEnd', touchPoints: []});
  await cdp.detach();
}

async function tapBar(page, selector) {
  const r = await page.locator(selector).boundingBox();
  if (!r) fail(`the bar shows no ${selector}`);
  await page.touchscreen.tap(r.x + r.width / 2, r.y + r.height / 2);
}
const barKey = (code) => `#bar [data-code="${code}"]`;
const kBarKeys = {Esc: barKey('Escape'), Enter: barKey('Enter'), F12: barKey('F12')};

// The pointer stays where the last touch began, clamped into the area the screen gives it.
function pointerBox([x, y], area) {
  const cx = Math.min(area[2], Math.max(area[0], x)), cy = Math.min(area[3], Math.max(area[1], y));
  return [cx - 4, cy, cx + 11, cy + 15];
}
const kMenuArea = [99, 45, 200, 130], kBoardArea = [60, 20, 259, 179];

// Taps and bar keys, each screen against the runner's; where the pointer was left.
async function playSteps(page, steps, at) {
  for (const [name, what] of steps) {
    if (typeof what === 'string') await tapBar(page, kBarKeys[what]);
    else await tap(page, at = what);
    const area = name === 'puzzle' ? kBoardArea : kMenuArea;
    await game.expectDump(page, name, {masks: [kPointer, pointerBox(at, area)], board: name === 'puzzle'});
  }
  return at;
}

// ---- The scenarios ----------------------------------------------------------------------------

let browser = null, server = null;
const pageErrors = [];
function watch(page) {
  page.on('pageerror', (e) => pageErrors.push(e.message));
  page.on('console', (m) => { if (/preload/i.test(m.text())) pageErrors.push(m.text()); });
  return page;
}
const address = () => `${server.url}?seed=${kSeed}`;
const firstPage = async () => watch(browser.pages()[0] || await browser.newPage());

// The picture and the bar where the screen has room for them, the canvas crisp and the
// browser's own gestures off; its sizes, for the record.
async function checkLayout(page, landscape) {
  const layout = await page.evaluate(() => {
    const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
    const canvas = document.getElementById('screen');
    return {canvas: box('screen'), bar: box('bar'), viewport: [innerWidth, innerHeight],
            touchAction: getComputedStyle(canvas).touchAction, rendering: getComputedStyle(canvas).imageRendering};
  });
  const {canvas: c, bar: b, viewport: [w, h]} = layout;
  if (Math.abs(c.width / c.height - 4 / 3) > 0.01) fail(`the canvas is ${c.width}x${c.height}, not 4:3`);
  if (!landscape && (Math.abs(c.width - w) > 1 || b.top < c.bottom - 1 || b.bottom > h + 1))
    fail(`upright, the canvas ${JSON.stringify(c)} is not as wide as the screen with the bar ${JSON.stringify(b)} under it`);
  if (landscape && (Math.abs(c.height - h) > 1 || b.left < c.right - 1 || b.right > w + 1))
    fail(`on its side, the canvas ${JSON.stringify(c)} is not as tall as the screen with the bar ${JSON.stringify(b)} beside it`);
  if (layout.touchAction !== 'none') fail(`the canvas's touch-action is ${layout.touchAction}`);
  if (!/pixelated|crisp-edges/.test(layout.rendering)) fail(`the canvas is scaled ${layout.rendering}`);
  const fmt = (v) => v.toFixed(1);
  console.log(`ok: ${landscape ? 'landscape' : 'portrait'} ${w}x${h}: the canvas ${fmt(c.width)}x${fmt(c.height)} ` +
              `(${Math.round(c.width * 2.625)}x${Math.round(c.height * 2.625)} device pixels), a tile ` +
              `${fmt(c.width * 50 / 320)}x${fmt(c.height * 40 / 200)}, the status line ${fmt(c.height * 8 / 200)} tall; ` +
              `the bar ${landscape ? 'beside' : 'under'} it, ${fmt(b.width)}x${fmt(b.height)}`);
}

// What the server sent compressed, by the copies build-web wrote.
function checkPrecompressed() {
  const want = fs.existsSync(path.join(args.page, 'index.data.br')) ? 'br' : 'gzip';
  for (const name of ['/index.html', '/index.js', '/index.wasm', '/index.data']) {
    const got = server.sent.find((s) => s.name === name);
    if (!got || got.encoding !== want) fail(`${name} was sent ${got ? got.encoding : 'never'}, not ${want}`);
  }
  const bytes = server.sent.reduce((sum, s) => sum + s.bytes, 0);
  console.log(`ok: the page came ${want}-compressed as build-web wrote it, ${bytes} bytes in ${server.sent.length} requests`);
}

// Each move of the way home by touch: taps, swipes and, now and then, a touch the browser takes
// back (a release all the same); the number of moves.
async function solveByTouch(page, board) {
  const moves = game.solve(board);
  let hole = board.indexOf(16), at = null;
  for (let i = 0; i < moves.length; ++i) {
    const cell = moves[i][1] - 1;
    [board[hole], board[cell]] = [board[cell], board[hole]];
    hole = cell;
    at = [cellX(cell) + 25, cellY(cell) + 20];
    if (i % 2 === 0) await tap(page, at);
    else await swipe(page, at, i % 6 === 3);
    if (i === moves.length - 1) break;  // solved: the whole picture shows instead
    await within(kDeadline, `move ${i + 1}`, () =>
      game.showsBoard(page, refBoard, board, i + 1, [kPointer, pointerBox(at, kBoardArea)]));
  }
  await game.expectDump(page, 'solved', {masks: [kPointer, pointerBox(at, kBoardArea), kMoves]});
  await game.expectText(page, 'the final count', 224, 187, String(moves.length));
  return {moves: moves.length, at};
}

// A phone's keyboard: text as it types it, with no key under it; a deletion as its keyboard
// makes one, taking a character from the input; its Enter, a key of no place.
const phoneTypes = (page, text) => page.keyboard.insertText(text);
const phoneDeletes = (page) => page.evaluate(() => {
  const input = document.getElementById('typing');
  input.value = input.value.slice(0, -1);
  input.dispatchEvent(new InputEvent('input', {inputType: 'deleteContentBackward'}));
});
async function phoneEnter(page) {
  const cdp = await page.context().newCDPSession(page);
  for (const type of ['rawKeyDown', 'keyUp'])
    await cdp.send('Input.dispatchKeyEvent', {type, key: 'Enter', code: '', windowsVirtualKeyCode: 13});
  await cdp.detach();
}

// The bar's keyboard button comes first while the game waits on the keyboard alone.
async function keyboardFirst(page, wanted) {
  await within(kDeadline, wanted ? 'the keyboard first on the bar' : 'the keyboard back in its place', () =>
    page.evaluate(() => {
      const buttons = [...document.querySelectorAll('#bar .keys button')].filter((b) => b.offsetParent);
      const boxes = buttons.map((b) => [b.id, b.getBoundingClientRect()]);
      boxes.sort((a, b) => a[1].top - b[1].top || a[1].left - b[1].left);
      return boxes[0][0] === 'typing-key';
    }).then((first) => first === wanted ? '' : `the keyboard is ${first ? '' : 'not '}first`));
}

async function enterNameByPhone(page, name) {
  await game.expectText(page, 'the name entry', 80, 187, 'Your name:');
  await keyboardFirst(page, true);
  await tapBar(page, '#typing-key');
  if (!(await page.evaluate(() => document.activeElement.id === 'typing'))) fail('the keyboard button raised no text input');
  await phoneTypes(page, name + 'X');
  await game.expectText(page, 'the name typed', 168, 187, name + 'X');
  await phoneDeletes(page);
  await game.expectText(page, 'the name mended', 168, 187, name + ' ');
  await phoneEnter(page);
  await game.expectText(page, 'the table', 0, 16, kTableTitle);
  await keyboardFirst(page, false);
  await within(kDeadline, 'the keyboard lowered', () =>
    page.evaluate(() => document.activeElement.id !== 'typing' ? '' : 'the text input keeps the focus'));
}

async function touchScenario(landscape) {
  const page = await firstPage();
  await page.goto(address());
  await game.expectDump(page, 'title', {masks: [kPointer]});
  await checkLayout(page, landscape);
  checkPrecompressed();
  let at = await playSteps(page, kToDeal, kTitleTap);
  const dealt = await game.readBoard(page, refBoard, [kPointer, pointerBox(at, kBoardArea)]);
  if (!dealt) fail('the deal cannot be read');
  console.log(`ok: by taps, Options left by the bar's Esc, the deal as headless: ${dealt.join(' ')}`);
  await tapBar(page, kBarKeys.F12);
  await game.expectDump(page, 'cover', {masks: [kPointer, pointerBox(at, kBoardArea)], skip: 240});
  await tapBar(page, kBarKeys.F12);
  await game.expectDump(page, 'back', {masks: [kPointer, pointerBox(at, kBoardArea)], board: true});
  console.log('ok: the bar\'s F12 raised the cover and took it away');
  const solved = await solveByTouch(page, dealt);
  console.log(`ok: solved by taps and swipes in ${solved.moves} moves, each board and count as the canvas shows them`);
  await tap(page, solved.at);
  await enterNameByPhone(page, 'TAP');
  await game.expectRows(page, [['TAP', 1, solved.moves]]);
  console.log(`ok: the name typed on the phone's keyboard, the table shows TAP/1/${solved.moves}`);

  await page.reload();
  await game.expectDump(page, 'title', {masks: [kPointer]});
  at = await playSteps(page, kToHiscore, kTitleTap);
  await tap(page, line(1));
  await game.expectText(page, 'the puzzle', 80, 187, 'Level: 1   Moves: 0');
  await tapBar(page, kBarKeys.Esc);
  await game.expectText(page, 'the table', 0, 16, kTableTitle);
  await game.expectRows(page, [['TAP', 1, solved.moves]]);
  console.log('ok: reloaded, Hiscore + by taps, Start and the bar\'s Esc show the saved row');
}

// ---- Offline, installed, and a new build -------------------------------------------------------

// The PNG's width and height.
function pngSize(bytes) {
  if (bytes.length < 24 || bytes.toString('latin1', 1, 4) !== 'PNG') return null;
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

async function checkManifest(page) {
  const found = await page.evaluate(() => ({
    manifest: document.querySelector('link[rel=manifest]').href,
    icon: document.querySelector('link[rel=icon]').href,
  }));
  const manifest = JSON.parse(fs.readFileSync(path.join(args.page, new URL(found.manifest).pathname)));
  for (const key of ['name', 'short_name', 'start_url', 'background_color', 'theme_color'])
    if (!manifest[key]) fail(`the manifest has no ${key}`);
  if (!['standalone', 'fullscreen'].includes(manifest.display)) fail(`the manifest's display is ${manifest.display}`);
  const purposes = new Set();
  for (const icon of [...manifest.icons, {src: new URL(found.icon).pathname.slice(1), sizes: '32x32', type: 'image/png'}]) {
    const response = await page.request.get(new URL(icon.src, found.manifest).href);
    const size = response.ok() ? pngSize(await response.body()) : null;
    if (!size || `${size[0]}x${size[1]}` !== icon.sizes || response.headers()['content-type'] !== icon.type)
      fail(`the icon ${icon.src} is not the ${icon.sizes} ${icon.type} it is said to be`);
    purposes.add(icon.purpose || 'any');
  }
  if (!manifest.icons.some((i) => i.sizes === '192x192') || !manifest.icons.some((i) => i.sizes === '512x512') ||
      !purposes.has('maskable'))
    fail('the manifest lacks an icon of 192, of 512 or a maskable one');
  console.log(`ok: the manifest parses: ${manifest.name}, ${manifest.display}, ${manifest.icons.length} icons that exist`);
}

// The service worker has taken the page and keeps a whole copy of build `version`.
async function keptOffline(page, version) {
  await within(kDeadline, 'the page kept offline', () => page.evaluate(async (v) => {
    if (!navigator.serviceWorker.controller) return 'no service worker controls the page';
    const names = (await caches.keys()).filter((n) => n.startsWith('tessarin '));
    if (names.join() !== `tessarin ${v}`) return `the copies kept are ${names.join(', ') || 'none'}`;
    return (await (await caches.open(names[0])).match('.complete')) ? '' : 'the copy is not whole';
  }, version));
}

const buildOf = (page) => page.evaluate(() => document.querySelector('meta[name=tessarin-build]').content);

// The page as a newer build would give it: another version, its page changed; the copies of
// what changed are not compressed again (the server then sends the file as it is).
function newBuild(from) {
  const dir = path.join(game.work, 'next');
  fs.cpSync(from, dir, {recursive: true});
  const build = JSON.parse(fs.readFileSync(path.join(dir, 'version.json'), 'utf8'));
  const old = JSON.stringify(build), version = build.version + 'next';
  let html = fs.readFileSync(path.join(dir, 'index.html'), 'utf8').replaceAll(build.version, version);
  fs.writeFileSync(path.join(dir, 'index.html'), html);
  build.version = version;
  build.files.find((f) => f.name === 'index.html').sha256 =
    crypto.createHash('sha256').update(html).digest('hex');
  fs.writeFileSync(path.join(dir, 'version.json'), JSON.stringify(build));
  const sw = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
  const stamped = sw.replace(/const kBuild = \/\* the build \*\/ .*;/, `const kBuild = /* the build */ ${JSON.stringify(build)};`);
  if (stamped === sw) fail(`sw.js holds no build stamp like ${old.slice(0, 40)}`);
  fs.writeFileSync(path.join(dir, 'sw.js'), stamped);
  for (const f of ['index.html', 'version.json', 'sw.js'])
    for (const ext of ['.gz', '.br']) fs.rmSync(path.join(dir, f + ext), {force: true});
  return {dir, version};
}

async function offlineScenario() {
  const page = await firstPage();
  await page.goto(address());
  await game.expectDump(page, 'title', {masks: [kPointer]});
  await checkManifest(page);
  const version = await buildOf(page);
  await keptOffline(page, version);
  console.log(`ok: the service worker keeps build ${version} whole`);

  const port = server.port;
  await server.close();
  await page.reload();
  await game.expectDump(page, 'title', {masks: [kPointer]});
  const at = await playSteps(page, kToDeal.slice(0, 1), kTitleTap);
  await tap(page, line(1));
  await game.expectText(page, 'the puzzle', 80, 187, 'Level: 1   Moves: 0');
  console.log('ok: with its server stopped, the page reloaded plays from the title to a deal');

  const next = newBuild(args.page);
  server = await serve(next.dir, {port});
  await page.goto(address());
  await within(kDeadline, 'the new build', async () => {
    const shown = await buildOf(page).catch(() => '');
    return shown === next.version ? '' : `build ${shown} shows, not ${next.version}`;
  });
  await game.expectDump(page, 'title', {masks: [kPointer, pointerBox(at, kMenuArea)]});
  await keptOffline(page, next.version);
  console.log(`ok: the next visit shows the new build ${next.version}, and keeps it alone`);
}

// ---- The table in and out ----------------------------------------------------------------------

// A table of `rows` [name, level, moves], rank 1 first, as the game writes it.
function table(rows) {
  const bytes = Buffer.alloc(2600);
  rows.forEach(([name, level, moves], i) => {
    bytes[260 * i] = name.length;
    bytes.write(name, 260 * i + 1, 'latin1');
    bytes.writeInt16LE(level, 260 * i + 256);
    bytes.writeInt16LE(moves, 260 * i + 258);
  });
  return bytes;
}

async function loadScores(page, file) {
  const chooser = page.waitForEvent('filechooser');
  await tapBar(page, '#load-scores');
  await (await chooser).setFiles(file);
}

async function saveScores(page) {
  const download = page.waitForEvent('download');
  await tapBar(page, '#save-scores');
  const done = await download;
  if (done.suggestedFilename() !== 'hiscore.dat') fail(`the download is named ${done.suggestedFilename()}`);
  return fs.readFileSync(await done.path());
}

async function expectSaid(page, pattern) {
  await within(kDeadline, `the line ${pattern}`, async () => {
    const said = await page.locator('#console').textContent();
    return pattern.test(said) ? '' : `the page says: ${said}`;
  });
}

// A table loaded, then the page started again with it: the line that says so.
async function loadAndRestart(page, file, pattern) {
  const restarted = page.waitForEvent('load');
  await loadScores(page, file);
  await restarted;
  await expectSaid(page, pattern);
  await game.expectDump(page, 'title', {masks: [kPointer]});
}

async function scoresScenario() {
  const ten = Array.from({length: 10}, (_, i) => [`R${i + 1}`, 1 + (i % 8), 10 * (i + 1)]);
  const theirs = path.join(game.work, 'theirs.dat'), mine = path.join(game.work, 'mine.dat');
  const short = path.join(game.work, 'short.dat'), exported = path.join(game.work, 'exported.dat');
  fs.writeFileSync(theirs, table(ten));
  fs.writeFileSync(mine, table([['MINE', 3, 25]]));
  fs.writeFileSync(short, table(ten).subarray(0, 2599));

  const page = await firstPage();
  await page.goto(address());
  await game.expectDump(page, 'title', {masks: [kPointer]});
  await loadAndRestart(page, theirs, /theirs\.dat: 10 of its 10 entries placed in the table/);
  const saved = await saveScores(page);
  if (!saved.equals(table(ten))) fail('Save scores gives back another table than the one loaded');
  fs.writeFileSync(exported, saved);
  await loadAndRestart(page, exported, /exported\.dat: 0 of its 10 entries placed in the table, 10 already there/);
  if (!(await saveScores(page)).equals(saved)) fail('loading the table again changed it');
  console.log('ok: loaded, saved byte for byte, loaded again: nothing changed');

  await loadScores(page, short);
  await expectSaid(page, /short\.dat is no high-score table: it holds 2599 bytes, not 2600; nothing was loaded/);
  if (!(await saveScores(page)).equals(saved)) fail('a refused file changed the table');
  console.log('ok: a 2599-byte file is refused with a line, the table untouched');

  // Another browser with a result of its own: the export merges in as results do.
  const other = await startBrowser(game.work, phone(false), 'profile-other');
  try {
    const page2 = watch(other.pages()[0] || await other.newPage());
    await page2.goto(address());
    await game.expectDump(page2, 'title', {masks: [kPointer]});
    await loadAndRestart(page2, mine, /mine\.dat: 1 of its 1 entry placed in the table/);
    await loadAndRestart(page2, exported, /exported\.dat: 9 of its 10 entries placed in the table, 1 below the tenth/);
    const merged = [...ten.slice(0, 2), ['MINE', 3, 25], ...ten.slice(2, 9)];
    if (!(await saveScores(page2)).equals(table(merged))) fail('the export did not merge as results do');
    await playSteps(page2, kToHiscore, kTitleTap);
    await tap(page2, line(1));
    await game.expectText(page2, 'the puzzle', 80, 187, 'Level: 1   Moves: 0');
    await tapBar(page2, kBarKeys.Esc);
    await game.expectText(page2, 'the table', 0, 16, kTableTitle);
    await game.expectRows(page2, merged);
    console.log(`ok: in another browser the export merged in, and the game shows it: ${merged.map((r) => r.join('/')).join(', ')}`);
  } finally {
    await other.close();
  }
}

// ---- In a frame of another page ---------------------------------------------------------------

async function frameScenario() {
  const outer = path.join(game.work, 'outer');
  fs.mkdirSync(outer);
  fs.writeFileSync(path.join(outer, 'index.html'),
    `<!doctype html><title>A page about games</title><p>Play it here:</p>` +
    `<iframe src="${address()}" width="660" height="560"></iframe>`);
  const host = await serve(outer);
  try {
    const page = await firstPage();
    await page.goto(host.url);
    const frame = page.frames().find((f) => f.url().startsWith(server.url));
    if (!frame) fail('the frame holds no page');
    await game.expectDump(frame, 'title', {masks: [kPointer]});
    const words = await frame.evaluate(() => ({
      canvas: document.getElementById('screen').getAttribute('aria-label'),
      tabindex: document.getElementById('screen').tabIndex,
      description: document.querySelector('meta[name=description]').content,
      noscript: document.querySelector('noscript').textContent + document.querySelectorAll('noscript')[1].textContent,
      help: document.getElementById('about').textContent,
    }));
    if (!words.canvas || words.tabindex < 0 || !words.description || !/JavaScript/.test(words.noscript) ||
        !/Keys:.*Mouse:.*Touch:/s.test(words.help))
      fail(`the page says too little for those who cannot see its canvas: ${JSON.stringify(words)}`);
    const r = await frame.locator('#screen').boundingBox();
    await page.mouse.click(r.x + r.width / 2, r.y + r.height / 2);  // the title goes, as on any click
    await game.expectDump(frame, 't_menu', {masks: [kPointer, pointerBox([160, 100], kMenuArea)]});
    await page.keyboard.press('Enter');  // Start: only a key the game hears does that
    await game.expectText(frame, 'the puzzle', 80, 187, 'Level: 1   Moves: 0');
    console.log('ok: in a frame of another page, a click on the canvas gives it the keys');
  } finally {
    await host.close();
  }
}

await game.play(`web phone ${scenario}`, async () => {
  runReference();
  browser = await startBrowser(game.work, scenario === 'frame' ? undefined : phone(scenario === 'landscape'));
  server = await serve(args.page);
  if (scenario === 'portrait') await touchScenario(false);
  else if (scenario === 'landscape') await touchScenario(true);
  else if (scenario === 'offline') await offlineScenario();
  else if (scenario === 'scores') await scoresScenario();
  else if (scenario === 'frame') await frameScenario();
  else fail(`no scenario ${scenario}`);
  if (pageErrors.length) fail(`the page said: ${pageErrors.join('; ')}`);
}, () => ({browser, server}));
