// platform/web/page.js — the page's side of the browser backend (web.cpp calls it as
// Module.tessarin): keys, mouse and touch queued for the game, its waits, the canvas, the
// speaker on Web Audio, the console element, and the game's files kept in IndexedDB under a
// lock. The page's own controls around the game (the key bar, typing, loading) are controls.js.
Module['tessarin'] = (function () {
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  // The picture is drawn into the canvas's OffscreenCanvas where the browser has one: its frames
  // go to the compositor by themselves, without a frame of the whole page, which costs the
  // browser about twice as much a present.
  const offscreen = canvas.transferControlToOffscreen && typeof OffscreenCanvasRenderingContext2D !== 'undefined';
  const picture = offscreen ? canvas.transferControlToOffscreen() : canvas;
  const context = picture.getContext('2d', {alpha: false});  // opaque: nothing under it is drawn again
  const consoleElement = document.getElementById('console');
  const again = document.getElementById('again');
  const hooks = {shown: () => {}, touched: () => {}, keyboardWanted: () => {}, ended: () => {}};

  // ---- Input: queued as it comes, taken by the game when it next looks -----------------------
  // Every input of the page reaches the game through post(): the host layer's calls in web.cpp
  // turn it into what the PC's keyboard and mouse would send.
  const kKeyDown = 1, kKeyUp = 2, kPointer = 3, kFocusLost = 4, kShown = 5, kText = 6;
  const events = [];
  let wake = null;  // ends the game's wait for input

  function post(kind, x, y, buttons, code, text) {
    events.push({kind, x, y, buttons, code: code || '', text: text || ''});
    if (wake) wake();
  }

  // A key by its KeyboardEvent.code, as the keyboard's own sends it; text with no key under it
  // (a phone's keyboard), a character an event, "\b" and "\n" for Backspace and Enter.
  function keyDown(code, typed, repeat) { post(kKeyDown, repeat ? 1 : 0, 0, 0, code, typed); }
  function keyUp(code) { post(kKeyUp, 0, 0, 0, code); }
  function typeText(text) {
    for (const ch of text) post(kText, 0, 0, 0, '', ch);
  }

  // The browser keeps its own shortcuts (with Ctrl or Meta), reloading and its full screen;
  // every other key is the game's alone, F12 too. The game sees every key either way.
  function browserKeeps(e) {
    return e.ctrlKey || e.metaKey || e.code === 'F5' || e.code === 'F11';
  }

  // A key with no place of its own comes from a phone's keyboard: its Enter and Backspace by
  // their names, the rest as the text it types into the page's text input (controls.js).
  function placeOf(e) {
    if (e.code && e.keyCode !== 229 && !e.isComposing) return e.code;
    return e.key === 'Enter' || e.key === 'Backspace' ? e.key : '';
  }

  let gameOver = false;  // after the end the keys are the page's again (Play again)
  const swallowed = new Set();  // Alt+Enter is the page's: its Enter never reaches the game
  window.addEventListener('keydown', (e) => {
    if (gameOver) return;
    unlockAudio();
    const code = placeOf(e);
    if (!code) return;
    if ((code === 'Enter' || code === 'NumpadEnter') && e.altKey) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      swallowed.add(code);
      return;
    }
    if (!browserKeeps(e)) e.preventDefault();
    if (swallowed.has(code)) return;
    const typed = [...e.key].length === 1 ? e.key : '';  // one character, or a named key
    keyDown(code, typed, e.repeat);
  });
  window.addEventListener('keyup', (e) => {
    if (gameOver) return;
    const code = placeOf(e);
    if (!code) return;
    if (!browserKeeps(e)) e.preventDefault();
    if (swallowed.delete(code)) return;
    keyUp(code);
  });

  // The game pixel under a point of the page, wherever the canvas is and however large.
  function gamePixel(clientX, clientY) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((clientX - r.left) * 320 / r.width);
    const y = Math.floor((clientY - r.top) * 200 / r.height);
    return [Math.min(319, Math.max(0, x)), Math.min(199, Math.max(0, y))];
  }

  // A mouse (or a pen) goes where it is moved, its buttons as it holds them. A touch presses the
  // left button where it begins and keeps the pointer there until it ends: the game acts where
  // it last read the pointer while the button was held, so a swipe that starts on a tile beside
  // the hole slides that tile, as a tap on it does. A second finger is no second button.
  let touch = null;  // the touch that holds the button: {id, x, y}
  function mouse(e, buttons) {
    const [x, y] = gamePixel(e.clientX, e.clientY);
    post(kPointer, x, y, buttons);
  }
  function touchEnded(e) {
    if (!touch || e.pointerId !== touch.id) return;
    post(kPointer, touch.x, touch.y, 0);
    touch = null;
  }
  canvas.addEventListener('pointerdown', (e) => {
    unlockAudio();
    canvas.focus({preventScroll: true});  // keys reach the game, in a frame of another page too
    e.preventDefault();
    canvas.setPointerCapture(e.pointerId);  // its release counts wherever the pointer goes
    if (e.pointerType !== 'touch') return mouse(e, e.buttons & 7);
    hooks.touched();
    if (touch) return;
    const [x, y] = gamePixel(e.clientX, e.clientY);
    touch = {id: e.pointerId, x, y};
    post(kPointer, x, y, 1);
  });
  canvas.addEventListener('pointermove', (e) => {
    if (e.pointerType !== 'touch') mouse(e, e.buttons & 7);
  });
  canvas.addEventListener('pointerup', (e) => {
    if (e.pointerType === 'touch') touchEnded(e);
    else mouse(e, e.buttons & 7);
  });
  // Taken by the browser (a gesture of its own) or let go unseen: a release either way.
  for (const name of ['pointercancel', 'lostpointercapture']) {
    canvas.addEventListener(name, (e) => {
      if (e.pointerType === 'touch') touchEnded(e);
      else if (name === 'pointercancel') mouse(e, 0);
    });
  }
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  window.addEventListener('blur', () => {
    touch = null;
    post(kFocusLost, 0, 0, 0);
  });
  document.addEventListener('visibilitychange', () => post(kShown, 0, 0, 0));

  function nextEvent(address) {
    const e = events.shift();
    if (!e) return 0;
    HEAP32.set([e.kind, e.x, e.y, e.buttons], address >> 2);
    stringToUTF8(e.code, address + 16, 32);
    stringToUTF8(e.text, address + 48, 16);
    return 1;
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  // ---- Waits ------------------------------------------------------------------------------
  // A short wait's timer is set from a message, not from the timer that ended the last wait:
  // browsers hold timers nested in timers to 4 ms at least, and a retrace lasts under 1.5 ms.
  const channel = new MessageChannel();
  let startTimer = null;
  channel.port1.onmessage = () => {
    const start = startTimer;
    startTimer = null;
    if (start) start();
  };

  function sleep(ms, wakeOnInput) {
    return new Promise((resolve) => {
      let timer = 0, over = false;
      const done = () => {
        if (over) return;
        over = true;
        clearTimeout(timer);
        if (wake === done) wake = null;
        resolve();
      };
      if (wakeOnInput && events.length) return done();
      if (wakeOnInput) wake = done;
      if (ms >= 4) {
        timer = setTimeout(done, ms);
        return;
      }
      startTimer = () => {
        if (ms <= 0) done();  // only a turn of the event loop
        else if (!over) timer = setTimeout(done, ms);
      };
      channel.port2.postMessage(0);
    });
  }

  // ---- Picture ------------------------------------------------------------------------------
  // The pixels as the game left them, the rectangle from (`left`, `top`) to (`right`, `bottom`)
  // (exclusive) new since the last present: only that is put, so the browser composites no
  // more of the canvas again than changed. The page scales the canvas to its 4:3 box. Nothing
  // is drawn while the page is hidden (false): the game draws it again once it shows.
  function present(address, width, height, left, top, right, bottom) {
    if (document.hidden) return 0;
    if (picture.width !== width || picture.height !== height) {
      picture.width = width;
      picture.height = height;
    }
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, address, width * height * 4);
    context.putImageData(new ImageData(bytes, width, height), 0, 0, left, top, right - left, bottom - top);
    if (!presented) hooks.shown();  // the poster goes: the game shows itself
    presented = true;
    return 1;
  }
  let presented = false;

  // ---- Speaker ------------------------------------------------------------------------------
  // A square wave whose changes are set on the audio clock, each a fixed latency after the
  // game's clock made it, so every note lasts its milliseconds. The browser lets sound start
  // only from a key or a click; until then the speaker is silent.
  const kLatency = 0.03, kRamp = 0.002, kLevel = 0.15, kIdleMs = 2000;
  let audio = null;

  function unlockAudio() {
    if (audio || !window.AudioContext) return;
    try {
      const ctx = new AudioContext({latencyHint: 'interactive'});
      const oscillator = ctx.createOscillator();
      const gain = ctx.createGain();
      oscillator.type = 'square';
      gain.gain.value = 0;
      oscillator.connect(gain).connect(ctx.destination);
      oscillator.start();
      audio = {ctx, oscillator, gain, on: false, anchorMs: 0, anchorTime: -1, lastTime: 0, lastToneMs: 0};
    } catch (e) {
      console.warn('tessarin: no sound (' + e + ')');
    }
  }

  // Ties the game's clock to the audio clock again, but only while nothing sounds or waits to,
  // and only when the two have drifted out of the window one latency gives.
  function audioTime(a, atMs) {
    const now = a.ctx.currentTime;
    let t = a.anchorTime + (atMs - a.anchorMs) / 1000;
    const idle = !a.on && a.lastTime + kRamp <= now;
    if (a.anchorTime < 0 || (idle && (t < now + kLatency / 2 || t > now + 2 * kLatency))) {
      a.anchorMs = atMs;
      a.anchorTime = now + kLatency;
      t = a.anchorTime;
    }
    return Math.max(t, now);
  }

  function tone(atMs, hertz) {
    const a = audio;
    if (!a) return;
    a.lastToneMs = atMs;
    if (a.ctx.state === 'suspended' && hertz > 0) a.ctx.resume().catch(() => {});
    const t = audioTime(a, atMs), level = a.gain.gain;
    a.lastTime = t;
    if (hertz > 0) a.oscillator.frequency.setValueAtTime(hertz, t);
    if ((hertz > 0) !== a.on) {  // 2 ms up or down: no clicks
      level.setValueAtTime(a.on ? kLevel : 0, t);
      level.linearRampToValueAtTime(a.on ? 0 : kLevel, t + kRamp);
    }
    a.on = hertz > 0;
  }

  // After a while of silence the audio clock is stopped, so nothing wakes for it.
  function audioIdle(nowMs) {
    const a = audio;
    if (a && !a.on && a.ctx.state === 'running' && nowMs - a.lastToneMs > kIdleMs) {
      a.ctx.suspend().catch(() => {});
      a.anchorTime = -1;
    }
  }

  // ---- Console, and the end ---------------------------------------------------------------
  let decoder;
  try {
    decoder = new TextDecoder('ibm866');  // the game's code page
  } catch (e) {
    decoder = new TextDecoder('latin1');
  }

  function say(text) {
    consoleElement.textContent += text + '\n';
    console.log(text);
  }

  function consoleLine(address, length) {
    say(decoder.decode(HEAPU8.slice(address, address + length)));
  }

  function ended() {
    gameOver = true;
    hooks.ended();
    if (audio) audio.ctx.close().catch(() => {});
    audio = null;
    again.hidden = false;
    again.focus();
  }
  again.addEventListener('click', () => location.reload());
  // A page that cannot start (its data or code did not load) says so where the game would.
  Module['onAbort'] = (what) => say('tessarin: the page could not start (' + what + ')');

  // ---- Files ------------------------------------------------------------------------------
  // The game's own files live in a directory of the page's memory, kept in IndexedDB: an
  // object store of one record a file, by its path (as earlier pages kept it). Saves from other
  // tabs reach it only through IndexedDB, so a save takes a lock, reads the store back under it,
  // writes what changed in one transaction before it lets go, and the game goes on once that
  // has committed. The lock is a Web Lock; where the page has none (an address that is neither
  // localhost nor https), a record in the store itself, taken in a read-write transaction.
  const kStoreName = 'FILE_DATA', kStoreVersion = 21, kLockKey = ':lock', kLockLeaseMs = 10000;
  const kWebLockName = 'tessarin files';
  const tab = Math.random().toString(36).slice(2) + Date.now().toString(36);
  let directory = '', release = null, recordHeld = false;
  let db = null;
  let known = new Map();  // path -> the signature of what the store holds of it, as mirrored here

  function mountFiles(dir) {
    directory = dir;
    FS.mkdir(directory);
  }

  // The connection, opened again whenever the browser closed it (the site's data cleared).
  function openStore() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open(directory, kStoreVersion);
      request.onupgradeneeded = () => {
        const store = request.result.objectStoreNames.contains(kStoreName)
          ? request.transaction.objectStore(kStoreName) : request.result.createObjectStore(kStoreName);
        if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', {unique: false});
      };
      request.onsuccess = () => {
        const opened = request.result;
        opened.onclose = () => { if (db === opened) db = null; };
        opened.onversionchange = () => { opened.close(); if (db === opened) db = null; };
        resolve(opened);
      };
      request.onerror = () => reject(request.error);
      request.onblocked = () => reject(new Error('the store is held open by an older page'));
    });
  }

  // One transaction: `work(store, answer)` makes its requests (from their callbacks too), and
  // what it answers is given once the transaction has committed. A connection found closed is
  // opened again, once.
  async function transact(mode, work) {
    for (let attempt = 0; ; ++attempt) {
      try {
        if (!db) db = await openStore();
        return await new Promise((resolve, reject) => {
          const tx = db.transaction(kStoreName, mode);
          let answer;
          tx.oncomplete = () => resolve(answer);
          tx.onerror = tx.onabort = () => reject(tx.error || new Error('transaction aborted'));
          work(tx.objectStore(kStoreName), (value) => { answer = value; });
        });
      } catch (error) {
        if (db) db.close();
        db = null;
        if (attempt >= 1) throw error;
      }
    }
  }

  function signature(stat) {
    return `${stat.ino}:${stat.size}:${stat.mtime.getTime()}`;
  }

  function localFiles() {
    const files = new Map();
    for (const name of FS.readdir(directory)) {
      const path = directory + '/' + name, stat = FS.stat(path);
      if (FS.isFile(stat.mode)) files.set(path, stat);
    }
    return files;
  }

  // The files as the store holds them, mirrored into the directory: what another tab saved
  // comes in, what it removed goes.
  async function load() {
    const stored = await transact('readonly', (store, answer) => {
      const keys = store.getAllKeys(), values = store.getAll();
      values.onsuccess = () => answer({keys: keys.result, values: values.result});
    });
    // (No destructuring in the page's loops: the toolchain's minifier mangles it.)
    const prefix = directory + '/', wanted = new Map();
    for (let i = 0; i < stored.keys.length; ++i) {
      const key = stored.keys[i], entry = stored.values[i];
      if (typeof key === 'string' && key.startsWith(prefix) && !key.slice(prefix.length).includes('/') &&
          entry && entry.contents && FS.isFile(entry.mode))
        wanted.set(key, entry);
    }
    // A file the store held and holds no more was removed by another tab; one it never held
    // is this tab's, not yet kept (a lock file just made), and stays.
    const local = localFiles();
    for (const path of local.keys()) if (known.has(path) && !wanted.has(path)) FS.unlink(path);
    known = new Map();
    for (const path of wanted.keys()) {
      const entry = wanted.get(path), stat = local.get(path), time = new Date(entry.timestamp).getTime();
      if (!stat || stat.size !== entry.contents.length || stat.mtime.getTime() !== time) {
        FS.writeFile(path, entry.contents);
        FS.chmod(path, entry.mode);
        FS.utime(path, time, time);
      }
      known.set(path, signature(FS.stat(path)));
    }
  }

  // What changed since the store was last read or written, in one read-write transaction.
  async function keep() {
    const local = localFiles(), puts = [], removed = [];
    for (const path of local.keys()) if (known.get(path) !== signature(local.get(path))) puts.push(path);
    for (const path of known.keys()) if (!local.has(path)) removed.push(path);
    if (!puts.length && !removed.length) return;
    await transact('readwrite', (store, answer) => {
      for (const path of puts) {
        const stat = local.get(path);
        store.put({timestamp: stat.mtime, mode: stat.mode, contents: FS.readFile(path)}, path);
      }
      for (const path of removed) store.delete(path);
      answer(true);
    });
    known = new Map();
    for (const path of local.keys()) known.set(path, signature(local.get(path)));
  }

  function takeWebLock(waitMs) {
    return new Promise((resolve) => {
      const options = AbortSignal.timeout ? {signal: AbortSignal.timeout(waitMs)} : {};
      navigator.locks.request(kWebLockName, options, () => new Promise((done) => {
        release = done;
        resolve(true);
      })).catch(() => resolve(false));
    });
  }

  // The lock record: free, or this tab's, or left by a tab that closed while it held it (its
  // lease run out), it is taken; else tried again until `waitMs` have passed.
  async function takeRecordLock(waitMs) {
    const giveUp = performance.now() + waitMs;
    for (;;) {
      const had = await transact('readwrite', (store, answer) => {
        const request = store.get(kLockKey);
        request.onsuccess = () => {
          const r = request.result, now = Date.now();
          const free = !r || r.tab === tab || !(r.until > now);
          if (free) store.put({tab, until: now + kLockLeaseMs}, kLockKey);
          answer(free);
        };
      });
      if (had) return (recordHeld = true);
      if (performance.now() >= giveUp) return false;
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
  }

  function dropRecordLock() {
    if (!recordHeld) return;
    recordHeld = false;
    transact('readwrite', (store) => {
      const request = store.get(kLockKey);
      request.onsuccess = () => { if (request.result && request.result.tab === tab) store.delete(kLockKey); };
    }).catch((error) => console.warn('tessarin: IndexedDB: ' + error));
  }
  window.addEventListener('pagehide', dropRecordLock);

  let filesHeld = false;  // a save of this tab's is under way: from its lock to its end
  async function lockFiles(waitMs) {
    filesHeld = true;
    try {
      if (!(navigator.locks ? await takeWebLock(waitMs) : await takeRecordLock(waitMs))) return false;
      await load();
      return true;
    } catch (error) {
      console.warn('tessarin: IndexedDB: ' + error);
      unlockFiles();
      return false;
    }
  }

  function unlockFiles() {
    filesHeld = false;
    if (release) release();
    release = null;
    dropRecordLock();
  }

  async function keepFiles() {
    try {
      await keep();
      return true;
    } catch (error) {
      console.warn('tessarin: IndexedDB: ' + error);
      return false;
    }
  }

  // A file of the game's as the store holds it (null when it holds none), for the page to hand
  // out; the store's own record is one transaction, so it is never half a save.
  async function storedFile(name) {
    if (!directory) throw new Error('the page has not started yet');
    const path = directory + '/' + name;
    const entry = await transact('readonly', (store, answer) => {
      const request = store.get(path);
      request.onsuccess = () => answer(request.result);
    });
    return entry && entry.contents ? entry.contents : null;
  }

  // Resolves once no save of this tab's is under way (at most `ms` later): the page may go.
  async function whenFilesFree(ms) {
    const giveUp = performance.now() + ms;
    while (filesHeld && performance.now() < giveUp) await new Promise((resolve) => setTimeout(resolve, 25));
  }

  function keyboardWanted(wanted) { hooks.keyboardWanted(wanted); }

  return {context, sleep, nextEvent, present, tone, audioIdle, say, consoleLine, ended, mountFiles,
          lockFiles, unlockFiles, keepFiles, keyboardWanted,
          hooks, keyDown, keyUp, typeText, toggleFullscreen, unlockAudio, storedFile, whenFilesFree};
})();
