// The page's console: runs the chosen program, shows what it writes as it
// writes it, and hands it each line typed as a terminal would. The bytes go
// through Module.readBytes, Module.writeBytes and Module.exited, which
// streams.js and start.js call; nothing typed leaves the page.
'use strict';
(function () {
  var programs = ['chargroup', 'balancept', 'digitmax'];
  var chooser = document.getElementById('program');
  var again = document.getElementById('run');
  var screen = document.getElementById('console');
  var line = document.getElementById('line');
  var eof = document.getElementById('eof');
  var status = document.getElementById('status');
  var run = null; // the program running now, or null
  var loaded = {}; // konzola() of each program loaded

  // A piece of console text for one stream, joined to the last piece when
  // that was of the same stream.
  function show(stream, text) {
    if (text === '')
      return;
    var last = screen.lastElementChild;
    if (!last || last.dataset.stream !== stream) {
      last = document.createElement({in: 'kbd', out: 'samp', err: 'strong'}[stream]);
      last.dataset.stream = stream;
      screen.appendChild(last);
    }
    last.textContent += text;
    screen.scrollTop = screen.scrollHeight;
  }

  // What the program has not read yet, as a terminal holds a typed line;
  // an end of input is an empty chunk, read once, as Ctrl-D is.
  function give(r, bytes) {
    r.typed.push(bytes);
    deliver(r);
  }

  function deliver(r) {
    if (!r.waiting || r.typed.length === 0)
      return;
    var chunk = r.typed[0];
    var n = Math.min(chunk.length, r.waiting.room);
    if (n === chunk.length)
      r.typed.shift();
    else
      r.typed[0] = chunk.subarray(n);
    var resolve = r.waiting.resolve;
    r.waiting = null;
    resolve(chunk.subarray(0, n));
  }

  function start() {
    var name = chooser.value;
    screen.textContent = '';
    status.textContent = '';
    delete status.dataset.status;
    line.value = '';
    line.disabled = eof.disabled = false;
    // Each write is decoded as a UTF-8 terminal shows it: a byte that is no
    // whole letter as U+FFFD, a letter split across writes whole.
    var r = {typed: [], waiting: null, decoders: {1: new TextDecoder(), 2: new TextDecoder()}};
    run = r;
    // A program left waiting by a new run never resumes: its read stays
    // unanswered.
    var module = {
      readBytes: function (fd, room) {
        return new Promise(function (resolve) {
          if (run !== r)
            return;
          r.waiting = {room: room, resolve: resolve};
          deliver(r);
        });
      },
      writeBytes: function (fd, bytes) {
        if (run === r)
          show(fd === 2 ? 'err' : 'out', r.decoders[fd === 2 ? 2 : 1].decode(bytes, {stream: true}));
        return true;
      },
      exited: function (code) {
        if (run !== r)
          return;
        show('out', r.decoders[1].decode());
        show('err', r.decoders[2].decode());
        run = null;
        line.disabled = eof.disabled = true;
        status.dataset.status = String(code);
        status.textContent = 'Program ' + name + ' je završio rad, izlazni status ' + code + '.';
        again.focus();
      },
    };
    line.focus();
    if (loaded[name]) {
      loaded[name](module);
      return;
    }
    // Each program's script defines konzola(), which makes a fresh instance
    // of it: loaded once, it runs as often as asked.
    var script = document.createElement('script');
    script.src = name + '.js';
    script.onload = function () {
      loaded[name] = window.konzola;
      if (run === r)
        loaded[name](module);
    };
    document.body.appendChild(script);
  }

  line.addEventListener('keydown', function (e) {
    if (!run)
      return;
    var enter = e.key === 'Enter';
    var ctrlD = e.ctrlKey && !e.altKey && (e.key === 'd' || e.key === 'D');
    if (!enter && !ctrlD)
      return;
    e.preventDefault();
    // Ctrl-D after text hands over the text without a newline, as at a
    // terminal; on an empty line it ends the input.
    var text = line.value + (enter ? '\n' : '');
    line.value = '';
    show('in', text);
    give(run, new TextEncoder().encode(text));
  });

  // The typed text goes first, without a newline, then the end of input.
  eof.addEventListener('click', function () {
    if (!run)
      return;
    var text = line.value;
    line.value = '';
    show('in', text);
    if (text !== '')
      give(run, new TextEncoder().encode(text));
    give(run, new Uint8Array(0));
    line.focus();
  });

  again.addEventListener('click', start);
  chooser.addEventListener('change', function () {
    try {
      history.replaceState(null, '', '?program=' + chooser.value);
    } catch (e) {
      // A page opened from disk may not rewrite its address; no matter.
    }
    start();
  });

  var asked = new URLSearchParams(location.search).get('program');
  if (programs.indexOf(asked) >= 0)
    chooser.value = asked;
  start();
})();
