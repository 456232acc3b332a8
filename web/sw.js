// Keeps the page's files for when its server is gone: filled in full when
// the page first registers it, then served from, before the network. A
// build whose files differ has another version, which the browser installs
// beside this one and uses once no window of the page is open.
'use strict';
var version = '@WEB_VERSION@';
var files = [@WEB_FILES@];
// One cache per folder of the page that its origin serves.
var scope = self.registration.scope;
var name = 'konzola ' + version + ' ' + scope;

self.addEventListener('install', function (e) {
  e.waitUntil(caches.open(name).then(function (cache) {
    // Past the browser's HTTP cache, which may hold another build's.
    return cache.addAll(files.map(function (file) {
      return new Request(file, {cache: 'reload'});
    }));
  }));
});

self.addEventListener('activate', function (e) {
  e.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) {
      return n !== name && n.startsWith('konzola ') && n.endsWith(' ' + scope);
    }).map(function (n) {
      return caches.delete(n);
    }));
  }).then(function () {
    // The window that registered the worker takes its files from it too.
    return self.clients.claim();
  }));
});

self.addEventListener('fetch', function (e) {
  var url = new URL(e.request.url);
  if (e.request.method !== 'GET' || !url.href.startsWith(scope))
    return;
  // The folder itself is the page; index.html?program=... is index.html.
  var file = url.pathname.slice(new URL(scope).pathname.length) || 'index.html';
  if (files.indexOf(file) < 0)
    return;
  e.respondWith(caches.open(name).then(function (cache) {
    return cache.match(file);
  }).then(function (kept) {
    return kept || fetch(e.request);
  }));
});
