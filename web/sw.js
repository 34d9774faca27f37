// The game's service worker: keeps every file of one build for offline play. Each build has a
// cache of its own, named by a hash of its files (filled in by web/site.mjs), so a new build
// installs beside the old one; the page lets it take over once the running build has loaded,
// and the old cache goes when it does. The page's own files are cached when it installs; the
// level scenes the page fetches as play reaches them (under assets/, tagged ?v=BUILD) are kept
// as they come, so that every level played or fetched ahead plays offline.
'use strict';
const BUILD = '@BUILD@';
const FILES = @FILES@;
const CACHE = 'boxpack-' + BUILD;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names
        .filter((name) => name.startsWith('boxpack-') && name !== CACHE)
        .map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

self.addEventListener('message', (event) => {
  if (event.data === 'activate') self.skipWaiting();
});

// A scene asked for by a page of another build is refused with the build this worker keeps:
// that page reloads into it rather than play one build's level in another's engine.
function otherBuild() {
  return new Response('another build', {status: 409, headers: {'X-Boxpack-Build': BUILD}});
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  const scene = url.pathname.startsWith(scope.pathname + 'assets/');
  if (scene && url.searchParams.has('v') && url.searchParams.get('v') !== BUILD) {
    event.respondWith(otherBuild());
    return;
  }
  event.respondWith(
    caches.open(CACHE).then((cache) => cache.match(request, {ignoreSearch: true}).then((hit) => {
      if (hit || !scene) return hit || fetch(request);
      // Kept before the page has it: a page that has a scene can play it offline next time.
      return fetch(request).then((response) => response.ok ?
        cache.put(new URL(url.pathname, url.origin).href, response.clone()).then(() => response) :
        response);
    })));
});
