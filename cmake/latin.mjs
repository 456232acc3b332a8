// Serbian Latin of each text of a JSON list on standard input, printed as a
// JSON list, as the page says it: web/texts.js's own letters, run as the page
// runs it, so that the page's Latin and the build's are one. The build
// writes the page's first words with it (cmake/web-page.cmake), and the
// tests check it (tests/texts.py).
//
//   node cmake/latin.mjs web/texts.js <cyrillic.json >latin.json
import {readFileSync} from 'node:fs';
import {runInNewContext} from 'node:vm';

// What texts.js reads of a page as it loads: no edition asked for.
const page = {location: {search: ''}, navigator: {languages: []}, URLSearchParams};
runInNewContext(readFileSync(process.argv[2], 'utf8'), page);
const texts = JSON.parse(readFileSync(0, 'utf8'));
process.stdout.write(JSON.stringify(texts.map((text) => page.texts.latin(text))));
