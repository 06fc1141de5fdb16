// Keeps every file of the page, so the game starts with no network after the first visit.
// scripts/web writes files.js beside this: the list of files and a version of their contents.
'use strict';
importScripts('files.js'); // self.LD_FILES, self.LD_VERSION
const CACHE = 'little-depot-' + self.LD_VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(self.LD_FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('little-depot-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin) return;
  // The page's own address with a query (a scenario) is still the page.
  const key = url.pathname.endsWith('/') || url.pathname.endsWith('/index.html') ? 'index.html' : null;
  event.respondWith(caches.open(CACHE).then((c) =>
    c.match(key || event.request, { ignoreSearch: !!key }).then((hit) => hit || fetch(event.request))));
});
