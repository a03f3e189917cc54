// platform/web/sw.js — the service worker: the page's files kept in the browser under the build
// they came with, so a page once visited plays with the network gone, and a new build replaces
// the old one at the next visit. tools/build-web stamps the build in (its version, and each
// file's name and SHA-256), here and in version.json beside the page.
'use strict';
const kBuild = /* the build */ {"version": "", "files": []};
const kPrefix = 'tessarin ';
const kComplete = '.complete';  // put last: a copy without it is only half made
const kVersionWaitMs = 4000;     // how long a visit waits to hear of a newer build

const cacheName = (version) => kPrefix + version;
const scopePath = () => new URL(self.registration.scope).pathname;

// Every file of a build, each checked against its digest, then the mark that it is whole.
async function keep(build) {
  const cache = await caches.open(cacheName(build.version));
  if (await cache.match(kComplete)) return;
  for (const file of build.files) {
    const response = await fetch(file.name, {cache: 'no-cache'});
    if (!response.ok) throw new Error(`${file.name}: ${response.status}`);
    const bytes = await response.clone().arrayBuffer();
    const digest = [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))]
      .map((b) => b.toString(16).padStart(2, '0')).join('');
    if (digest !== file.sha256) throw new Error(`${file.name} is not of build ${build.version}`);
    await cache.put(file.name, response);
  }
  await cache.put(kComplete, new Response(String(Date.now())));
}

// The newest whole copy: its name; the others go.
async function current() {
  let best = null, bestTime = -1;
  for (const name of await caches.keys()) {
    if (!name.startsWith(kPrefix)) continue;
    const mark = await (await caches.open(name)).match(kComplete);
    const time = mark ? Number(await mark.text()) : -1;
    if (time > bestTime) [best, bestTime] = [name, time];
  }
  return best;
}

async function dropAllBut(keepName) {
  for (const name of await caches.keys())
    if (name.startsWith(kPrefix) && name !== keepName) await caches.delete(name);
}

self.addEventListener('install', (event) => {
  event.waitUntil(keep(kBuild).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(current().then(dropAllBut).then(() => self.clients.claim()));
});

// What the server says the build is now; null when it cannot be asked (no network, no server).
async function latestBuild() {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), kVersionWaitMs);
  try {
    const response = await fetch('version.json', {cache: 'no-store', signal: abort.signal});
    return response.ok ? await response.json() : null;
  } catch (error) {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

// A visit: a newer build is kept whole first and then shown; without the network, the copy
// kept last time.
async function visit(request) {
  let name = await current();
  const latest = await latestBuild();
  if (latest && latest.version && cacheName(latest.version) !== name) {
    try {
      await keep(latest);
      name = cacheName(latest.version);
      await dropAllBut(name);
    } catch (error) {
      console.warn('tessarin: the new build could not be kept: ' + error);
    }
  }
  const kept = name && await (await caches.open(name)).match('index.html');
  return kept || fetch(request);
}

async function kept(request, file) {
  const name = await current();
  const response = name && await (await caches.open(name)).match(file);
  return response || fetch(request);
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== location.origin || !url.pathname.startsWith(scopePath())) return;
  const file = url.pathname.slice(scopePath().length);
  if (request.mode === 'navigate' && (file === '' || file === 'index.html')) event.respondWith(visit(request));
  else if (file !== 'version.json' && file !== 'sw.js' && file !== '') event.respondWith(kept(request, file));
});
