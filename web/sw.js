// Keeps the page's files for when its server is gone, and serves them,
// before the network, as one build: the build writes in each file's SHA-256,
// and a file is kept only once it matches. A new build's worker installs
// only when all of its files do, and waits until the page asks for it.
'use strict';
var version = '@WEB_BUILD@';
// The build writes the hashes' object in place of this string.
var sums = '@WEB_SUMS@';
var files = Object.keys(sums);
// One cache per folder of the page that its origin serves.
var scope = self.registration.scope;
var name = 'konzola ' + version + ' ' + scope;

// FILE as built, at the address the page asks for it (the build's id after
// every name but the page's own), so that what the page has just fetched
// comes from the browser's HTTP cache, not the network again. Only the
// hash decides: a file of another build, there or on the server, or a 200
// "not found" page, or a file cut short, fails it; a copy of another build
// in the HTTP cache is then fetched again from the server. What the page
// asks for and the cache lacks comes from the server alone (FRESH): WebKit's
// worker keeps in memory what it fetched, which the page's cache, once
// cleared, no longer holds.
function fetched(file, where, fresh) {
  var address = where || (file === 'index.html' ? file : file + '?' + version);
  function get(cache) {
    return fetch(new Request(address, {cache: cache, integrity: sums[file]})).then(function (r) {
      if (!r.ok)
        throw new Error(file + ': ' + r.status);
      return r;
    });
  }
  if (fresh)
    return get('reload');
  return get('force-cache').catch(function () {
    return get('reload');
  });
}

// The address the window opened the page at (index.html?program=..., or the
// folder itself), which its HTTP cache holds.
function opened() {
  return self.clients.matchAll({type: 'window', includeUncontrolled: true}).then(function (all) {
    var mine = all.map(function (c) {
      return c.url.split('#')[0];
    }).filter(function (url) {
      var file = new URL(url).pathname.slice(new URL(scope).pathname.length);
      return url.startsWith(scope) && (file === '' || file === 'index.html');
    });
    return mine[0];
  }, function () {
    return undefined;
  });
}

function keep(cache, file) {
  return (file === 'index.html' ? opened() : Promise.resolve()).then(function (where) {
    return fetched(file, where);
  }).then(function (r) {
    return cache.put(file, r);
  });
}

// Every file the cache lacks, from the server, until the cache holds them
// all, in at most TRIES rounds: a cache may drop what it was given (WebKit,
// under load, did).
function fill(cache, tries) {
  return Promise.all(files.map(function (file) {
    return cache.match(file).then(function (kept) {
      return kept || keep(cache, file);
    });
  })).then(function () {
    return Promise.all(files.map(function (file) {
      return cache.match(file);
    }));
  }).then(function (kept) {
    if (kept.indexOf(undefined) < 0)
      return null;
    if (tries <= 1)
      throw new Error('not every file is kept');
    return fill(cache, tries - 1);
  });
}

// A new build's worker installs whatever the server gives now, and waits,
// serving nothing, until the page asks it to fill its cache: it says it is
// ready only once the cache holds every file as built, and only then does
// the page offer it. A server that has only sw.js of a build yet (uploaded
// first) leaves it waiting, and a later load of the page asks again;
// WebKit would not try a worker again whose install had failed on the
// same script.
self.addEventListener('install', function (e) {
  e.waitUntil(caches.open(name).then(function (cache) {
    return fill(cache, 1);
  }).catch(function () {}));
});

self.addEventListener('message', function (e) {
  if (e.data === 'take') {
    self.skipWaiting();
  } else if (e.data && sums[e.data.ask]) {
    // The page asks why a file it lost did not come: a preloaded file's
    // request names no page in WebKit, so the worker could not tell it.
    e.waitUntil(why(e.data.ask).then(function (reason) {
      e.source.postMessage({file: e.data.ask, why: reason});
    }));
  } else if (e.data === 'fill') {
    e.waitUntil(caches.open(name).then(function (cache) {
      return fill(cache, 3);
    }).then(function () {
      e.source.postMessage({ready: version});
    }, function () {}));
  }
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

// After the browser or the student has cleared the cache, the page runs
// offline again once it has been online.
function refill(cache) {
  return fill(cache, 1).catch(function () {});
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
      return fetched(file, null, true).then(function (r) {
        e.waitUntil(cache.put(file, r.clone()).then(function () {
          return refill(cache);
        }));
        return r;
      });
    });
  }));
});
