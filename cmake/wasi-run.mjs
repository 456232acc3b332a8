// Runs a WASI module as a program: node wasi-run.mjs program.wasm reads the
// process's stdin and writes its stdout and stderr as the native program
// does, and exits with its status. The system's side is Node's own
// node:wasi; the page has its own (web/wasi.js), and the tests run both.
import {WASI} from 'node:wasi';
import {readFileSync, closeSync, fstatSync} from 'node:fs';

const file = process.argv[2];
const wasi = new WASI({version: 'preview1', args: [file], env: {}, returnOnExit: true});
// Node 18 (Debian 12) has no getImportObject.
const imports = {wasi_snapshot_preview1: wasi.wasiImport};
const system = imports.wasi_snapshot_preview1;
// A stdin left non-blocking by whoever shared it has nothing yet, which is
// no error: the read is tried again, as a blocking read would wait.
const EAGAIN = 6;
const pause = new Int32Array(new SharedArrayBuffer(4));
const read = system.fd_read;
system.fd_read = (...args) => {
  for (;;) {
    const errno = read(...args);
    if (errno !== EAGAIN)
      return errno;
    Atomics.wait(pause, 0, 0, 10);
  }
};
const module = new WebAssembly.Module(readFileSync(file));
const status = wasi.start(new WebAssembly.Instance(module, imports));
// Node puts back a terminal's settings at exit, and aborts if the terminal
// has hung up. The program never changes them, so its terminals are closed
// first and nothing is put back: a hang-up shows as a read error or as the
// end of input, and either way the status is the program's. A terminal that
// has hung up no longer answers as one, but is still a character device.
for (let fd = 0; fd <= 2; fd++) {
  try {
    if (fstatSync(fd).isCharacterDevice())
      closeSync(fd);
  } catch {
    // Not open: nothing to put back.
  }
}
process.exit(status);
