// tests/web/game.mjs — what the page's scenarios share: their command line, a work folder with
// the runner's data, the runner's dumps of the same input, the test solver, and the canvas
// watched, with a deadline, until it shows a dump, a text, a board or the table's rows.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {Failure, boardCells, compare, fail, findChromium, grab, isolatedEnv, loadFont, missing, playwright,
        readDump, readText, runHeadless, showsText, within, workFolder} from './browser.mjs';

export const kSeed = 4660;
export const kDeadline = 20;  // seconds any one screen may take to show
export const kMoves = [216, 187, 256, 196];  // the move count in the status line
export const kTableTitle = '              HiScore Table';

// SCRIPT SCENARIO --page DIR --tessarin EXE --data DIR --solve EXE, checked; the tools found.
export async function commandLine(usage) {
  const args = {scenario: process.argv[2]};
  for (let i = 3; i < process.argv.length; i += 2)
    args[process.argv[i].replace(/^--/, '')] = path.resolve(process.argv[i + 1]);
  for (const need of ['page', 'tessarin', 'data', 'solve'])
    if (!args[need]) fail(`usage: ${usage} --page DIR --tessarin EXE --data DIR --solve EXE`);
  if (!fs.existsSync(path.join(args.page, 'index.html'))) fail(`no page in ${args.page}`);
  if (!findChromium()) missing('no chromium on PATH (or in TESSARIN_CHROMIUM)');
  await playwright();
  return args;
}

export class Game {
  constructor(name, args) {
    this.args = args;
    this.work = workFolder(name);
    this.env = isolatedEnv(this.work);
    this.head = path.join(this.work, 'head');
    fs.mkdirSync(this.head);
    for (const f of fs.readdirSync(args.data)) fs.copyFileSync(path.join(args.data, f), path.join(this.head, f));
    this.font = loadFont();
    this.dumps = {};
  }

  dumpPath(name) { return path.join(this.head, `${name}.bin`); }

  // A runner script's lines for [dump name, input] steps: the input, then the screen it shows.
  steps(list, input = (key) => `key ${key}\n`) {
    return list.map(([name, what]) => `${input(what)}idle\ndump ${this.dumpPath(name)}\n`).join('');
  }

  // Plays `script` headless in the work folder: its console lines and stderr (runHeadless).
  run(name, script, options = {}) {
    return runHeadless(this.args.tessarin, this.head, name, script, kSeed, this.env, options);
  }

  // Every dump the runs wrote, by name; the text colour, the same in every palette.
  loadDumps() {
    for (const f of fs.readdirSync(this.head))
      if (f.endsWith('.bin')) this.dumps[f.slice(0, -4)] = readDump(path.join(this.head, f));
    this.textColour = this.dumps.puzzle.dac(255);
  }

  // The way home for a board (tiles of cells 1..16), as [arrow key, the hole's new cell 1..16].
  solve(board) {
    const r = spawnSync(this.args.solve, ['1', ...board.map(String)], {encoding: 'latin1'});
    if (r.status !== 0) fail(`no way home for ${board.join(' ')}: ${r.stderr}`);
    return r.stdout.trim().split('\n').map((line) => line.split(' ')).map(([k, c]) => [k, Number(c)]);
  }

  async expectDump(page, name, options = {}) {
    await within(kDeadline, name, async () => compare(await grab(page), this.dumps[name], options));
  }

  async expectText(page, what, x, y, text) {
    await within(kDeadline, what, async () => {
      const shown = readText(await grab(page), this.font, this.textColour, x, y, text.length);
      return shown === text ? '' : `shows "${shown}", not "${text}"`;
    });
  }

  // The table screen's rows, as "name/level/moves".
  async readRows(page) {
    const frame = await grab(page);
    const rows = [];
    for (let i = 1; i <= 10; ++i) {
      const row = readText(frame, this.font, this.textColour, 0, 36 + 12 * i, 35);
      const e = /^ {4}(\S+) +(\d) +(\d+)$/.exec(row);
      if (e) rows.push(`${e[1]}/${e[2]}/${e[3]}`);
    }
    return rows;
  }

  // Waits until the table screen shows `rows` ([name, level, moves], rank 1 first) as the game
  // writes them over whatever lies below, and no row after them.
  async expectRows(page, rows) {
    const text = ([name, level, moves]) =>
      `    ${name.padEnd(8)}        ${level}         ${String(moves).padStart(5)}`;
    await within(kDeadline, 'the table\'s rows', async () => {
      const frame = await grab(page);
      for (let i = 0; i < 10; ++i) {
        const why = i < rows.length ? showsText(frame, this.font, this.textColour, 0, 48 + 12 * i, text(rows[i]))
          : /^ {4}\S+ +\d+ +-?\d+$/.test(readText(frame, this.font, this.textColour, 0, 48 + 12 * i, 35))
            ? 'a row too many' : '';
        if (why) return `rank ${i + 1}: ${why}`;
      }
      return '';
    });
  }

  // Which tile each cell shows, read off the canvas against the puzzle's dump and the deal
  // `dealt` it showed (its tiles by cell); null until the canvas shows a board.
  async readBoard(page, dealt, masks) {
    const shows = boardCells(await grab(page), this.dumps.puzzle, masks);
    return shows && shows.map((r) => dealt[r]);
  }

  // '' when the board shows `board` (tile per cell) and the count `count`; else what it shows.
  async showsBoard(page, dealt, board, count, masks) {
    const frame = await grab(page);
    const shown = readText(frame, this.font, this.textColour, 224, 187, String(count).length);
    if (shown !== String(count)) return `the count shows "${shown}", not ${count}`;
    const shows = boardCells(frame, this.dumps.puzzle, masks);
    const wrong = board.findIndex((tile, c) => !shows || dealt[shows[c]] !== tile);
    return wrong < 0 ? '' : `cell ${wrong + 1} does not show tile ${board[wrong]}`;
  }

  // Plays a scenario: what fails is said in one line (with KEEP=1 each page's screen is kept
  // in the work folder, and the folder too); the browser, the server and the folder go after.
  async play(name, run, opened) {
    let failed = false;
    try {
      await run();
      console.log(`${name} test passed`);
    } catch (e) {
      failed = true;
      console.log(e instanceof Failure ? `FAIL: ${e.message}` : e);
      if (process.env.KEEP && opened().browser)
        for (const [i, page] of opened().browser.pages().entries())
          await page.screenshot({path: path.join(this.work, `failed-${i}.png`)}).catch(() => {});
    } finally {
      const {browser, server} = opened();
      if (browser) await browser.close();
      if (server) await server.close();
      if (process.env.KEEP) console.log(`kept: ${this.work}`);
      else fs.rmSync(this.work, {recursive: true, force: true});
    }
    process.exitCode = failed ? 1 : 0;
  }
}
