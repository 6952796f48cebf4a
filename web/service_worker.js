// Keeps the viewer's files, so that the page served from a web site opens
// again offline: each of them is fetched from the site while it answers (and
// kept again), and taken from what was kept when it does not. Nothing from
// any other site is fetched or kept.
'use strict';

const KEPT = 'trv-viewer';
const SITE_FILES = [
  './', 'index.html', 'viewer.css', 'viewer.js', 'trv.js', 'trv_worker.js', 'example.js',
  'manifest.webmanifest', 'icon-192.png', 'icon-512.png',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(KEPT).then((kept) => kept.addAll(SITE_FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

async function fetchOrKept(request) {
  const kept = await caches.open(KEPT);
  try {
    const response = await fetch(request);
    if (response.ok) await kept.put(request, response.clone());
    return response;
  } catch (error) {
    const found = await kept.match(request, { ignoreSearch: true });
    if (found) return found;
    throw error;
  }
}

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetchOrKept(request));
});
