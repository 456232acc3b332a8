// The page's own runtime (programs.js, as the page loads it) run under
// Node on the typical run of each program in programs.json: each prompt
// is written before the program waits for its line, and the output and
// the status are as under node:wasi. Then on small modules of the page's
// shape, written here byte by byte, every other way a run ends: a trap, a
// read that fails, a descriptor that is not there, an import that the page
// does not give, a module that the engine refuses.
// node wasi_page.mjs PAGE TABLE
import {readFileSync, readdirSync} from 'node:fs';
import vm from 'node:vm';

const [page, table] = process.argv.slice(2);
const context = {atob, WebAssembly, Uint8Array, DataView, BigInt, Promise, Object, Math};
context.self = context;
// Named by its content, as the page's build names it.
const script = readdirSync(page).find((f) => /^programs\.[0-9a-f]{8}\.js$/.test(f));
vm.runInNewContext(readFileSync(`${page}/${script}`, 'utf8'), context);
const decode = (bytes) => new TextDecoder().decode(bytes);

// The run now, which must end before nothing is left for Node to wait for:
// a run that does not has no way left to end.
let running = null;
process.on('beforeExit', () => {
  if (running) {
    console.error(`${running}: the run never ends`);
    process.exit(1);
  }
});
let failed = 0;
process.on('unhandledRejection', (e) => {
  console.error(`${running}: a promise of the runtime failed unhandled: ${e}`);
  failed++;
});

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
      exited(status, fault) {
        resolve([out, status, fault]);
      },
    });
  });
}

for (const program of JSON.parse(readFileSync(table, 'utf8')).programs) {
  running = program.name;
  try {
    const [out, status, fault] = await run(program);
    const want = program.prompts.join('') + program.output;
    if (out !== want || status !== 0 || fault !== false) {
      console.error(`${program.name}: wrote ${JSON.stringify(out)}, status ${status}, fault ${fault}; want ${JSON.stringify(want)}, 0, false`);
      failed++;
    }
  } catch (e) {
    console.error(e.message);
    failed++;
  }
}

// A module as the page's build makes one, by hand: IMPORTS ([module,
// name, type] for a function, [module, name] for a table), a memory that
// holds at DATA the buffer list of one read (16 bytes at 16, its count
// at 8), _initialize (INIT), Asyncify's five exports over one state as
// binaryen's keep it (0 running, 1 unwinding, 2 rewinding), and the
// program `run` (ENTRY). A function's code is an array of bytes and
// arrays, and CALL(name) calls the import NAME.
const I32 = 0x7f, I64 = 0x7e;
// The instructions that the modules here use.
const UNREACHABLE = 0x00, IF = 0x04, EMPTY = 0x40, END = 0x0b, RETURN = 0x0f, CALL = 0x10;
const LOCAL_GET = 0x20, LOCAL_SET = 0x21, GLOBAL_GET = 0x23, GLOBAL_SET = 0x24;
const I32_CONST = 0x41, I64_CONST = 0x42, I32_EQ = 0x46;
const TYPES = [[[], []], [[I32], []], [[], [I32]], [[I32, I32, I32, I32], [I32]], [[I32], [I32]],
  [[I32, I64, I32], [I32]]];
const [VOID, TAKES, GIVES, IOVEC, FD, CLOCK] = TYPES.keys();

function leb(n) {
  const out = [];
  do {
    const low = n & 0x7f;
    n >>>= 7;
    out.push(n ? low | 0x80 : low);
  } while (n);
  return out;
}
const vec = (items) => [...leb(items.length), ...items.flat(Infinity)];
const name = (s) => vec([...new TextEncoder().encode(s)]);
const section = (id, items) => {
  const body = vec(items);
  return [id, ...leb(body.length), ...body];
};
// A constant, not negative: in signed LEB128, with a last byte whose sign
// bit is clear.
const i32 = (n) => {
  const out = leb(n);
  if (out[out.length - 1] & 0x40) {
    out[out.length - 1] |= 0x80;
    out.push(0);
  }
  return [I32_CONST, out];
};
const state = (to) => [i32(to), GLOBAL_SET, 0];

function module({imports = [], init = [], entry, data = 0}) {
  const functions = imports.filter((i) => i.length === 3);
  const call = (wanted) => [CALL, functions.findIndex((i) => i[1] === wanted)];
  const own = [['_initialize', VOID, init], ['asyncify_get_state', GIVES, [GLOBAL_GET, 0]],
    ['asyncify_start_unwind', TAKES, state(1)], ['asyncify_stop_unwind', VOID, state(0)],
    ['asyncify_start_rewind', TAKES, state(2)], ['asyncify_stop_rewind', VOID, state(0)],
    ['run', VOID, entry(call)]];
  // The header, then the sections in their order by id: types, imports,
  // functions, memory, the state, exports, code, data.
  return Buffer.from([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, TYPES.map(([params, results]) => [0x60, vec(params), vec(results)])),
    ...section(2, imports.map(([space, field, type]) =>
      [name(space), name(field), type === undefined ? [0x01, 0x70, 0x00, 0] : [0x00, type]])),
    ...section(3, own.map((f) => f[1])),
    ...section(5, [[0x00, 1]]),
    ...section(6, [[I32, 0x01, i32(0), END]]),
    ...section(7, [[name('memory'), 0x02, 0],
      ...own.map((f, i) => [name(f[0]), 0x00, leb(functions.length + i)])]),
    ...section(10, own.map((f) => {
      // One local, which an entry may keep a result in.
      const body = [vec([[1, I32]]), f[2], END].flat(Infinity);
      return [leb(body.length), body];
    })),
    ...section(11, [[0x00, i32(data), END, vec([16, 0, 0, 0, 16, 0, 0, 0])]]),
  ]).toString('base64');
}

const PREVIEW1 = 'wasi_snapshot_preview1';
const READ = [PREVIEW1, 'fd_read', IOVEC];
const EXIT = [PREVIEW1, 'proc_exit', TAKES];
// One read of fd 0, its errno kept in the local; a read that unwinds
// returns, to be called again once its bytes are there.
const read = (call) => [i32(0), i32(0), i32(1), i32(8), call('fd_read'), LOCAL_SET, 0,
  GLOBAL_GET, 0, i32(1), I32_EQ, IF, EMPTY, RETURN, END];
const readThenExit = {imports: [READ, EXIT],
  entry: (call) => [read(call), LOCAL_GET, 0, call('proc_exit')]};
const closeThenExit = (fd) => ({imports: [[PREVIEW1, 'fd_close', FD], EXIT],
  entry: (call) => [i32(fd), call('fd_close'), call('proc_exit')]});
const nothing = () => [];

// How a read is answered: with a line, with the error that the program is
// told of, or by the page failing to give one.
const ANSWERS = {
  line: () => Promise.resolve(new TextEncoder().encode('7\n')),
  error: () => Promise.resolve(null),
  rejects: () => Promise.reject(new Error('the line is lost')),
  throws: () => {
    throw new Error('no line');
  },
};

// name, the module, how its reads are answered, and how the run ends:
// [status, fault, reads], or what konzola_run throws before it begins.
const FIXTURES = [
  ['trap_after_the_first_read_is_a_fault',
   {imports: [READ], entry: (call) => [read(call), UNREACHABLE]}, 'line', [134, true, 1]],
  ['trap_before_any_read_is_a_fault', {entry: () => [UNREACHABLE]}, 'line', [134, true, 0]],
  ['trap_in_initialize_is_a_fault', {init: [UNREACHABLE], entry: nothing}, 'line',
   [134, true, 0]],
  ['read_that_rejects_is_a_fault', readThenExit, 'rejects', [134, true, 1]],
  ['read_that_throws_is_a_fault', readThenExit, 'throws', [134, true, 1]],
  ['read_given_goes_on', readThenExit, 'line', [0, false, 1]],
  ['read_error_is_eio_to_the_program', readThenExit, 'error', [29, false, 1]],
  ['return_without_exit_is_status_0', {entry: nothing}, 'line', [0, false, 0]],
  ['close_of_fd_3_is_ebadf', closeThenExit(3), 'line', [8, false, 0]],
  ['close_of_stderr_is_done', closeThenExit(2), 'line', [0, false, 0]],
  ['preview1_function_not_here_is_enosys', {imports: [[PREVIEW1, 'clock_time_get', CLOCK], EXIT],
   entry: (call) => [i32(0), I64_CONST, 0, i32(0), call('clock_time_get'), call('proc_exit')]},
   'line', [52, false, 0]],
  ['function_of_another_module_is_needed',
   {imports: [['env', 'getpid', GIVES]], entry: nothing}, 'line', {needs: 'env.getpid'}],
  ['function_outside_preview1_is_needed',
   {imports: [[PREVIEW1, 'thread_spawn', FD]], entry: nothing}, 'line',
   {needs: PREVIEW1 + '.thread_spawn'}],
  ['table_import_is_needed', {imports: [[PREVIEW1, 'fd_write']], entry: nothing}, 'line',
   {needs: PREVIEW1 + '.fd_write'}],
  // Its data lies past its memory, which the engine refuses to instantiate.
  ['module_refused_by_the_engine_throws_its_error', {entry: nothing, data: 65536}, 'line',
   {refused: 'RuntimeError'}],
];

function ending(fixture, answer) {
  return new Promise((resolve) => {
    let reads = 0;
    context.konzolaPrograms(module(fixture), ['run']);
    try {
      context.konzola_run({
        readBytes() {
          reads++;
          return ANSWERS[answer]();
        },
        writeBytes: () => true,
        exited: (status, fault) => resolve([status, fault, reads]),
      });
    } catch (e) {
      resolve(e.needs ? {needs: e.needs} : {refused: e.name});
    }
  });
}

for (const [test, fixture, answer, want] of FIXTURES) {
  running = test;
  const got = await ending(fixture, answer);
  if (JSON.stringify(got) !== JSON.stringify(want)) {
    console.error(`${test}: ended ${JSON.stringify(got)}, not ${JSON.stringify(want)}`);
    failed++;
  }
}
running = null;
process.exit(failed ? 1 : 0);
