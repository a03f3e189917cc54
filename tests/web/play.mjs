// tests/web/play.mjs — the page in headless Chromium, played as a person would and held against
// the headless runner. Every step waits, with a deadline, until the canvas shows what it should.
//
//   node play.mjs play --page DIR --tessarin EXE --data DIR --solve EXE
//       title and menu; Alt+Enter in and out of full screen; Options (Game 2: every tile shows
//       its number) and Start: each screen up to the deal pixel for pixel against the runner's
//       dumps of the same keys, at the centre of every game pixel. The deal read off the canvas;
//       F12 raises the cover and brings it back; a click slides a tile; the test solver's way
//       home, each move's board and count read off the canvas; the name, the table's new row,
//       the menu, Quit, the farewell lines under the canvas and Play again. Then the reloaded
//       page, Options "Hiscore +", Start and Esc: the table shows the saved row.
//   node play.mjs tabs ...
//       two tabs of one browser solve a deal each and enter their names at the same moment;
//       both rows are kept, as a reloaded page's table shows.
//   node play.mjs unlocked ...
//       the same with the Web Locks taken away, as on an address that is no secure context.
//   node play.mjs store ...
//       opened as a file, the page says how to serve it; served, a save writes the store once;
//       the site's data cleared while the page is open, the next save is kept all the same.
import fs from 'node:fs';
import path from 'node:path';

import {cellX, cellY, fail, kPointer, recordSpeaker, serve, speakerTones,
        startBrowser, within} from './browser.mjs';
import {Game, commandLine, kDeadline, kMoves, kSeed, kTableTitle} from './game.mjs';

const args = await commandLine('play.mjs play|tabs|unlocked|store');
const scenario = args.scenario;

// The keys up to the deal, each with the name of the dump of what it shows: the script's name
// for it, and the page's.
const kToDeal = [
  ['menu', 'Enter'], ['menu1', 'Down'], ['menu2', 'Down'], ['options', 'Enter'],
  ['options1', 'Down'], ['options2', 'Down'], ['options3', 'Down'], ['options4', 'Enter'],
  ['menu3', 'Esc'], ['menu3a', 'Up'], ['menu3b', 'Up'], ['puzzle', 'Enter'],
];
const kQuit = [['quit1', 'Down'], ['quit2', 'Down'], ['quit3', 'Down'], ['quit4', 'Down'],
               ['quitbox', 'Enter'], ['quitbox1', 'Down']];
const pageKey = {Enter: 'Enter', Esc: 'Escape', Up: 'ArrowUp', Down: 'ArrowDown',
                 Left: 'ArrowLeft', Right: 'ArrowRight', Space: 'Space', F12: 'F12'};

const game = new Game(`web_${scenario}`, args);
const dumpPath = (name) => game.dumpPath(name);

// ---- The headless runs: the screens the page must show ---------------------------------------

let refBoard, played, refTones;

function runReference() {
  const probe = `idle\ndump ${dumpPath('title')}\n${game.steps(kToDeal)}board\n`;
  const speakerLog = path.join(game.head, 'speaker.log');
  const probed = game.run('probe.script', probe, {toTheEnd: false, speakerLog});
  refTones = fs.readFileSync(speakerLog, 'latin1').trim().split('\n').map((line) => Number(line.split(' ')[1]));
  const m = /board:((?: \d+){16})/.exec(probed.errors);
  if (!m) fail(`the headless run shows no board: ${probed.errors}`);
  refBoard = m[1].trim().split(' ').map(Number);

  // The same keys; F12 twice; the runner's deal solved, a name, the table, the menu and Quit.
  const full = probe + `key F12\nwait 1000\ndump ${dumpPath('cover')}\nkey F12\nidle\ndump ${dumpPath('back')}\n` +
    game.solve(refBoard).map(([k]) => `key ${k}\n`).join('') +
    `idle\ndump ${dumpPath('solved')}\nkey Space\nidle\ntype WEB\nkey Enter\nidle\ndump ${dumpPath('table')}\n` +
    `key Space\nidle\ndump ${dumpPath('menu4')}\n${game.steps(kQuit)}key Enter\n`;
  played = game.run('full.script', full);
  // A new start's Options with "Hiscore +".
  const again = 'idle\n' + ['Enter', 'Down', 'Down', 'Enter', 'Down', 'Down', 'Enter'].map((k) => `key ${k}\nidle\n`).join('') +
    `dump ${dumpPath('hiscore')}\n`;
  game.run('again.script', again, {toTheEnd: false});
  game.loadDumps();
}

// ---- Looking at the canvas ---------------------------------------------------------------------

const pressKey = (page, key) => page.keyboard.press(pageKey[key]);
const expectDump = (page, name, options) => game.expectDump(page, name, options);
const expectText = (page, what, x, y, text) => game.expectText(page, what, x, y, text);
const readRows = (page) => game.readRows(page);
const showsBoard = (page, board, count, masks) => game.showsBoard(page, refBoard, board, count, masks);

// Up to the deal (from step `from` of it), each screen against the runner's; the deal as the
// tiles of cells 1..16.
async function playToDeal(page, from = 0) {
  if (from === 0) await expectDump(page, 'title', {masks: [kPointer]});
  for (const [name, key] of kToDeal.slice(from)) {
    await pressKey(page, key);
    await expectDump(page, name, {masks: [kPointer], board: name === 'puzzle'});
  }
  return game.readBoard(page, refBoard, [kPointer]);
}

// Each move of the way home, until the canvas shows its board and its count; the number of
// moves the puzzle took, `made` of them before.
async function solveOnCanvas(page, board, made = 0, masks = [kPointer]) {
  const moves = game.solve(board);
  let hole = board.indexOf(16);
  for (let i = 0; i < moves.length; ++i) {
    const [key, cell] = moves[i];
    [board[hole], board[cell - 1]] = [board[cell - 1], board[hole]];
    hole = cell - 1;
    await pressKey(page, key);
    if (i === moves.length - 1) break;  // solved: the whole picture shows instead
    await within(kDeadline, `move ${made + i + 1}`, () => showsBoard(page, board, made + i + 1, masks));
  }
  const total = made + moves.length;
  await expectDump(page, 'solved', {masks: [...masks, kMoves]});
  await expectText(page, 'the final count', 224, 187, String(total));
  return total;
}

// F12 raises the cover (its pulse left out) and brings the puzzle back; a click on a tile beside
// the hole slides it. Returns the board after the click and where the pointer went.
async function coverAndClick(page, board) {
  await page.evaluate(() => window.addEventListener('keydown', (e) => {  // after the page's own
    if (e.code === 'F12') window.f12Kept = e.defaultPrevented;
  }));
  await pressKey(page, 'F12');
  if (!(await page.evaluate(() => window.f12Kept))) fail('F12 was left to the browser');
  await expectDump(page, 'cover', {masks: [kPointer], skip: 240});  // all black but its words
  await pressKey(page, 'F12');
  await expectDump(page, 'back', {masks: [kPointer], board: true});
  const hole = board.indexOf(16), beside = hole % 4 > 0 ? hole - 1 : hole + 1;
  const x = cellX(beside) + 25, y = cellY(beside) + 20;
  const r = await page.locator('#screen').boundingBox();
  await page.mouse.click(r.x + (x + 0.5) * r.width / 320, r.y + (y + 0.5) * r.height / 200);
  [board[hole], board[beside]] = [board[beside], board[hole]];
  const pointer = [x - 4, y, x + 11, y + 15];
  await within(kDeadline, 'the clicked tile', () => showsBoard(page, board, 1, [kPointer, pointer]));
  return {board, pointer: [x, y]};
}

async function enterName(page, name) {
  await pressKey(page, 'Space');
  await expectText(page, 'the name entry', 80, 187, 'Your name:');
  await page.keyboard.type(name);
  await expectText(page, 'the name', 168, 187, name);
}

// A reloaded page: Options "Hiscore +", Start and Esc, and the table it shows.
async function tableAfterReload(page) {
  await expectDump(page, 'title', {masks: [kPointer]});
  for (const [name, key] of kToDeal.slice(0, 3)) {
    await pressKey(page, key);
    await expectDump(page, name, {masks: [kPointer]});
  }
  for (const [name, key] of [['options', 'Enter'], ['options1', 'Down'], ['options2', 'Down'],
                             ['hiscore', 'Enter'], ['menu3', 'Esc'], ['menu3a', 'Up'], ['menu3b', 'Up']]) {
    await pressKey(page, key);
    await expectDump(page, name, {masks: [kPointer]});
  }
  await pressKey(page, 'Enter');
  await expectText(page, 'the puzzle', 80, 187, 'Level: 1   Moves: 0');
  await pressKey(page, 'Esc');
  await expectText(page, 'the table', 0, 16, kTableTitle);
  return readRows(page);
}

// ---- The scenarios ----------------------------------------------------------------------------

let browser = null, server = null;
const pageErrors = [];
function watch(page) {
  page.on('pageerror', (e) => pageErrors.push(e.message));
  return page;
}
const address = () => `${server.url}?seed=${kSeed}`;

// The pointer's box at a game pixel, clamped into the menu's area as the menu's limits do.
function menuBox([x, y]) {
  const cx = Math.min(200, Math.max(99, x)), cy = Math.min(130, Math.max(45, y));
  return [cx - 4, cy, cx + 11, cy + 15];
}

async function playScenario() {
  const page = watch(browser.pages()[0] || await browser.newPage());
  await page.addInitScript(recordSpeaker);
  await page.goto(address());
  await expectDump(page, 'title', {masks: [kPointer]});
  await pressKey(page, 'Enter');
  await expectDump(page, 'menu', {masks: [kPointer]});
  await page.keyboard.press('Alt+Enter');  // the page's full screen; its Enter is not the game's
  await within(kDeadline, 'full screen', () => page.evaluate(() =>
    document.fullscreenElement && document.fullscreenElement.id === 'stage' ? '' : 'not full screen'));
  await page.keyboard.press('Alt+Enter');
  await within(kDeadline, 'back from full screen', () => page.evaluate(() =>
    document.fullscreenElement ? 'still full screen' : ''));
  await expectDump(page, 'menu', {masks: [kPointer]});
  console.log('ok: title and menu as headless; Alt+Enter in and out of full screen, the menu untouched');
  const dealt = await playToDeal(page, 1);
  console.log(`ok: Options and the deal as headless; the deal ${dealt.join(' ')}`);
  const tones = await speakerTones(page);
  if (tones.join(' ') !== refTones.join(' '))
    fail(`the speaker sounded ${tones.join(' ')}, not as headless ${refTones.join(' ')}`);
  console.log(`ok: the speaker's ${tones.length} changes up to the deal as headless`);
  const {board, pointer} = await coverAndClick(page, dealt);
  console.log('ok: F12 raised the cover and brought the puzzle back; a click slid a tile');
  const masks = [kPointer, [pointer[0] - 4, pointer[1], pointer[0] + 11, pointer[1] + 15]];
  const moves = await solveOnCanvas(page, board, 1, masks);
  console.log(`ok: solved in ${moves} moves, each board and count as the canvas shows them`);
  await enterName(page, 'WEB');
  await pressKey(page, 'Enter');
  const row = [232, 48, 280, 57];  // the new row's moves, which the runner's own deal set
  await expectDump(page, 'table', {masks: [kPointer, row]});
  const rows = await readRows(page);
  if (rows[0] !== `WEB/1/${moves}`) fail(`the table's first row is ${rows[0]}`);
  console.log(`ok: the table shows WEB, level 1, ${moves} moves`);
  await pressKey(page, 'Space');
  const menuMasks = [kPointer, menuBox(pointer)];
  await expectDump(page, 'menu4', {masks: menuMasks});
  for (const [name, key] of kQuit) {
    await pressKey(page, key);
    await expectDump(page, name, {masks: menuMasks});
  }
  await pressKey(page, 'Enter');
  await page.locator('#again').waitFor({state: 'visible', timeout: kDeadline * 1000});
  const lines = await page.locator('#console').textContent();
  if (lines !== played.console)
    fail(`the console's lines:\n${lines}\nnot as headless:\n${played.console}`);
  console.log('ok: Quit, the farewell under the canvas as headless, Play again');

  await page.locator('#again').click();
  const after = await tableAfterReload(page);
  if (after[0] !== `WEB/1/${moves}`) fail(`after a reload the table's first row is ${after[0]}`);
  console.log('ok: reloaded, Hiscore + and Esc show the saved row');
}

// Each transaction of the store is heard of as committed 300 ms late, so that two tabs' saves
// overlap whenever nothing keeps them apart.
function stretchTransactions() {
  const oncomplete = Object.getOwnPropertyDescriptor(IDBTransaction.prototype, 'oncomplete');
  Object.defineProperty(IDBTransaction.prototype, 'oncomplete', {
    get() { return oncomplete.get.call(this); },
    set(handler) {
      oncomplete.set.call(this, handler && function (e) { setTimeout(() => handler.call(this, e), 300); });
    },
  });
}

// Two tabs save at the same moment, their saves stretched. Without Web Locks (taken away
// before the page starts, as an address that is no secure context has none), the lock is a
// record in the store.
async function tabsScenario({webLocks = true} = {}) {
  const pages = [watch(browser.pages()[0] || await browser.newPage()), watch(await browser.newPage())];
  if (!webLocks) for (const page of pages) await page.addInitScript(() => { delete Navigator.prototype.locks; });
  const names = ['LEFT', 'RIGHT'];
  await Promise.all(pages.map((page) => page.goto(address())));
  if (!webLocks && await pages[0].evaluate(() => 'locks' in navigator)) fail('the Web Locks are still there');
  const moves = await Promise.all(pages.map(async (page, i) => {
    const n = await solveOnCanvas(page, await playToDeal(page));
    await enterName(page, names[i]);
    return n;
  }));
  console.log(`ok: both tabs solved their deals (${moves.join(' and ')} moves) and wait with a name`);
  await Promise.all(pages.map((page) => page.evaluate(stretchTransactions)));
  await Promise.all(pages.map((page) => pressKey(page, 'Enter')));  // both save at once
  const shown = await Promise.all(pages.map(async (page) => {
    await expectText(page, 'the table', 0, 16, kTableTitle);
    return readRows(page);
  }));
  console.log(`ok: the tables shown: ${shown.map((rows) => rows.join(', ')).join(' | ')}`);
  for (const page of pages) {
    const said = await page.locator('#console').textContent();
    if (said.includes('could not be saved')) fail(`a tab said: ${said}`);
  }
  await pages[1].close();
  await pages[0].reload();
  const rows = await tableAfterReload(pages[0]);
  const want = names.map((name, i) => `${name}/1/${moves[i]}`);
  for (const row of want) if (!rows.includes(row)) fail(`the reloaded table lacks ${row}: ${rows.join(', ')}`);
  console.log(`ok: the reloaded table keeps both${webLocks ? '' : ', without Web Locks'}: ${rows.join(', ')}`);
}

// The page's read-write transactions as they commit, each the keys it put or deleted.
function recordStoreWrites() {
  window.storeWrites = [];
  const transaction = IDBDatabase.prototype.transaction;
  IDBDatabase.prototype.transaction = function (...args) {
    const tx = transaction.apply(this, args);
    if (args[1] === 'readwrite') {
      tx.keysWritten = [];
      tx.addEventListener('complete', () => window.storeWrites.push(tx.keysWritten));
    }
    return tx;
  };
  for (const name of ['put', 'delete']) {
    const original = IDBObjectStore.prototype[name];
    IDBObjectStore.prototype[name] = function (...args) {
      if (this.transaction.keysWritten) this.transaction.keysWritten.push(name === 'put' ? args[1] : args[0]);
      return original.apply(this, args);
    };
  }
}

// A puzzle of the menu's Start after a game, its deal read off the canvas, solved and named.
async function playAgain(page, name) {
  await pressKey(page, 'Enter');
  await expectText(page, 'the puzzle', 80, 187, 'Level: 1   Moves: 0');
  let board = null;
  await within(kDeadline, 'the new deal', async () => {
    board = await game.readBoard(page, refBoard, [kPointer]);
    return board ? '' : 'no board';
  });
  const moves = await solveOnCanvas(page, board);
  await enterName(page, name);
  await pressKey(page, 'Enter');
  await expectText(page, 'the table', 0, 16, kTableTitle);
  return moves;
}

async function storeScenario() {
  const page = watch(browser.pages()[0] || await browser.newPage());
  await page.goto('file://' + path.join(args.page, 'index.html'), {waitUntil: 'commit'});  // it stops loading
  await within(kDeadline, 'the word opened as a file', async () => {
    const shown = await page.locator('#console').textContent();
    return /must be served by a web server.*python3 -m http.server 8000.*http:\/\/localhost:8000\//.test(shown)
      ? '' : `the console shows "${shown}"`;
  });
  console.log('ok: opened as a file, the page says it must be served, and how');

  await page.addInitScript(recordStoreWrites);
  await page.goto(address());
  const first = await solveOnCanvas(page, await playToDeal(page));
  await enterName(page, 'ONE');
  await page.evaluate(() => { window.storeWrites = []; });
  await pressKey(page, 'Enter');
  await expectText(page, 'the table', 0, 16, kTableTitle);
  const writes = await page.evaluate(() => window.storeWrites);
  if (writes.length !== 1 || !writes[0].includes('/tessarin/hiscore.dat'))
    fail(`the save wrote the store ${writes.length} times: ${JSON.stringify(writes)}`);
  console.log(`ok: the save wrote the store once (${writes[0].join(', ')}), ${first} moves`);

  await pressKey(page, 'Space');
  await expectDump(page, 'menu4', {masks: [kPointer]});
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Storage.clearDataForOrigin', {origin: new URL(server.url).origin, storageTypes: 'indexeddb'});
  const second = await playAgain(page, 'TWO');
  const said = await page.locator('#console').textContent();
  if (said.includes('could not be saved')) fail(`after the data was cleared: ${said}`);
  await page.reload();
  const rows = await tableAfterReload(page);
  if (rows.join(', ') !== `TWO/1/${second}`)
    fail(`after the data was cleared and a save, the reloaded table shows ${rows.join(', ')}`);
  console.log(`ok: the site's data cleared while open, the next save is kept: ${rows.join(', ')}`);
}

await game.play(`web ${scenario}`, async () => {
  runReference();
  browser = await startBrowser(game.work);
  server = await serve(args.page);
  if (scenario === 'play') await playScenario();
  else if (scenario === 'tabs') await tabsScenario();
  else if (scenario === 'unlocked') await tabsScenario({webLocks: false});
  else if (scenario === 'store') await storeScenario();
  else fail(`no scenario ${scenario}`);
  if (pageErrors.length) fail(`the page threw: ${pageErrors.join('; ')}`);
}, () => ({browser, server}));
