// The page's words in its three editions, one row a text, one column its
// Serbian and one its English, so that a new text is written in all three
// at once; which edition a reader gets; and the switch between them. The
// console is not here: what the programs write is theirs, the same bytes in
// every edition.
'use strict';
var texts = (function () {
  var editions = ['sr-Latn', 'sr-Cyrl', 'en'];
  // {name} in a text is filled in where it is said. Program names, keys
  // and the project's name stay as they are in every script. The Serbian
  // is Cyrillic; its Latin edition is derived, below.
  var table = {
    about: [
      'Три мала програма, исти као у терминалу, овде у прегледачу: ништа од унетог не напушта ову страницу.',
      'Three small programs, the same as in a terminal, here in your browser: nothing you type leaves this page.'],
    editions: ['Писмо и језик', 'Script and language'],
    program: ['Програм', 'Program'],
    // Each program's row, its name and what it does as programs.json says
    // it, is written by the build after this line's end:@WEB_PROGRAM_TEXTS@
    console: ['Конзола', 'Console'],
    line: ['Унос', 'Input'],
    eof: ['Крај уноса', 'End of input'],
    bytes: [
      'Слово као ч ови програми броје као два знака (два бајта).',
      'These programs count a letter such as č as two characters (two bytes).'],
    run: ['Покрени поново', 'Run again'],
    copy: ['Копирај', 'Copy'],
    copied: ['Копирано', 'Copied'],
    uncopied: ['Није копирано', 'Not copied'],
    keys: [
      'Enter предаје ред програму, а налепљен текст иде ред по ред. Ctrl-D у празном реду, као у терминалу, или Ctrl-Z у њему, као у конзоли Windows-а, или дугме „Крај уноса“ завршава унос; Ctrl-C прекида програм. Оно што програм пише на стандардну грешку означено је знаком ⚠ и таласастом линијом. „Копирај“ ставља текст конзоле у оставу, за предају рада; одштампана страница показује тај текст и излазно стање.',
      'Enter hands the line to the program, and pasted text goes in line by line. Ctrl-D on an empty line, as in a terminal, or Ctrl-Z there, as at a Windows console, or the button “End of input” ends the input; Ctrl-C interrupts the program. What the program writes to standard error is marked with ⚠ and a wavy line. “Copy” puts the console’s text on the clipboard, to hand in your work; the printed page shows that text and the status.'],
    build: ['Верзија {version}, изградња {build}', 'Version {version}, build {build}'],
    waiting: ['чека унос', 'waiting for input'],
    over: ['завршио је рад', 'has finished'],
    ok: [
      'Програм {name} је завршио без грешке (излазно стање {code}).',
      'The program {name} finished without an error (exit status {code}).'],
    failed: [
      'Програм {name} је завршио са грешком (излазно стање {code}).',
      'The program {name} finished with an error (exit status {code}).'],
    interrupted: [
      'Програм {name} је прекинут (Ctrl-C, излазно стање {code}).',
      'The program {name} was interrupted (Ctrl-C, exit status {code}).'],
    // A trap, or a read that the page could not give: as an abort.
    fault: [
      'Програм {name} је неочекивано прекинут због грешке у раду (излазно стање {code}).',
      'The program {name} stopped on a fault (exit status {code}).'],
    opened: [
      'Отворен је програм {name} (тражено: „{asked}“).',
      'The program {name} is open (asked for: “{asked}”).'],
    unknown: [
      'Програма „{asked}“ овде нема; има их три: {list} и {last}. Отворен је програм {name}.',
      'There is no program “{asked}” here; there are three: {list} and {last}. The program {name} is open.'],
    // The page's own script has not run (yet).
    loading: [
      'Страница се учитава. Ако ово не нестане, није цела: освежите је кад мрежа проради.',
      'The page is loading. If this does not go away, the page is incomplete: reload it once the network is back.'],
    // A program's script did not come, or defined nothing (cut short, not
    // as built); then what the worker found when it could not give it.
    lost: [
      'Програм {name} није учитан: сервер га није послао, или је програм стигао оштећен, па није покренут. Освежите страницу кад мрежа проради; ако се понови, јавите наставнику.',
      'The program {name} did not load: the server did not send it, or it arrived damaged, so it did not start. Reload the page once the network is back; if it happens again, tell your teacher.'],
    refused: [
      'Програм {name} није учитан: сервер се не јавља. Освежите страницу кад мрежа проради.',
      'The program {name} did not load: the server does not answer. Reload the page once the network is back.'],
    missing: [
      'Програм {name} није учитан: сервер га нема. Јавите наставнику, па освежите страницу кад га постави.',
      'The program {name} did not load: the server does not have it. Tell your teacher, and reload the page once it is there.'],
    damaged: [
      'Програм {name} није покренут: са сервера је стигао оштећен или из друге верзије. Освежите страницу; ако се понови, јавите наставнику.',
      'The program {name} did not start: it arrived from the server damaged or from another version. Reload the page; if it happens again, tell your teacher.'],
    wasm: [
      'Прегледач није покренуо програм {name}: не преводи његов WebAssembly, можда јер га забрањује правило сервера (Content-Security-Policy без \'wasm-unsafe-eval\'). Јавите наставнику.',
      'The browser did not start the program {name}: it does not compile its WebAssembly, perhaps because a rule of the server forbids it (Content-Security-Policy without \'wasm-unsafe-eval\'). Tell your teacher.'],
    // The module names an import that the page's runtime does not give.
    needs: [
      'Програм {name} није покренут: тражи оно што ова страница нема. Јавите наставнику.',
      'The program {name} did not start: it needs what this page does not have. Tell your teacher.'],
    // The console's script or the page's style (page.css) did not come
    // whole.
    page: [
      'Страница није цела: њена скрипта или њен изглед нису учитани. Освежите страницу кад мрежа проради; ако се понови, јавите наставнику.',
      'The page is incomplete: its script or its look did not load. Reload the page once the network is back; if it happens again, tell your teacher.'],
    // No copy is kept for offline use: a frame with an opaque origin
    // (sandboxed without allow-same-origin) allows no worker, or sw.js
    // did not come.
    framed: [
      'У овом оквиру страница се не чува за рад без мреже (оквир јој не дозвољава складиште): ради док се сервер јавља.',
      'In this frame the page is not kept for use offline (the frame allows it no storage): it works while its server answers.'],
    unkept: [
      'Страница се не чува за рад без мреже: сервер није послао sw.js. Ради док се сервер јавља; јавите наставнику.',
      'The page is not kept for use offline: the server did not send sw.js. It works while its server answers; tell your teacher.'],
    // Shown until the loader runs: in WebKit a frame sandboxed without
    // allow-same-origin refuses the page's own scripts and style.
    unrun: [
      'Скрипте ове странице нису покренуте. Ако је она у оквиру (iframe) са атрибутом sandbox, оквир треба да дозволи allow-scripts и allow-same-origin (WebKit, Safari); иначе укључите JavaScript.',
      'The scripts of this page did not run. If it is in a frame (iframe) with a sandbox attribute, the frame must allow allow-scripts and allow-same-origin (WebKit, Safari); otherwise turn JavaScript on.'],
    update: ['Нова верзија странице је спремна.', 'A new version of the page is ready.'],
    take: ['Учитај нову верзију', 'Load the new version'],
  };

  // The edition of one language tag, or null for a language of none: Latin
  // for sr-Latn, sr-ME and the nearest languages, hr and bs; Cyrillic, the
  // default script of Serbian, for sr otherwise.
  function of(tag) {
    var parts = String(tag).toLowerCase().split(/[-_]/);
    var script = parts.indexOf('cyrl') > 0 ? 'sr-Cyrl' : parts.indexOf('latn') > 0 ? 'sr-Latn' : '';
    if (parts[0] === 'en')
      return 'en';
    if (parts[0] === 'hr' || parts[0] === 'bs')
      return script || 'sr-Latn';
    if (parts[0] === 'sr')
      return script || (parts.indexOf('me') > 0 ? 'sr-Latn' : 'sr-Cyrl');
    return null;
  }

  // Serbian's two scripts are one text, letter for letter, so it is written
  // once, in Cyrillic: this is TEXT in Latin. Only Serbian's Cyrillic
  // letters (between Ѐ and џ) change, so a Latin name or key stays as it
  // is; a capital Љ, Њ or Џ begins a word, and becomes Lj, Nj or Dž. The
  // build's Latin is this too (cmake/latin.mjs).
  var cyrillic = 'абвгдђежзијклљмнњопрстћуфхцчџш';
  var latin = 'a b v g d đ e ž z i j k l lj m n nj o p r s t ć u f h c č dž š'.split(' ');
  function transliterate(text) {
    return text.replace(/[Ѐ-џ]/g, function (letter) {
      var small = letter.toLowerCase();
      var to = latin[cyrillic.indexOf(small)];
      if (!to)
        return letter;
      return small === letter ? to : to[0].toUpperCase() + to.slice(1);
    });
  }

  // The text NAME in EDITION, with ARGS filled in; a text missing from the
  // English edition shows in Latin rather than as nothing.
  function say(edition, name, args) {
    var row = table[name];
    var text = edition === 'sr-Cyrl' ? row[0] :
      edition === 'en' && row[1] || transliterate(row[0]);
    return text.replace(/\{(\w+)\}/g, function (whole, key) {
      return args[key];
    });
  }

  // The edition: the address's, else the one last chosen here, else the
  // first of the browser's languages that has one.
  var remembered = null;
  try {
    remembered = localStorage.getItem('konzola-edition');
  } catch (e) {
    // Storage may be refused (a private window, a page from disk).
  }
  var edition = of(new URLSearchParams(location.search).get('lang') || '') ||
    (editions.indexOf(remembered) >= 0 && remembered) ||
    // The first of the browser's languages that has one; with none, the
    // programs' own script, Latin.
    (navigator.languages || [navigator.language]).map(of).filter(Boolean)[0] || 'sr-Latn';
  // What the page has said with put, to say again in another edition.
  var said = [];

  // Only a text that changes is written: a screen reader may read again
  // what is written, even the same words.
  function set(element, where, text) {
    if (where.indexOf('aria-') === 0) {
      if (element.getAttribute(where) !== text)
        element.setAttribute(where, text);
    } else if (element[where] !== text) {
      element[where] = text;
    }
  }

  // Says text NAME with ARGS in ELEMENT's property or aria- attribute WHERE
  // (its text unless named), in this edition and in any chosen later; NAME
  // null clears it, and then the page may write there what is not its own.
  function put(element, name, args, where) {
    where = where || 'textContent';
    said = said.filter(function (s) {
      return s.element !== element || s.where !== where;
    });
    if (name)
      said.push({element: element, where: where, name: name, args: args || {}});
    set(element, where, name ? say(edition, name, args || {}) : '');
  }

  // Shows the page in CHOSEN: every element marked data-text, with its
  // data- attributes for the text's {names} (its aria-label for
  // data-label), what put said, and the page's language.
  // The console keeps its own language, the programs' Latin.
  function use(chosen) {
    edition = chosen;
    document.documentElement.lang = chosen;
    document.querySelectorAll('[data-text]').forEach(function (e) {
      set(e, 'textContent', say(chosen, e.dataset.text, e.dataset));
    });
    document.querySelectorAll('[data-label]').forEach(function (e) {
      set(e, 'aria-label', say(chosen, e.dataset.label, {}));
    });
    document.querySelectorAll('[data-edition]').forEach(function (e) {
      e.setAttribute('aria-pressed', String(e.dataset.edition === chosen));
    });
    said.forEach(function (s) {
      set(s.element, s.where, say(chosen, s.name, s.args));
    });
  }

  // The address says the program and the edition, so that it can be
  // passed on as it is.
  function address(name, value) {
    var query = new URLSearchParams(location.search);
    query.set(name, value);
    try {
      history.replaceState(null, '', '?' + query.toString());
    } catch (e) {
      // A page opened from disk may not rewrite its address; no matter.
    }
  }

  // Once the page is parsed: its words in the edition, and the switch,
  // which changes them at once and nothing in the console.
  function start() {
    use(edition);
    document.querySelectorAll('[data-edition]').forEach(function (button) {
      button.addEventListener('click', function () {
        use(button.dataset.edition);
        address('lang', button.dataset.edition);
        try {
          localStorage.setItem('konzola-edition', button.dataset.edition);
        } catch (e) {
          // Not remembered, then: the address still says it.
        }
      });
    });
  }

  return {put: put, start: start, address: address, latin: transliterate};
})();
