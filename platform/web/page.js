// platform/web/page.js — the page's side of the browser backend (web.cpp calls it as
// Module.tessarin): keys and mouse queued for the game, its waits, the canvas, the speaker on
// Web Audio, the console element, and the game's files kept in IndexedDB under a Web Lock.
Module['tessarin'] = (function () {
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const consoleElement = document.getElementById('console');
  const again = document.getElementById('again');

  // ---- Input: queued as it comes, taken by the game when it next looks -----------------------
  const kKeyDown = 1, kKeyUp = 2, kPointer = 3, kFocusLost = 4, kShown = 5;
  const events = [];
  let wake = null;  // ends the game's wait for input

  function post(kind, x, y, buttons, code, text) {
    events.push({kind, x, y, buttons, code: code || '', text: text || ''});
    if (wake) wake();
  }

  // The browser keeps its own shortcuts (with Ctrl or Meta), reloading and its full screen;
  // every other key is the game's alone, F12 too. The game sees every key either way.
  function browserKeeps(e) {
    return e.ctrlKey || e.metaKey || e.code === 'F5' || e.code === 'F11';
  }

  let gameOver = false;  // after the end the keys are the page's again (Play again)
  const swallowed = new Set();  // Alt+Enter is the page's: its Enter never reaches the game
  window.addEventListener('keydown', (e) => {
    if (gameOver) return;
    unlockAudio();
    if ((e.code === 'Enter' || e.code === 'NumpadEnter') && e.altKey) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      swallowed.add(e.code);
      return;
    }
    if (!browserKeeps(e)) e.preventDefault();
    if (swallowed.has(e.code)) return;
    const typed = [...e.key].length === 1 ? e.key : '';  // one character, or a named key
    post(kKeyDown, e.repeat ? 1 : 0, 0, 0, e.code, typed);
  });
  window.addEventListener('keyup', (e) => {
    if (gameOver) return;
    if (!browserKeeps(e)) e.preventDefault();
    if (swallowed.delete(e.code)) return;
    post(kKeyUp, 0, 0, 0, e.code);
  });

  // The game pixel under the pointer, wherever the canvas is and however large.
  function pointer(e) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * 320 / r.width);
    const y = Math.floor((e.clientY - r.top) * 200 / r.height);
    post(kPointer, Math.min(319, Math.max(0, x)), Math.min(199, Math.max(0, y)), e.buttons & 7);
  }
  canvas.addEventListener('pointermove', pointer);
  canvas.addEventListener('pointerdown', (e) => {
    unlockAudio();
    canvas.setPointerCapture(e.pointerId);  // its release counts wherever the pointer goes
    e.preventDefault();
    pointer(e);
  });
  canvas.addEventListener('pointerup', pointer);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  window.addEventListener('blur', () => post(kFocusLost, 0, 0, 0));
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
  // The pixels as the game left them; the page scales them to its 4:3 box. Nothing is drawn
  // while the page is hidden (false): the game draws it again once it shows.
  function present(address, width, height) {
    if (document.hidden) return 0;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, address, width * height * 4);
    context.putImageData(new ImageData(bytes, width, height), 0, 0);
    return 1;
  }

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
    if (audio) audio.ctx.close().catch(() => {});
    audio = null;
    again.hidden = false;
    again.focus();
  }
  again.addEventListener('click', () => location.reload());
  // A page that cannot start (its data or code did not load) says so where the game would.
  Module['onAbort'] = (what) => say('tessarin: the page could not start (' + what + ')');

  // ---- Files ------------------------------------------------------------------------------
  // The game's own files live in an IndexedDB-backed directory. Saves from other tabs reach it
  // only through IndexedDB, so a save takes a Web Lock, reads IndexedDB back under it, and
  // writes IndexedDB before it lets go; the game goes on once the transaction has committed.
  const kLockName = 'tessarin files';
  let release = null;

  function mountFiles(directory) {
    FS.mkdir(directory);
    FS.mount(IDBFS, {}, directory);
  }

  function sync(populate) {
    return new Promise((resolve) => {
      try {
        FS.syncfs(populate, (error) => {
          if (error) console.warn('tessarin: IndexedDB: ' + error);
          resolve(!error);
        });
      } catch (error) {
        console.warn('tessarin: IndexedDB: ' + error);
        resolve(false);
      }
    });
  }

  function takeLock(waitMs) {
    if (!navigator.locks) return Promise.resolve(true);  // no other tab can be told: alone
    return new Promise((resolve) => {
      const options = AbortSignal.timeout ? {signal: AbortSignal.timeout(waitMs)} : {};
      navigator.locks.request(kLockName, options, () => new Promise((done) => {
        release = done;
        resolve(true);
      })).catch(() => resolve(false));
    });
  }

  async function lockFiles(waitMs) {
    if (!(await takeLock(waitMs))) return false;
    if (await sync(true)) return true;
    unlockFiles();
    return false;
  }

  function unlockFiles() {
    if (release) release();
    release = null;
  }

  function keepFiles() {
    return sync(false);
  }

  return {sleep, nextEvent, present, tone, audioIdle, say, consoleLine, ended, mountFiles,
          lockFiles, unlockFiles, keepFiles};
})();
