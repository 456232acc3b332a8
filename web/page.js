// The page's console: runs the chosen program, shows what it writes as it
// writes it, and hands it each line typed as a terminal would. The bytes go
// through Module.readBytes, Module.writeBytes and Module.exited, which
// streams.js and start.js call; nothing typed leaves the page. The scripts
// come through konzolaLoader (loader.js).
'use strict';
(function () {
  var programs = ['chargroup', 'balancept', 'digitmax'];
  var chooser = document.getElementById('program');
  var notice = document.getElementById('notice');
  var again = document.getElementById('run');
  var screen = document.getElementById('console');
  var entry = document.getElementById('entry');
  var line = document.getElementById('line');
  var eof = document.getElementById('eof');
  var end = document.getElementById('end');
  var status = document.getElementById('status');
  var run = null; // the program running now, or null
  var loader = konzolaLoader;
  var kept = false; // a frame is asked for to bring the console into view

  // A piece of console text for one stream, joined to the last piece when
  // that was of the same stream.
  function show(stream, piece) {
    if (piece === '')
      return;
    var last = screen.lastElementChild;
    if (!last || last.dataset.stream !== stream) {
      last = document.createElement({in: 'kbd', end: 'kbd', out: 'samp', err: 'strong'}[stream]);
      last.dataset.stream = stream;
      screen.appendChild(last);
    }
    last.textContent += piece;
    keep();
  }

  // On a short screen (a phone with its keyboard up, a page zoomed in) the
  // last line written, and under it the line typed into or, at the end, the
  // status, are what stays in view. Once a frame, so that a burst of writes
  // lays the page out once.
  function keep() {
    if (kept)
      return;
    kept = true;
    requestAnimationFrame(function () {
      kept = false;
      screen.scrollTop = screen.scrollHeight;
      (run ? entry : end).scrollIntoView({block: 'end'});
    });
  }

  // What the program has not read yet, as a terminal holds a typed line;
  // an end of input is an empty chunk, read once, as Ctrl-D is.
  function give(r, bytes) {
    r.typed.push(bytes);
    deliver(r);
  }

  function deliver(r) {
    if (!r.waiting)
      return;
    if (r.typed.length === 0) {
      // Nothing typed is left: the program waits for a line.
      line.dataset.waiting = '';
      line.placeholder = 'čeka unos';
      return;
    }
    delete line.dataset.waiting;
    line.placeholder = '';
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

  // Hands the typed text over, then ends the input; on the screen the end
  // is marked, so that what the program writes next starts on a line of its
  // own, though the program is given no newline.
  function finish(r, typed) {
    show('in', typed);
    if (typed !== '')
      give(r, new TextEncoder().encode(typed));
    give(r, new Uint8Array(0));
    show('end', (/(^|\n)$/.test(screen.textContent) ? '' : ' ') + '(kraj unosa)\n');
  }

  // Started by the chooser, the run leaves the focus on it, so that the
  // arrow keys go on through the list; otherwise the line takes it.
  function start(focusLine) {
    var name = chooser.value;
    screen.textContent = '';
    status.textContent = '';
    delete status.dataset.status;
    line.value = '';
    line.placeholder = '';
    delete line.dataset.waiting;
    line.disabled = eof.disabled = false;
    delete status.dataset.failure;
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
        var typing = document.activeElement === line;
        line.disabled = eof.disabled = true;
        delete line.dataset.waiting;
        line.placeholder = 'završio je rad';
        status.dataset.status = String(code);
        status.textContent = 'Program ' + name + ' je završio rad ' +
          (code === 0 ? 'bez greške' : 'sa greškom') + ' (izlazni status ' + code +
          '). „Pokreni ponovo“ ga pokreće iznova.';
        // The focus goes to the status, where a key pressed for the line
        // does nothing: a new run is asked for on the button itself.
        if (typing)
          status.focus({preventScroll: true});
        loader.between(true);
        keep();
      },
    };
    // Each program's script defines a function of its own name, which makes
    // a fresh instance of it: loaded once, it runs as often as asked. Asked
    // for first, it loads while the page lays itself out for the focus.
    loader.between(false);
    loader.load(name, function (factory) {
      if (run === r)
        failed(r, loader.run(name, factory, module));
    }, function (failure) {
      failed(r, failure);
    });
    if (focusLine && run === r)
      line.focus({preventScroll: true});
    keep();
  }

  // A program that cannot run leaves its line off and the status saying
  // why ({key, text} from the loader); "Pokreni ponovo" tries again.
  function failed(r, failure) {
    if (run !== r || !failure)
      return;
    run = null;
    line.disabled = eof.disabled = true;
    line.placeholder = '';
    status.dataset.failure = failure.key;
    status.textContent = failure.text;
    loader.between(true);
    keep();
  }

  // Ctrl-D is the D key on any layout: the key that makes a Latin d, or,
  // where the key makes no Latin letter (Cyrillic), the key in D's place.
  function ctrlD(e) {
    if (!e.ctrlKey || e.altKey)
      return false;
    if (/^[a-z]$/i.test(e.key))
      return e.key === 'd' || e.key === 'D';
    return e.code === 'KeyD';
  }

  line.addEventListener('keydown', function (e) {
    if (!run)
      return;
    var enter = e.key === 'Enter';
    if (!enter && !ctrlD(e))
      return;
    e.preventDefault();
    var typed = line.value;
    line.value = '';
    // Ctrl-D after text hands over the text without a newline, as at a
    // terminal; on an empty line it ends the input.
    if (!enter && typed === '') {
      finish(run, '');
      return;
    }
    typed += enter ? '\n' : '';
    show('in', typed);
    give(run, new TextEncoder().encode(typed));
  });

  eof.addEventListener('click', function () {
    if (!run)
      return;
    var typed = line.value;
    line.value = '';
    finish(run, typed);
    line.focus();
  });

  // A phone's keyboard coming up shrinks the screen under the line.
  function resized() {
    if (document.activeElement === line)
      keep();
  }
  window.addEventListener('resize', resized);
  if (window.visualViewport)
    visualViewport.addEventListener('resize', resized);

  again.addEventListener('click', function () {
    start(true);
  });
  chooser.addEventListener('change', function () {
    notice.hidden = true;
    try {
      history.replaceState(null, '', '?program=' + chooser.value);
    } catch (e) {
      // A page opened from disk may not rewrite its address; no matter.
    }
    start(false);
  });

  // A name is taken whatever its case; one the page does not have is said
  // to be unknown, with those it has.
  var asked = new URLSearchParams(location.search).get('program');
  if (asked) {
    var found = programs.indexOf(asked.toLowerCase());
    if (found >= 0)
      chooser.value = programs[found];
    if (programs[found] !== asked) {
      notice.textContent = found >= 0 ?
        'Otvoren je program ' + programs[found] + ' (traženo: „' + asked + '“).' :
        'Programa „' + asked + '“ ovde nema; ima ih tri: ' + programs.slice(0, -1).join(', ') +
        ' i ' + programs[programs.length - 1] + '. Otvoren je ' + chooser.value + '.';
      notice.hidden = false;
    }
  }
  start(true);
})();
