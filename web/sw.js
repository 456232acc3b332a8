// Keeps the page's files for when its server is gone, and serves them,
// before the network, as one build: the build writes in each file's SHA-256,
// and a file is kept only once it matches. A new build's worker installs
// only when all of its files do, and waits until the page asks for it.
'use strict';
var version = '@WEB_BUILD@';
var sums = {@WEB_SUMS@};
var files = Object.keys(sums);
// One cache per folder of the page that its origin serves.
var scope = self.registration.scope;
var name = 'konzola ' + version + ' ' + scope;

// FILE from the server, past the browser's HTTP cache, which may hold
// another build's, and only as built: a 200 "not found" page or a file cut
// short fails its check.
function fetched(file) {
  return fetch(new Request(file, {cache: 'reload', integrity: sums[file]})).then(function (r) {
    if (!r.ok)
      throw new Error(file + ': ' + r.status);
    return r;
  });
}

function keep(cache, file) {
  return fetched(file).then(function (r) {
    return cache.put(file, r);
  });
}

// Installed only once the cache holds every file: a worker that is
// offered as a new build must run it whole, offline too.
self.addEventListener('install', function (e) {
  e.waitUntil(caches.open(name).then(function (cache) {
    return Promise.all(files.map(function (file) {
      return keep(cache, file);
    })).then(function () {
      return Promise.all(files.map(function (file) {
        return cache.match(file);
      }));
    }).then(function (kept) {
      if (kept.indexOf(undefined) >= 0)
        throw new Error('not every file is kept');
    });
  }));
});

self.addEventListener('message', function (e) {
  if (e.data === 'take')
    self.skipWaiting();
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

// Every file the cache lacks, once more: after the browser or the student
// has cleared it, the page runs offline again once it has been online.
function refill(cache) {
  return Promise.all(files.map(function (file) {
    return cache.match(file).then(function (kept) {
      return kept || keep(cache, file).catch(function () {});
    });
  }));
}

// Why FILE did not come as built, for the page to say: the server does not
// answer, has no such file, or gives another.
function why(file) {
  return fetch(file, {cache: 'no-store'}).then(function (r) {
    return r.ok ? 'damaged' : 'missing';
  }, function () {
    return 'refused';
  });
}

function tell(e, file) {
  return Promise.all([self.clients.get(e.clientId), why(file)]).then(function (both) {
    if (both[0])
      both[0].postMessage({file: file, why: both[1]});
  });
}

self.addEventListener('fetch', function (e) {
  var url = new URL(e.request.url);
  if (e.request.method !== 'GET' || !url.href.startsWith(scope))
    return;
  // The folder itself is the page; index.html?program=... is index.html,
  // and loader.js?BUILD is loader.js.
  var file = url.pathname.slice(new URL(scope).pathname.length) || 'index.html';
  if (!sums[file])
    return;
  e.respondWith(caches.open(name).then(function (cache) {
    return cache.match(file).then(function (kept) {
      if (kept)
        return kept;
      return fetched(file).then(function (r) {
        e.waitUntil(cache.put(file, r.clone()).then(function () {
          return refill(cache);
        }));
        return r;
      }, function (failure) {
        if (e.clientId)
          e.waitUntil(tell(e, file));
        throw failure;
      });
    });
  }));
});
