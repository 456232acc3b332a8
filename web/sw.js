// Keeps the page's files for when its server is gone, and serves them,
// before the network, as one build: the build writes in each file's SHA-256,
// and a file is kept only once its bytes match. Every file but the page is
// named by its content, so a name not yet uploaded is missing, never
// another build's bytes. A new build's worker is offered only once all of
// its files match, and waits until the page asks for it.
'use strict';
// The build writes its id, and the hashes' object in place of this string.
var build = '@WEB_BUILD@';
var sums = '@WEB_SUMS@';
var files = Object.keys(sums);
// One cache per build and folder of the page that its origin serves.
var scope = self.registration.scope;
var name = 'konzola ' + build + ' ' + scope;
// What this worker has asked the server for in this visit, each file once
// (a promise of its bytes as built), and why each of those that did not
// come failed: a visit starts with a load of the page.
var asked = {};
var why = {};

function visit() {
  asked = {};
}

function base64(buffer) {
  return btoa(String.fromCharCode.apply(null, new Uint8Array(buffer)));
}

// The address the window opened the page at (index.html?program=..., or the
// folder itself), which its HTTP cache holds.
function opened() {
  return self.clients.matchAll({type: 'window', includeUncontrolled: true}).then(function (all) {
    return all.map(function (c) {
      return c.url.split('#')[0];
    }).filter(function (url) {
      var file = new URL(url).pathname.slice(new URL(scope).pathname.length);
      return url.startsWith(scope) && (file === '' || file === 'index.html');
    })[0];
  }, function () {
    return undefined;
  });
}

// FILE from the server, once a visit: its bytes and type, as built, or a
// failure whose reason (refused, missing, damaged) WHY keeps, for the page
// to say. What the page has just fetched comes from the browser's HTTP cache;
// once a file has failed, the next visit asks the server whether it changed.
// NETWORK, if given, gets the server's answer for the page even when it is
// not as built.
function got(file, network) {
  if (asked[file])
    return asked[file];
  var mode = why[file] ? 'no-cache' : 'force-cache';
  asked[file] = (file === 'index.html' ? opened() : Promise.resolve()).then(function (where) {
    return fetch(where || file, {cache: mode});
  }).then(function (r) {
    if (!r.ok)
      throw 'missing';
    var type = r.headers.get('Content-Type');
    return r.arrayBuffer().then(function (bytes) {
      return crypto.subtle.digest('SHA-256', bytes).then(function (d) {
        if ('sha256-' + base64(d) !== sums[file]) {
          if (network)
            network(new Response(bytes, {status: r.status, headers: {'Content-Type': type}}));
          throw 'damaged';
        }
        delete why[file];
        return {bytes: bytes, type: type};
      });
    });
  }, function (e) {
    throw typeof e === 'string' ? e : 'refused';
  });
  asked[file].catch(function (reason) {
    why[file] = reason;
  });
  return asked[file];
}

function response(kept) {
  return new Response(kept.bytes, {headers: {'Content-Type': kept.type}});
}

// FILE's BYTES into CACHE, checked there, in at most TRIES puts.
function put(cache, file, bytes, tries) {
  return cache.put(file, response(bytes)).then(function () {
    return cache.match(file);
  }).then(function (there) {
    if (!there && tries > 1)
      return put(cache, file, bytes, tries - 1);
    if (!there)
      throw new Error(file + ' is not kept');
  });
}

// Every file the cache lacks, each fetched once a visit: the cache holds
// them all, or it fails. A cache may drop what it was given (WebKit, under
// load, did): it is given the same bytes again, not a second download.
function fill(cache) {
  return Promise.all(files.map(function (file) {
    return cache.match(file).then(function (kept) {
      if (kept)
        return null;
      return got(file).then(function (bytes) {
        return put(cache, file, bytes, 3);
      });
    });
  }));
}

// A new build's worker installs whatever the server gives now, and waits,
// serving nothing, until the page asks for it: it says it is whole only
// once the cache holds every file as built, and only then does the page
// offer it. A server that has only sw.js of a build yet (uploaded first)
// leaves it waiting, and a later load of the page asks it to try again;
// WebKit would not try a worker again whose install had failed on the same
// script.
self.addEventListener('install', function (e) {
  e.waitUntil(caches.open(name).then(fill).catch(function () {}));
});

// Asked {again}, the worker answers once it has tried every file it lacks:
// its build, whether its cache holds every file as built, and why each
// file that did not come failed. A load of the page that finds this worker
// waiting is a visit of its own (again); the load during which it
// installed is not. 'take' is the student's word for a waiting worker.
self.addEventListener('message', function (e) {
  if (e.data === 'take')
    return self.skipWaiting();
  if (e.data.again)
    visit();
  e.waitUntil(caches.open(name).then(fill).then(function () {
    return true;
  }, function () {
    return false;
  }).then(function (whole) {
    e.source.postMessage({build: build, whole: whole, why: why});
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
  if (e.request.mode === 'navigate')
    visit();
  // The folder itself is the page, and index.html?program=... is index.html.
  var file = url.pathname.slice(new URL(scope).pathname.length) || 'index.html';
  if (!sums[file])
    return;
  // What the page asks for and the cache lacks (cleared by the browser or
  // the student) comes from the server, and with it the rest, so that the
  // page runs offline again once it has been online. A page that is not
  // this build's is another build, being uploaded: the page the server has
  // is given, and kept by no cache.
  e.respondWith(caches.open(name).then(function (cache) {
    return cache.match(file).then(function (kept) {
      if (kept)
        return kept;
      var network = null;
      var given = got(file, file === 'index.html' && function (r) {
        network = r;
      });
      e.waitUntil(given.then(function () {
        return fill(cache);
      }).catch(function () {}));
      return given.then(response, function (reason) {
        if (network)
          return network;
        throw new Error(file + ': ' + reason);
      });
    });
  }));
});
