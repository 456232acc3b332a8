// The page's console: runs the chosen program, shows what it writes as it
// writes it, and hands it each line typed as a terminal would. The bytes go
// through readBytes, writeBytes and exited, which the programs' runtime
// (wasi.js) calls; nothing typed leaves the page. The loader (loader.js)
// calls konzolaConsole once the page is parsed: PAGE.run(name, io) begins
// a program or says why it cannot, PAGE.idle(yes) says whether none runs.
'use strict';
function konzolaConsole(page) {
  var chooser = document.getElementById('program');
  var programs = Array.from(chooser.options, function (o) {
    return o.value;
  });
  var notice = document.getElementById('notice');
  var again = document.getElementById('run');
  var screen = document.getElementById('console');
  var entry = document.getElementById('entry');
  var line = document.getElementById('line');
  var eof = document.getElementById('eof');
  var status = document.getElementById('status');
  var copy = document.getElementById('copy');
  var run = null; // the program running now, or null
  var kept = false; // a frame is asked for to bring the console into view
  var told = null; // the timer that says the status of the run just ended
  // In another page (a course's frame) the page scrolls only itself, and
  // takes the keys only once the student has clicked or tabbed into it.
  var framed = window.top !== window.self;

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
  // status and the buttons under or beside it, are what stays in view; once
  // a frame, so that a burst of writes lays the page out once. In a frame,
  // scrollIntoView would scroll the host page too: the page scrolls its own
  // view alone.
  function keep() {
    if (kept)
      return;
    kept = true;
    requestAnimationFrame(function () {
      kept = false;
      screen.scrollTop = screen.scrollHeight;
      var shown = run ? entry : document.getElementById('end');
      if (!framed)
        shown.scrollIntoView({block: 'end'});
      else
        window.scrollBy(0, shown.getBoundingClientRect().bottom - window.innerHeight);
    });
  }

  // What the program has not read yet, as a terminal holds a typed line;
  // an end of input is an empty chunk, read once, as Ctrl-D is.
  function give(r, bytes) {
    r.typed.push(bytes);
    deliver(r);
  }

  // The line is named by the prompt it answers, the last line that the
  // program wrote, in the program's words, so that a screen reader says it;
  // before there is one, by the page.
  function named() {
    var asked = Array.from(screen.querySelectorAll('[data-stream="out"]'), function (e) {
      return e.textContent;
    }).join('').split('\n').filter(function (l) {
      return l.trim() !== '';
    }).pop();
    texts.put(line, asked ? null : 'line', null, 'aria-label');
    if (asked)
      line.setAttribute('aria-label', asked);
  }

  function deliver(r) {
    if (!r.waiting)
      return;
    if (r.typed.length === 0) {
      // Nothing typed is left: the program waits for a line.
      line.dataset.waiting = '';
      texts.put(line, 'waiting', null, 'placeholder');
      named();
      return;
    }
    delete line.dataset.waiting;
    texts.put(line, null, null, 'placeholder');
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

  // Text typed, shown and handed to the program.
  function hand(r, typed) {
    show('in', typed);
    give(r, new TextEncoder().encode(typed));
  }

  // Hands the typed text over, then ends the input; on the screen the end
  // is marked, so that what the program writes next starts on a line of its
  // own, though the program is given no newline.
  function finish(r, typed) {
    if (typed !== '')
      hand(r, typed);
    give(r, new Uint8Array(0));
    show('end', (/(^|\n)$/.test(screen.textContent) ? '' : ' ') + '(kraj unosa)\n');
  }

  // The run is over, or never began (the status says why): the line takes
  // nothing more, its placeholder SAID.
  function over(said) {
    run = null;
    line.readOnly = eof.disabled = true;
    entry.classList.add('over');
    delete line.dataset.waiting;
    texts.put(line, said, null, 'placeholder');
  }

  // The run has ended: the line keeps the focus, so that a screen reader is
  // not sent elsewhere and reads the program's last words first. The status
  // follows a moment later, after those words.
  function ended(name, code, sentence) {
    over('over');
    told = setTimeout(function () {
      told = null;
      status.dataset.status = String(code);
      texts.put(status, sentence, {name: name, code: code});
      page.idle(true);
      keep();
    }, 300);
  }

  // Started by the chooser, the run leaves the focus on it, so that the
  // arrow keys go on through the list; otherwise the line takes it, but in
  // a frame only from a control of the frame that the student is on.
  function start(focusLine) {
    var name = chooser.value;
    screen.textContent = '';
    clearTimeout(told);
    texts.put(status, null);
    delete status.dataset.status;
    line.value = '';
    texts.put(line, null, null, 'placeholder');
    texts.put(line, 'line', null, 'aria-label');
    delete line.dataset.waiting;
    line.readOnly = eof.disabled = false;
    entry.classList.remove('over');
    delete status.dataset.failure;
    // Each write is decoded as a UTF-8 terminal shows it: a byte that is no
    // whole letter as U+FFFD, a letter split across writes whole.
    var r = {typed: [], waiting: null, name: name,
             decoders: {1: new TextDecoder(), 2: new TextDecoder()}};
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
      exited: function (code, fault) {
        if (run !== r)
          return;
        show('out', r.decoders[1].decode());
        show('err', r.decoders[2].decode());
        ended(name, code, fault ? 'fault' : code === 0 ? 'ok' : 'failed');
      },
    };
    // Each program's script defines a function of its own name, which runs a
    // fresh instance of it: loaded once, it runs as often as asked.
    page.idle(false);
    if (!page.run(name, module)) {
      over(null);
      page.idle(true);
    } else if (focusLine && run === r && (!framed || document.activeElement !== document.body)) {
      line.focus({preventScroll: true});
    }
    keep();
  }

  // Ctrl and a letter's key on any layout: the key that makes the Latin
  // letter, or, where the key makes no Latin letter (Cyrillic), the key in
  // its place.
  function ctrl(e, letter) {
    if (!e.ctrlKey || e.altKey)
      return false;
    if (/^[a-z]$/i.test(e.key))
      return e.key.toLowerCase() === letter;
    return e.code === 'Key' + letter.toUpperCase();
  }

  // What is in the line goes to the program at each newline, as a terminal
  // hands over each line of a paste; what follows the last one stays. The
  // line is a textarea: an input would drop the newlines of a paste, and
  // WebKit cuts an input at 524,288 characters.
  function take(r, text, caret) {
    var lines = text.split(/\r\n|\r|\n/);
    var rest = lines.pop();
    line.value = rest;
    caret = Math.max(0, caret - (text.length - rest.length));
    line.setSelectionRange(caret, caret);
    lines.forEach(function (l) {
      hand(r, l + '\n');
    });
  }

  line.addEventListener('keydown', function (e) {
    // An Enter that confirms an input method's word is the method's. Safari
    // ends the composition before that Enter's keydown, which keeps code 229.
    if (!run || e.isComposing || e.keyCode === 229)
      return;
    var typed = line.value;
    if (e.key === 'Enter') {
      e.preventDefault();
      take(run, typed + '\n', 0);
    } else if (ctrl(e, 'd') || ctrl(e, 'z')) {
      // Ctrl-D after text hands over the text without a newline, as at a
      // terminal; on an empty line it ends the input, and so does Ctrl-Z, as
      // at a Windows console, never the browser's undo.
      e.preventDefault();
      line.value = '';
      if (typed === '')
        finish(run, '');
      else
        hand(run, typed);
    } else if (ctrl(e, 'c') && line.selectionStart === line.selectionEnd) {
      // With nothing chosen to copy, Ctrl-C interrupts the program, as a
      // terminal's does; a shell shows the status as 128 and SIGINT's 2.
      e.preventDefault();
      line.value = '';
      show('end', '^C\n');
      ended(run.name, 130, 'interrupted');
    }
  });

  // A paste as the browser makes it holds its text: it goes in where the
  // caret is, and each of its lines is handed over.
  line.addEventListener('paste', function (e) {
    var pasted = e.clipboardData && e.clipboardData.getData('text/plain');
    if (!run || !pasted)
      return;
    e.preventDefault();
    var v = line.value;
    var at = line.selectionStart;
    take(run, v.slice(0, at) + pasted + v.slice(line.selectionEnd), at + pasted.length);
  });

  // A newline that came in otherwise (a drop, a phone's keyboard) too.
  line.addEventListener('input', function () {
    if (run && /[\r\n]/.test(line.value))
      take(run, line.value, line.selectionEnd);
  });

  eof.addEventListener('click', function () {
    if (!run)
      return;
    var typed = line.value;
    line.value = '';
    finish(run, typed);
    line.focus({preventScroll: true});
  });

  // The console's text as it shows, for the student to hand in: copied by
  // the clipboard's API, or, where a frame or an older browser refuses it,
  // by copying a selection of it; the button says which.
  function copied(ok) {
    texts.put(copy, ok ? 'copied' : 'uncopied');
    setTimeout(function () {
      texts.put(copy, 'copy');
    }, 2000);
  }

  function copyChosen(text) {
    var area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.appendChild(area);
    area.select();
    var ok = false;
    try {
      ok = document.execCommand('copy');
    } catch (e) {
      // Refused: said on the button.
    }
    area.remove();
    copy.focus({preventScroll: true});
    return ok;
  }

  copy.addEventListener('click', function () {
    var text = screen.textContent;
    if (!navigator.clipboard)
      return copied(copyChosen(text));
    navigator.clipboard.writeText(text).then(function () {
      copied(true);
    }, function () {
      copied(copyChosen(text));
    });
  });

  // A phone's keyboard coming up shrinks the screen under the line.
  function resized() {
    if (document.activeElement === line)
      keep();
  }
  window.addEventListener('resize', resized);
  if (window.visualViewport)
    visualViewport.addEventListener('resize', resized);

  // A click into a frame but on no control of it brings the keys to the
  // line.
  window.addEventListener('focus', function () {
    if (run && document.activeElement === document.body)
      line.focus({preventScroll: true});
  });

  again.addEventListener('click', function () {
    start(true);
  });
  chooser.addEventListener('change', function () {
    notice.hidden = true;
    texts.address('program', chooser.value);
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
      texts.put(notice, found >= 0 ? 'opened' : 'unknown', {
        name: chooser.value, asked: asked, list: programs.slice(0, -1).join(', '),
        last: programs[programs.length - 1]});
      notice.hidden = false;
    }
  }
  start(true);
}
