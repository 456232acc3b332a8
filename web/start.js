// Runs main once the module is ready and reports its exit status. Under
// Node, the streams are the process's own: node prog.js reads its stdin and
// writes its stdout and stderr as the native program does. A page hands
// the program's function a Module with readBytes, writeBytes and exited of
// its own.
if (typeof process == 'object' && typeof require == 'function' && !Module['readBytes']) {
  var nodeFs = require('fs');
  Module['writeBytes'] = function (fd, bytes) {
    try {
      for (var at = 0; at < bytes.length;)
        at += nodeFs.writeSync(fd, bytes, at);
      return true;
    } catch (e) {
      return false;
    }
  };
  // A stdin left non-blocking by whoever shared it has nothing yet, which
  // is no error: the read is tried again, as a blocking read would wait.
  Module['readBytes'] = function (fd, room) {
    return new Promise(function (resolve) {
      var buf = Buffer.alloc(room);
      (function read() {
        nodeFs.read(fd, buf, 0, room, null, function (e, n) {
          if (e && e.code === 'EAGAIN') {
            setTimeout(read, 10);
            return;
          }
          resolve(e ? null : new Uint8Array(buf.buffer, buf.byteOffset, n));
        });
      })();
    });
  };
  // Node puts back a terminal's settings at exit, and aborts if the terminal
  // has hung up. The program never changes them, so its terminals are closed
  // first and nothing is put back: a hang-up shows as a read error or as the
  // end of input, and either way the status is the program's. A terminal
  // that has hung up no longer answers as one, but is still a character
  // device.
  Module['exited'] = function (status) {
    for (var fd = 0; fd <= 2; fd++) {
      try {
        if (nodeFs.fstatSync(fd).isCharacterDevice())
          nodeFs.closeSync(fd);
      } catch (e) {
        // Not open: nothing to put back.
      }
    }
    process.exit(status);
  };
}

// main returns through Asyncify's last rewind, past the exit the runtime
// would call, so its status is taken here.
Module['onRuntimeInitialized'] = function () {
  var status = _main(0, 0);
  if (Asyncify.currData)
    Asyncify.whenDone().then(Module['exited']);
  else
    Module['exited'](status);
};
