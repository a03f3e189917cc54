// tests/web/demo.mjs — demos on the page, in headless Chromium: a visit deals a board (Game 2)
// and makes two moves; its recording replays on the runner to that very board; Share puts it
// into a link; the link opened in another browser replays it and hands the game over on the
// same board with the same count (and again after watching it in real time), and the visitor
// plays on; the visitor's own recording, shared game and all, replays on the runner too; and a
// demo the window recorded (the corpus's) plays on the page to where it ended. Every step
// waits, with a deadline, for what it expects.
//
//   node demo.mjs share --page DIR --tessarin EXE --data DIR --solve EXE
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {fail, kPointer, serve, startBrowser, within} from './browser.mjs';
import {Game, commandLine, kDeadline, kSeed} from './game.mjs';

const args = await commandLine('demo.mjs share');
const game = new Game('web_demo', args);
const dumpPath = (name) => game.dumpPath(name);
const runner = path.join(path.dirname(args.tessarin), 'tessarin-run');
let browser, other, server;
const pageErrors = [];

function watch(page) {
  page.on('pageerror', (e) => pageErrors.push(e.message));
  return page;
}

// The board the runner shows where a demo (cut short: the game waits for the player) stops.
function boardOfDemo(file) {
  const r = spawnSync(runner, ['--play', file], {cwd: game.head, env: game.env, encoding: 'latin1', timeout: 120000});
  const m = /board:((?: \d+){16})/.exec(r.stderr);
  if (r.status !== 0 || !m) fail(`the runner's replay of ${path.basename(file)}: exit ${r.status}: ${r.stderr}`);
  return m[1].trim().split(' ').map(Number);
}

// The page's recording so far, downloaded as the player would.
async function downloaded(page, name) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-demo')]);
  const file = path.join(game.work, name);
  await download.saveAs(file);
  return file;
}

// The moves the arrows make in Hole mode, on a board of tiles by cell.
function moved(board, key) {
  const b = board.slice(), hole = b.indexOf(16);
  const to = {ArrowUp: hole - 4, ArrowDown: hole + 4, ArrowLeft: hole - 1, ArrowRight: hole + 1}[key];
  [b[hole], b[to]] = [b[to], b[hole]];
  return b;
}

// Two arrows that move the hole on any board: away from its edge, and back.
function twoMoves(board) {
  const hole = board.indexOf(16);
  return hole < 12 ? ['ArrowDown', 'ArrowUp'] : ['ArrowUp', 'ArrowDown'];
}

// Up to the deal in Game 2 (numbers only: a tile at home shows its number too, so the board can
// be read off the canvas against the runner's), each key with the dump of what it shows.
const kToDeal = [
  ['menu', 'Enter'], ['menu1', 'Down'], ['menu2', 'Down'], ['options', 'Enter'],
  ['options1', 'Down'], ['options2', 'Down'], ['options3', 'Down'], ['options4', 'Enter'],
  ['menu3', 'Esc'], ['menu3a', 'Up'], ['menu3b', 'Up'], ['puzzle', 'Enter'],
];
const pageKey = {Enter: 'Enter', Esc: 'Escape', Up: 'ArrowUp', Down: 'ArrowDown'};

await game.play('web demo', async () => {
  const probe = `idle\ndump ${dumpPath('title')}\n${game.steps(kToDeal)}board\n`;
  const probed = game.run('probe.script', probe, {toTheEnd: false});
  const m = /board:((?: \d+){16})/.exec(probed.errors);
  if (!m) fail(`the headless run shows no board: ${probed.errors}`);
  const refBoard = m[1].trim().split(' ').map(Number);
  game.loadDumps();
  server = await serve(args.page);
  browser = await startBrowser(game.work);

  // A visit: the deal (the page's own, its timing the player's), two moves.
  const page = watch(browser.pages()[0] || await browser.newPage());
  await page.goto(`${server.url}?seed=${kSeed}`);
  await game.expectDump(page, 'title', {masks: [kPointer]});
  for (const [name, key] of kToDeal) {
    await page.keyboard.press(pageKey[key]);
    await game.expectDump(page, name, {masks: [kPointer], board: name === 'puzzle'});
  }
  let board = await game.readBoard(page, refBoard, [kPointer]);
  if (!board) fail('the dealt board cannot be read off the canvas');
  for (const [i, key] of twoMoves(board).entries()) {
    await page.keyboard.press(key);
    board = moved(board, key);
    await within(kDeadline, `move ${i + 1}`, () => game.showsBoard(page, refBoard, board, i + 1, [kPointer]));
  }
  const mine = boardOfDemo(await downloaded(page, 'visit.demo'));
  if (mine.join(' ') !== board.join(' ')) fail(`the runner replays the visit to ${mine}, not ${board}`);
  console.log('ok: the visit replays on the runner to the board on the page');

  // Shared: a link, opened in another browser, hands over the same board and count.
  await page.click('#share');
  await within(kDeadline, 'the shared link', async () => (await page.isVisible('#share-line')) ? '' : 'not shown');
  const link = await page.getAttribute('#share-link', 'href');
  if (!/#demo=[A-Za-z0-9_-]+$/.test(link)) fail(`the link is ${link}`);
  other = await startBrowser(game.work, undefined, 'friend');
  const friend = watch(other.pages()[0] || await other.newPage());
  await friend.goto(link);
  await within(kDeadline, 'the hand-over', async () =>
    (await friend.textContent('#console')).includes('the shared game is yours from here') ? '' : 'not yet');
  await within(kDeadline, 'the shared board', () => game.showsBoard(friend, refBoard, board, 2, [kPointer]));
  if (await friend.isHidden('#watch')) fail('a page opened from a link offers no Watch');
  console.log('ok: the link hands over the same board with the same count');

  // Watched: the same link played in real time, then handed over just the same.
  const watcher = watch(await other.newPage());
  await watcher.goto(link.replace('#demo=', '#watch='));
  await within(60, 'the hand-over after watching', async () =>
    (await watcher.textContent('#console')).includes('the shared game is yours from here') ? '' : 'not yet');
  await within(kDeadline, 'the watched board', () => game.showsBoard(watcher, refBoard, board, 2, [kPointer]));
  await watcher.close();
  console.log('ok: watched in real time, then handed over');

  const key = twoMoves(board)[0];
  await friend.keyboard.press(key);
  board = moved(board, key);
  await within(kDeadline, 'the friend\'s move', () => game.showsBoard(friend, refBoard, board, 3, [kPointer]));
  const theirs = boardOfDemo(await downloaded(friend, 'friend.demo'));
  if (theirs.join(' ') !== board.join(' ')) fail(`the runner replays the friend's visit to ${theirs}, not ${board}`);
  console.log('ok: the friend plays on, and that visit replays on the runner too');

  // A demo recorded in the window (the corpus's, its window closed by a quit signal) plays on the
  // page to that moment, where the visitor has the game.
  const corpus = path.join(path.dirname(new URL(import.meta.url).pathname), '..', 'demos', 'window-random-1.demo');
  const desktop = watch(await other.newPage());
  await desktop.goto(`${server.url}#demo=${zlib.deflateRawSync(fs.readFileSync(corpus)).toString('base64url')}`);
  await within(60, 'the window\'s demo played to its end', async () => {
    const said = await desktop.textContent('#console');
    if (said.includes('a game of your own begins')) fail(`the page refused the window's demo: ${said}`);
    return said.includes('the shared game is yours from here') ? '' : 'not yet';
  });
  console.log('ok: a demo from the window plays on the page to its end');
  await other.close();
  if (pageErrors.length) fail(`the page threw: ${pageErrors.join('; ')}`);
}, () => ({browser, server}));
