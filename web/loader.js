// The page's loader: hands the console (page.js) the programs (programs.js)
// once the page is parsed, says in one place every failure that keeps a
// program from running, and, served over HTTP(S), keeps the page for
// offline use (sw.js) and offers a new build when its server has one. The
// page names all three scripts, so that they are fetched at once; every
// file but the page is named by its content.
'use strict';
(function () {
  var build = document.documentElement.dataset.build;
  var sw = null; // the page's workers, once it has them
  var status, script; // the status and the programs' script, once parsed
  var lost = null; // the program whose script the status says is lost

  // The failure KEY (texts.js) of the program NAME, said in the status,
  // which keeps the key. Until the console starts, the line takes nothing.
  function fail(key, name) {
    status.dataset.failure = key;
    texts.put(status, key, {name: name});
  }

  // Runs the program NAME on IO: true once it has begun, and then it ends
  // through IO, a fault too (wasi.js); else the status says why it did
  // not. A program's script that defined nothing did not come, or came cut
  // short: the worker, if any, is asked why.
  function run(name, io) {
    var program = window['konzola_' + name];
    if (typeof program !== 'function') {
      lost = name;
      fail('lost', name);
      if (sw && sw.controller)
        sw.controller.postMessage({again: false});
      return false;
    }
    try {
      program(io);
      return true;
    } catch (e) {
      fail(e && e.needs ? 'needs' : 'wasm', name);
      return false;
    }
  }

  var idle = false; // no program runs: a new build may be offered
  var waiting = null; // a new build's worker, whole, waiting for the word
  var taking = false; // the student has taken it
  var adopting = false; // the page is the build of the worker it takes
  var restored = false; // brought back from the browser's memory (Back)

  // Shown between runs only: taking it reloads the page.
  function offer() {
    if (!idle || !waiting)
      return;
    var box = document.getElementById('update');
    var button = box.querySelector('button');
    texts.put(box.querySelector('p'), 'update');
    texts.put(button, 'take');
    button.onclick = function () {
      taking = button.disabled = true;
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

  // A worker's answer to {again} (sw.js): its build, whether it holds every
  // file as built, and why each file that it could not get did not come.
  function heard(e) {
    var said = e.data;
    if (e.source.state === 'installed') {
      // A new build, offered once whole; or the page's own (the server's,
      // through a worker of the build before), taken without a word.
      if (!said.whole)
        return;
      if (said.build === build) {
        adopting = true;
        e.source.postMessage('take');
      } else {
        waiting = e.source;
        offer();
      }
    } else if (restored && said.build !== build) {
      // Brought back, the page is of another build than the worker now
      // in charge.
      location.reload();
    } else if (lost && status.dataset.failure === 'lost') {
      fail(said.why[script] || 'damaged', lost);
    }
  }

  // A worker installed beside the one that controls the page is a new
  // build. One found waiting tries again the files it lacked; one that has
  // just installed has tried them in this visit.
  function watch(reg) {
    function ask(worker, again) {
      if (worker && sw.controller)
        worker.postMessage({again: again});
    }
    ask(reg.waiting, true);
    reg.addEventListener('updatefound', function () {
      var worker = reg.installing;
      worker.addEventListener('statechange', function () {
        if (worker.state === 'installed')
          ask(worker, false);
      });
    });
    // On a first visit the worker has just been fetched: not again.
    if (sw.controller)
      reg.update().catch(function () {
        // No server now: the next load asks again.
      });
  }

  // Said once the page knows it keeps no copy for offline use: it then
  // works as long as its server does.
  function unkept(key) {
    var p = document.getElementById('offline');
    texts.put(p, key);
    p.hidden = false;
  }

  // Served over HTTP(S), the page is an app, which keeps a copy of its files
  // for when the server is gone. Opened from disk, it has them at hand, and
  // a browser would refuse it its manifest. A frame sandboxed without
  // allow-same-origin has an opaque origin: there it may have no worker.
  function keep() {
    if (self.origin === 'null' || !('serviceWorker' in navigator))
      return unkept('framed');
    sw = navigator.serviceWorker;
    var manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = document.documentElement.dataset.manifest;
    document.head.appendChild(manifest);
    // A build taken in another window takes this one's worker too: its
    // page is then of the old build, and offers the new.
    var controlled = !!sw.controller;
    sw.addEventListener('controllerchange', function () {
      if (adopting) {
        adopting = false;
      } else if (taking) {
        location.reload();
      } else if (controlled) {
        waiting = sw.controller;
        offer();
      }
    });
    sw.addEventListener('message', heard);
    sw.startMessages();
    // Brought back, the page asks the worker now in charge, not the one it
    // had (WebKit keeps that one as its controller, gone redundant).
    window.addEventListener('pageshow', function (e) {
      if (!e.persisted)
        return;
      restored = true;
      sw.ready.then(function (reg) {
        reg.active.postMessage({again: false});
      });
    });
    sw.register('sw.js').then(watch, function () {
      // Missing or damaged; a worker kept from before still serves.
      if (!sw.controller)
        unkept('unkept');
    });
  }

  // The page's words for a frame that runs no script stay hidden.
  document.documentElement.classList.add('run');
  // The loader and the console meet here, once the page is parsed: by then
  // the programs' script has run or failed.
  document.addEventListener('DOMContentLoaded', function () {
    status = document.getElementById('status');
    script = document.querySelector('script[src^="programs."]').getAttribute('src');
    texts.start();
    texts.put(status, 'loading');
    // page.css ends with a mark: missing or cut short, the page is not
    // whole, as without its console, and nothing runs.
    if (getComputedStyle(document.documentElement).getPropertyValue('--whole').trim() !== '1')
      return fail('page');
    if (/^https?:$/.test(location.protocol))
      keep();
    if (typeof konzolaConsole !== 'function')
      return fail('page');
    konzolaConsole({run: run, idle: between});
  });
})();
