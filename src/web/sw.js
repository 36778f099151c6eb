// The site's service worker: it keeps this build's files, so that a visit with no network
// still runs the program. Every request for them goes to the server first, as without it (a
// new build is seen at once); only when the server cannot be reached is the kept copy used.
// The files are kept under the build's own name (its files' digest, written in by the build:
// src/web/stamp_worker.mjs), so that a new build, whose worker differs in that name, brings
// its own whole set and drops the old one: the kept files are always one build's.
const kBuild = '@SPRINGS_WEB_BUILD@';
const kFiles = [@SPRINGS_WEB_FILES@];
const kCache = `springs-${kBuild}`;

self.addEventListener('install', (event) => {
  // Asked of the server again (its copies revalidated), so that what is kept is what it has
  // now; a file missing fails the install, and the previous build's worker stays.
  const requests = kFiles.map((file) => new Request(file, { cache: 'no-cache' }));
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(requests)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('springs-') && name !== kCache) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(fetch(request).catch(async () => {
    const cache = await caches.open(kCache);
    // The page's address carries the program's arguments in its fragment, which a request
    // never has; the folder's own address is the page.
    const kept = await cache.match(request, { ignoreSearch: true }) ??
                 (request.mode === 'navigate' ? await cache.match('index.html') : undefined);
    return kept ?? Response.error();
  }));
});
