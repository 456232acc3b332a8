// The page's loader: runs the console (page.js) and hands it the programs
// (programs.js), both named by the page itself after this script, so that
// all three are fetched at once; runs nothing that is not this build's own,
// says every failure in words,
// and, served over HTTP(S), keeps the page for offline use (sw.js) and
// offers a new build when its server has one. Every file but the page is
// named by its content: the page names its build's own bytes.
'use strict';
var konzolaLoader = (function () {
  // The page's build, its own hash, as the worker tells the builds apart.
  var build = document.documentElement.dataset.build;
  // What the worker may say of a file it could not give (sw.js).
  var reasons = ['refused', 'missing', 'damaged'];
  var status = null; // the status and the line, once the page is parsed
  var line = null;
  // A frame sandboxed without allow-same-origin has an opaque origin:
  // there the page may have no worker and no storage.
  var opaque = self.origin === 'null';
  var served = /^https?:$/.test(location.protocol);
  var idle = false; // no program runs: a new build may be offered
  var waiting = null; // a new build's worker, installed, waiting for the word
  var taking = false;
  var lost = null; // the program whose failure the status says
  var adopting = false; // the page is the build of the worker it takes

  // A failure: its key, which the status keeps and whose words it says
  // (texts.js), and the program.
  function say(key, name) {
    return {key: key, name: name};
  }

  // The page shows the failure, its line off, when its own script is lost.
  function fail(key) {
    texts.put(status, key);
    status.dataset.failure = key;
    line.readOnly = document.getElementById('eof').disabled = true;
  }

  // The programs come in one script, programs.js, that the page names
  // after this one: it has run, or failed, once the page is parsed. Its
  // load and its failure are seen here as they happen.
  var programs = null; // 'loaded' or 'lost', once it is in or failed
  var script = null; // its name, programs.HASH.js
  ['load', 'error'].forEach(function (kind) {
    document.addEventListener(kind, function (e) {
      var file = e.target.tagName === 'SCRIPT' && /[^/]*$/.exec(e.target.src)[0];
      if (/^programs\.[0-9a-f]+\.js$/.test(file)) {
        script = file;
        programs = kind === 'load' ? 'loaded' : 'lost';
      }
    }, true);
  });

  // The console, page.js, which the page names too, hands in its start;
  // one that never did was lost or cut short.
  var begin = null;
  function consoled(start) {
    begin = start;
  }

  // NAME's function, to READY, or its failure, to FAILED: once the page is
  // parsed, as programs.js has run or failed by then.
  function load(name, ready, failed) {
    parsed(function () {
      var factory = window['konzola_' + name];
      if (typeof factory === 'function') {
        ready(factory);
      } else if (programs === 'lost') {
        lost = name;
        failed(say('lost', name));
        // The worker, if any, says why the server did not give it.
        if (served && navigator.serviceWorker && navigator.serviceWorker.controller)
          navigator.serviceWorker.controller.postMessage({why: script});
      } else {
        failed(say('broken', name));
      }
    });
  }

  // Runs FACTORY's program on MODULE; its failure, or null. Once begun,
  // the program ends through the module, a fault too (wasi.js); what comes
  // here is a module that this page cannot run.
  function run(name, factory, module) {
    try {
      var ready = factory(module);
      if (ready && ready.catch)
        ready.catch(function () {});
      return null;
    } catch (e) {
      return say(e && e.needs ? 'needs' : 'wasm', name);
    }
  }

  // Shown between runs only: taking it reloads the page.
  function offer() {
    if (!idle || !waiting)
      return;
    var box = document.getElementById('update');
    texts.put(box.querySelector('p'), 'update');
    var button = box.querySelector('button');
    texts.put(button, 'take');
    button.onclick = function () {
      taking = true;
      button.disabled = true;
      if (waiting.state === 'activated')
        location.reload();
      else
        waiting.postMessage('take');
    };
    box.hidden = false;
  }

  function between(yes) {
    idle = yes;
    offer();
  }

  // A worker installed beside the one that controls the page is a new
  // build, offered once it says it holds every file as built.
  function watch(reg) {
    // A worker found waiting tries again the files it lacked; one that has
    // just installed has tried them in this visit.
    function check(worker, again) {
      if (worker && navigator.serviceWorker.controller)
        worker.postMessage({fill: again ? 'again' : 'now'});
    }
    check(reg.waiting, true);
    reg.addEventListener('updatefound', function () {
      var worker = reg.installing;
      worker.addEventListener('statechange', function () {
        if (worker.state === 'installed')
          check(worker, false);
      });
    });
    // On a first visit the worker has just been fetched: not again.
    if (navigator.serviceWorker.controller)
      reg.update().catch(function () {
        // No server now: the next load asks again.
      });
  }

  // THEN, once the page is parsed and its words are in its edition: at
  // once if they are.
  var queued = [];
  function parsed(then) {
    if (queued)
      queued.push(then);
    else
      then();
  }
  document.addEventListener('DOMContentLoaded', function () {
    status = document.getElementById('status');
    line = document.getElementById('line');
    texts.start();
    if (status.dataset.failure === 'loading')
      texts.put(status, 'loading');
    // page.css ends with a mark: missing or cut short, it is said as a
    // script would be, and nothing runs.
    var look = getComputedStyle(document.documentElement).getPropertyValue('--whole').trim();
    if (look !== '1') {
      queued = [];
      fail('style');
      return;
    }
    var then = queued;
    queued = null;
    then.forEach(function (f) {
      f();
    });
    if (typeof begin === 'function')
      begin();
    else
      fail(begin || 'page');
  });

  // The page's words for a frame that runs no script stay hidden.
  document.documentElement.classList.add('run');
  var asked = (new URLSearchParams(location.search).get('program') || '').toLowerCase();
  parsed(start);
  return {load: load, run: run, between: between, console: consoled};

  function start() {
    var chooser = document.getElementById('program');
    // Chosen as soon as it is parsed, not once page.js runs: a screen
    // reader would announce the list's change.
    if (Array.from(chooser.options).some(function (o) {
      return o.value === asked;
    }))
      chooser.value = asked;
    if (served && (opaque || !('serviceWorker' in navigator)))
      unkept('framed');
    else if (served)
      keep();
  }

  // Said once the page knows it keeps no copy for offline use: it then
  // works as long as its server does.
  function unkept(key) {
    var p = document.getElementById('offline');
    texts.put(p, key);
    p.hidden = false;
  }

  // Served over HTTP(S), the page is an app, which keeps a copy of its files
  // for when the server is gone (sw.js). Opened from disk, it has them at
  // hand, and a browser would refuse it its manifest.
  function keep() {
    var manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = document.documentElement.dataset.manifest;
    document.head.appendChild(manifest);
    // A build taken in another window takes this one's worker too: its
    // page is then of the old build, and offers the new.
    var controlled = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener('controllerchange', function () {
      if (adopting) {
        adopting = false;
      } else if (taking) {
        location.reload();
      } else if (controlled) {
        waiting = navigator.serviceWorker.controller;
        offer();
      }
    });
    // The worker's word on a file, once the page has asked for it.
    navigator.serviceWorker.addEventListener('message', function (e) {
      var data = e.data || {};
      if (data.ready && e.source && e.source.state === 'installed') {
        // The page is this build already (the server's, through a worker
        // of the build before): it takes the worker without a word.
        if (data.ready === build) {
          adopting = true;
          e.source.postMessage('take');
        } else {
          waiting = e.source;
          offer();
        }
      }
      // A page brought back from the browser's memory (Back) is reloaded
      // when the worker now holds another build.
      if (data.build && data.build !== build)
        location.reload();
      if (reasons.indexOf(data.why) < 0)
        return;
      if (status.dataset.failure === 'lost' && data.file === script) {
        status.dataset.failure = data.why;
        texts.put(status, data.why, {name: lost});
      }
    });
    navigator.serviceWorker.startMessages();
    // Brought back, the page asks the worker now in charge, not the one it
    // had (WebKit keeps that one as its controller, gone redundant).
    window.addEventListener('pageshow', function (e) {
      if (e.persisted)
        navigator.serviceWorker.ready.then(function (reg) {
          reg.active.postMessage('build');
        });
    });
    navigator.serviceWorker.register('sw.js').then(watch, function () {
      // Missing or damaged; a worker kept from before still serves.
      if (!navigator.serviceWorker.controller)
        unkept('unkept');
    });
  }
})();
