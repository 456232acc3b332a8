// The page's runtime for the programs, in one standard WASI (preview 1)
// module, a reactor that exports each program under its own name: their
// standard streams, and their exit. konzolaPrograms(module, names)
// defines, for each of the programs NAMES in MODULE (Base64), a function of
// the program's own name, konzola_NAME(io), which runs the program in a
// fresh instance of the module on io: io.readBytes(fd, room) gives a
// promise of at most room bytes (none at the end of input; null for an
// error the program is told of), io.writeBytes(fd, bytes) says whether they
// were taken, and io.exited(status, fault) ends the run, FAULT true where
// the program stopped on one. A read suspends the program (binaryen's
// Asyncify, cmake/toolchains/wasi.cmake) until its bytes are there, as a
// read blocks at a terminal. Once the program has begun, every run ends in io.exited.
// Before, konzola_NAME throws: what the engine throws where it refuses to
// compile or instantiate the module, or {needs: 'module.name'} for an
// import that the page does not give.
'use strict';
function konzolaPrograms(module, names) {
  var EBADF = 8, EIO = 29, ENOSYS = 52, ESPIPE = 70;
  // A program that stops on a fault (a trap, a read that failed) ends as
  // one that aborts at a terminal: 128 and SIGABRT's 6.
  var FAULT = 134;
  // The 46 functions that WASI preview 1 defines, their names grouped by
  // their first words, which costs fewer bytes than a list: the page gives
  // these, and nothing else.
  var preview1 = new RegExp('^(?:(?:args|environ)_(?:sizes_)?get|clock_(?:res|time)_get|' +
    'fd_(?:advise|allocate|close|datasync|fdstat_(?:get|set_(?:flags|rights))|' +
    'filestat_(?:get|set_(?:size|times))|pread|prestat_(?:get|dir_name)|pwrite|read|readdir|' +
    'renumber|seek|sync|tell|write)|path_(?:create_directory|filestat_(?:get|set_times)|link|' +
    'open|readlink|remove_directory|rename|symlink|unlink_file)|poll_oneoff|proc_(?:exit|raise)|' +
    'random_get|sched_yield|sock_(?:accept|recv|send|shutdown))$');

  function Exit(status) {
    this.status = status;
  }

  // The program NAME in a fresh instance of the module, COMPILED, on IO.
  function run(compiled, name, io) {
    var memory, exports;
    var data = 0; // where Asyncify keeps the stack of a suspended read
    var pending = null; // that read's promise, while it is unwound
    var result = 0; // its errno, once it is back
    function view() {
      return new DataView(memory.buffer);
    }
    // The buffers of IOVS, COUNT of them, as [address, length].
    function buffers(iovs, count) {
      var v = view(), list = [];
      for (var i = 0; i < count; i++)
        list.push([v.getUint32(iovs + 8 * i, true), v.getUint32(iovs + 8 * i + 4, true)]);
      return list;
    }
    var system = {
      fd_write: function (fd, iovs, count, written) {
        if (fd !== 1 && fd !== 2)
          return EBADF;
        var n = 0;
        var list = buffers(iovs, count);
        for (var i = 0; i < list.length; i++) {
          var bytes = new Uint8Array(memory.buffer, list[i][0], list[i][1]).slice();
          if (bytes.length > 0 && !io.writeBytes(fd, bytes))
            return EIO;
          n += bytes.length;
        }
        view().setUint32(written, n, true);
        return 0;
      },
      fd_read: function (fd, iovs, count, read) {
        if (exports.asyncify_get_state() === 2) {
          // Resumed: the bytes are in, and this is the read returning.
          exports.asyncify_stop_rewind();
          return result;
        }
        if (fd !== 0)
          return EBADF;
        var list = buffers(iovs, count);
        var room = list.reduce(function (sum, b) {
          return sum + b[1];
        }, 0);
        pending = Promise.resolve(io.readBytes(fd, room)).then(function (bytes) {
          if (bytes === null)
            return EIO;
          var at = 0;
          for (var i = 0; i < list.length && at < bytes.length; i++) {
            var len = Math.min(list[i][1], bytes.length - at);
            new Uint8Array(memory.buffer, list[i][0], len).set(bytes.subarray(at, at + len));
            at += len;
          }
          view().setUint32(read, at, true);
          return 0;
        });
        // The stack is saved past the header, up to the end of its page.
        view().setUint32(data, data + 8, true);
        view().setUint32(data + 4, data + 65536, true);
        exports.asyncify_start_unwind(data);
        return 0;
      },
      fd_fdstat_get: function (fd, stat) {
        if (fd >>> 0 > 2)
          return EBADF;
        // A character device that cannot seek, as a terminal: the C
        // library writes each line out as it ends.
        new Uint8Array(memory.buffer, stat, 24).fill(0);
        view().setUint8(stat, 2);
        view().setBigUint64(stat + 8, BigInt(fd === 0 ? 2 : 64), true);
        return 0;
      },
      fd_seek: function () {
        return ESPIPE;
      },
      fd_close: function (fd) {
        return fd >>> 0 > 2 ? EBADF : 0;
      },
      proc_exit: function (status) {
        throw new Exit(status);
      },
    };
    // Only what preview 1 defines is given, what the page has nothing more
    // for as ENOSYS; a module that names anything else cannot run here.
    var imports = {wasi_snapshot_preview1: {}};
    WebAssembly.Module.imports(compiled).forEach(function (i) {
      if (i.module !== 'wasi_snapshot_preview1' || i.kind !== 'function' ||
          !preview1.test(i.name))
        throw {needs: i.module + '.' + i.name};
      imports[i.module][i.name] = system[i.name] || function () {
        return ENOSYS;
      };
    });
    var instance = new WebAssembly.Instance(compiled, imports);
    exports = instance.exports;
    memory = exports.memory;
    // A page of its own for Asyncify, past all that the program has: its
    // allocator takes what it grows after.
    data = memory.grow(1) * 65536;

    // Runs GO, the program from its start or on from a read, until it ends
    // or waits for the next read; then on once that read is done. Whatever
    // it throws ends it: proc_exit with its status, anything else (a trap,
    // a read that failed) as a fault.
    function step(go) {
      var end = null; // [status, fault], once it has ended
      try {
        go();
        if (exports.asyncify_get_state() === 1)
          exports.asyncify_stop_unwind();
        else
          end = [0, false];
      } catch (e) {
        end = e instanceof Exit ? [e.status, false] : [FAULT, true];
      }
      if (end) {
        io.exited(end[0], end[1]);
        return;
      }
      pending.then(function (errno) {
        result = errno;
        step(function () {
          exports.asyncify_start_rewind(data);
          exports[name]();
        });
      }, function () {
        io.exited(FAULT, true);
      });
    }
    step(function () {
      exports._initialize();
      exports[name]();
    });
  }

  // Compiled once, for the first run of any of them.
  var compiled = null;
  names.forEach(function (name) {
    self['konzola_' + name] = function (io) {
      if (!compiled)
        compiled = new WebAssembly.Module(Uint8Array.from(atob(module), function (c) {
          return c.charCodeAt(0);
        }));
      run(compiled, name, io);
    };
  });
}
