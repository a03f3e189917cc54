// platform/web/controls.js — the page's own controls around the game: the poster and progress
// line while it loads, the key bar a touch screen needs, typing on a phone's keyboard, the
// table saved and loaded, and the service worker that keeps the page for playing offline.
// Every key it sends goes through page.js's input calls, as the keyboard's own do.
(function (tessarin) {
  const poster = document.getElementById('poster');
  const progress = document.getElementById('progress');
  const bar = document.getElementById('bar');
  const typing = document.getElementById('typing');
  const typingKey = document.getElementById('typing-key');
  const fullscreenKey = document.getElementById('fullscreen-key');

  // ---- Loading: the poster and the progress line, until the game shows itself ---------------
  Module['setStatus'] = (text) => {
    const m = /\((\d+)\/(\d+)\)/.exec(text);
    if (m && Number(m[2]) > 0)
      progress.textContent = `Loading the game: ${Math.min(99, Math.floor(100 * Number(m[1]) / Number(m[2])))} %`;
    else if (text) progress.textContent = 'Starting the game…';
  };
  const abort = Module['onAbort'];
  Module['onAbort'] = (what) => {
    progress.textContent = 'The game could not start: see below';
    abort(what);
  };

  // The first picture replaces the poster; then the page is kept for playing offline (after the
  // game's own files, so the two never share the line).
  tessarin.hooks.shown = () => {
    poster.hidden = true;
    keepOffline();
  };

  function keepOffline() {
    if (!('serviceWorker' in navigator)) return;  // only on localhost or https
    navigator.serviceWorker.register('sw.js').catch((error) => console.warn('tessarin: offline copy: ' + error));
  }

  // ---- The key bar ----------------------------------------------------------------------------
  // Shown where the first input is a touch, or the device's pointer is a finger; out of the way
  // otherwise. Each key sends what the keyboard's key of that place sends: down as the finger
  // presses it, up as it lets go.
  function showBar() {
    document.body.classList.add('touch');
  }
  if (window.matchMedia && matchMedia('(pointer: coarse)').matches) showBar();
  tessarin.hooks.touched = showBar;

  for (const button of bar.querySelectorAll('[data-code]')) {
    const code = button.dataset.code;
    let pointer = null;
    const up = (e) => {
      if (e.pointerId !== pointer) return;
      pointer = null;
      button.classList.remove('held');
      tessarin.keyUp(code);
    };
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();  // the focus stays where it is: the canvas, or the text input
      if (pointer !== null) return;
      pointer = e.pointerId;
      button.setPointerCapture(e.pointerId);
      button.classList.add('held');
      tessarin.unlockAudio();
      tessarin.keyDown(code, '', false);
    });
    button.addEventListener('pointerup', up);
    button.addEventListener('pointercancel', up);
    button.addEventListener('lostpointercapture', up);
    button.addEventListener('contextmenu', (e) => e.preventDefault());
  }

  // Full screen is the page's, as Alt+Enter is; where the browser has none for a page (an
  // iPhone), installing the page gives it the whole screen instead.
  if (!document.fullscreenEnabled) fullscreenKey.hidden = true;
  fullscreenKey.addEventListener('pointerdown', (e) => e.preventDefault());
  fullscreenKey.addEventListener('click', () => tessarin.toggleFullscreen());

  // ---- Typing on a phone: its own keyboard, raised over a text input nobody sees ------------
  // What the input gains is typed, what it loses is Backspace, each as soon as the keyboard has
  // settled on it (a word being composed comes when it is done). The input always holds some
  // text, so a Backspace always has something to take.
  const kFiller = '        ';
  let held = kFiller;  // what the input held when last looked at

  function refill() {
    typing.value = held = kFiller;
    typing.setSelectionRange(kFiller.length, kFiller.length);
  }

  function takeTyped() {
    const now = [...typing.value], before = [...held];
    let same = 0;
    while (same < now.length && same < before.length && now[same] === before[same]) ++same;
    tessarin.typeText('\b'.repeat(before.length - same) + now.slice(same).join(''));
    held = typing.value;
    if (now.length < 4 || now.length > 64) refill();
  }
  typing.addEventListener('input', (e) => {
    if (!e.isComposing) takeTyped();
  });
  typing.addEventListener('compositionend', takeTyped);

  function raiseKeyboard() {
    refill();
    typing.focus({preventScroll: true});
  }
  typingKey.addEventListener('pointerdown', (e) => e.preventDefault());
  typingKey.addEventListener('click', () => {
    if (document.activeElement === typing) typing.blur();
    else raiseKeyboard();
  });

  // The machine saw the game wait on the keyboard alone (the name line): the keyboard's button
  // comes first; once the game reads no more, the phone's keyboard goes down again.
  tessarin.hooks.keyboardWanted = (wanted) => {
    bar.classList.toggle('typing', wanted);
    if (!wanted && document.activeElement === typing) typing.blur();
  };

  tessarin.hooks.ended = () => {
    bar.classList.remove('typing');
    if (document.activeElement === typing) typing.blur();
  };

  // ---- The table, saved and loaded ------------------------------------------------------------
  const kTableBytes = 2600;
  const kImportKey = 'tessarin loaded table';

  // "hiscore.dat" exactly as the browser keeps it, for the desktop game or another browser.
  document.getElementById('save-scores').addEventListener('click', async () => {
    try {
      const bytes = await tessarin.storedFile('hiscore.dat');
      if (!bytes) return tessarin.say('tessarin: this browser keeps no high scores yet: there is nothing to save');
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
      link.download = 'hiscore.dat';
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    } catch (error) {
      tessarin.say('tessarin: the high scores cannot be saved from here: ' + error.message);
    }
  });

  // A table from elsewhere is looked at here, then placed into the game's as the page starts
  // again (takeImport), so the game reads it as it reads the table at every start.
  const file = document.getElementById('scores-file');
  document.getElementById('load-scores').addEventListener('click', () => file.click());
  file.addEventListener('change', async () => {
    const chosen = file.files[0];
    file.value = '';
    if (!chosen) return;
    if (chosen.size !== kTableBytes)
      return tessarin.say(`tessarin: ${chosen.name} is no high-score table: it holds ${chosen.size} bytes, ` +
                          `not ${kTableBytes}; nothing was loaded`);
    try {
      const bytes = new Uint8Array(await chosen.arrayBuffer());
      sessionStorage.setItem(kImportKey, JSON.stringify({name: chosen.name, bytes: btoa(String.fromCharCode(...bytes))}));
    } catch (error) {
      return tessarin.say(`tessarin: ${chosen.name} cannot be loaded here: ${error.message}`);
    }
    progress.textContent = 'Loading the table…';
    await tessarin.whenFilesFree(10000);  // a save under way ends first
    location.reload();
  });

  // The table loaded before this start, once: its bytes and its file's name into the game's
  // memory; 1 when there was one.
  tessarin.takeImport = (address, size, nameAddress, nameSize) => {
    let loaded = null;
    try {
      loaded = JSON.parse(sessionStorage.getItem(kImportKey));
      sessionStorage.removeItem(kImportKey);
    } catch (error) {
      return 0;
    }
    if (!loaded || typeof loaded.bytes !== 'string') return 0;
    const bytes = Uint8Array.from(atob(loaded.bytes), (c) => c.charCodeAt(0));
    if (bytes.length !== size) return 0;
    HEAPU8.set(bytes, address);
    stringToUTF8(String(loaded.name), nameAddress, nameSize);
    return 1;
  };

  // ---- Demos: every visit recorded (web.cpp writes it as it goes); shared and downloaded ------
  const kVisitDemo = '/visit.demo', kSharedDemo = '/shared.demo', kSharedMode = '/shared.mode';
  const kLinkMost = 32768;  // an address past this is more than some browsers keep
  const shareLine = document.getElementById('share-line');
  const shareLink = document.getElementById('share-link');
  const watch = document.getElementById('watch');

  async function squeezed(text, how) {  // the browser's own deflate, either way
    const stream = new Blob([text]).stream().pipeThrough(how);
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }
  const toLink = (bytes) => btoa(String.fromCharCode(...bytes)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  const fromLink = (text) => Uint8Array.from(atob(text.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0));

  function visit() {
    try {
      return FS.readFile(kVisitDemo, {encoding: 'utf8'});
    } catch (error) {
      return null;
    }
  }

  function downloadDemo(text) {
    const stamp = new Date().toISOString().replace(/[-:]/g, '').replace('T', '-').slice(0, 15);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], {type: 'text/plain'}));
    link.download = `tessarin-${stamp}.demo`;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  document.getElementById('download-demo').addEventListener('click', () => {
    const text = visit();
    if (!text) return tessarin.say('tessarin: nothing of this visit is recorded yet');
    downloadDemo(text);
  });

  // The recording so far, deflated into the address's fragment, which no server sees; past what
  // an address may hold, the file instead.
  document.getElementById('share').addEventListener('click', async () => {
    const text = visit();
    if (!text) return tessarin.say('tessarin: nothing of this visit is recorded yet');
    if (typeof CompressionStream === 'undefined') {
      tessarin.say('tessarin: this browser cannot pack a game into a link: here is the file instead');
      return downloadDemo(text);
    }
    const link = location.href.split('#')[0] + '#demo=' + toLink(await squeezed(text, new CompressionStream('deflate-raw')));
    if (link.length > kLinkMost) {
      tessarin.say(`tessarin: this game is too long for a link (${link.length} characters): here is the file instead`);
      return downloadDemo(text);
    }
    shareLink.href = link;
    shareLink.textContent = link.length > 80 ? link.slice(0, 60) + '…' : link;
    shareLine.hidden = false;
    try {
      await navigator.clipboard.writeText(link);
    } catch (error) {
      // no clipboard for the page: the link is there to copy
    }
  });

  // Opened from a link: the demo unpacked before the game starts; web.cpp plays it, at once
  // (#demo=) or in real time (#watch=), then hands the game over.
  const opened = /^#(demo|watch)=([A-Za-z0-9_-]+)$/.exec(location.hash);
  if (opened) {
    watch.hidden = opened[1] === 'watch';
    watch.addEventListener('click', () => {
      location.hash = '#watch=' + opened[2];
      location.reload();
    });
    Module['preRun'] = [].concat(Module['preRun'] || [], () => {
      addRunDependency('tessarin shared demo');
      squeezed(fromLink(opened[2]), new DecompressionStream('deflate-raw'))
        .then((bytes) => {
          FS.writeFile(kSharedDemo, bytes);
          FS.writeFile(kSharedMode, opened[1]);
        })
        .catch((error) => tessarin.say('tessarin: the link holds no game this page can play: ' + error.message))
        .finally(() => removeRunDependency('tessarin shared demo'));
    });
  }
})(Module['tessarin']);
