// The page's own runtime (programs.js, as the page loads it) run under
// Node on the typical run of each program in programs.json: each prompt
// is written before the program waits for its line, and the output and
// the status are as under node:wasi. node wasi_page.mjs PAGE TABLE
import {readFileSync, readdirSync} from 'node:fs';
import vm from 'node:vm';

const [page, table] = process.argv.slice(2);
const context = {atob, WebAssembly, Uint8Array, DataView, BigInt, Promise, Object, Math};
context.self = context;
// Named by its content, as the page's build names it.
const script = readdirSync(page).find((f) => /^programs\.[0-9a-f]{8}\.js$/.test(f));
vm.runInNewContext(readFileSync(`${page}/${script}`, 'utf8'), context);
const decode = (bytes) => new TextDecoder().decode(bytes);

function run(program) {
  return new Promise((resolve, reject) => {
    let out = '';
    let asked = 0;
    const typed = program.typed.map((t) => new TextEncoder().encode(t));
    context['konzola_' + program.name]({
      readBytes(fd, room) {
        // The program waits here: all that it has written is its prompts.
        const want = program.prompts.slice(0, asked + 1).join('');
        if (out !== want)
          reject(new Error(`${program.name}: waits after ${JSON.stringify(out)}, not ${JSON.stringify(want)}`));
        const line = typed[asked++] || new Uint8Array(0);
        return Promise.resolve(line.subarray(0, room));
      },
      writeBytes(fd, bytes) {
        if (fd === 1)
          out += decode(bytes);
        return true;
      },
      exited(status) {
        resolve([out, status]);
      },
    });
  });
}

let failed = 0;
for (const program of JSON.parse(readFileSync(table, 'utf8')).programs) {
  try {
    const [out, status] = await run(program);
    const want = program.prompts.join('') + program.output;
    if (out !== want || status !== 0) {
      console.error(`${program.name}: wrote ${JSON.stringify(out)}, status ${status}; want ${JSON.stringify(want)}, 0`);
      failed++;
    }
  } catch (e) {
    console.error(e.message);
    failed++;
  }
}
process.exit(failed ? 1 : 0);
