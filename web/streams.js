// The program's standard streams as the wasm sees them. The bytes go to
// Module.writeBytes and come from Module.readBytes, which start.js supplies
// for Node and the page for a browser. A read suspends the program (Asyncify)
// until its bytes are there, as a read blocks at a terminal.
mergeInto(LibraryManager.library, {
  fd_write: function (fd, iov, iovcnt, pnum) {
    var num = 0;
    for (var i = 0; i < iovcnt; i++) {
      var ptr = HEAPU32[(iov >> 2) + 2 * i];
      var len = HEAPU32[(iov >> 2) + 2 * i + 1];
      if (len > 0 && !Module['writeBytes'](fd, HEAPU8.slice(ptr, ptr + len)))
        return 29; // EIO: the C library reports the failed write
      num += len;
    }
    HEAPU32[pnum >> 2] = num;
    return 0;
  },
  fd_read__deps: ['$Asyncify'],
  fd_read: function (fd, iov, iovcnt, pnum) {
    return Asyncify.handleAsync(async function () {
      var room = 0;
      for (var i = 0; i < iovcnt; i++)
        room += HEAPU32[(iov >> 2) + 2 * i + 1];
      var bytes = await Module['readBytes'](fd, room);
      if (bytes === null)
        return 29; // EIO
      // The buffers may have moved while the program slept.
      var at = 0;
      for (var i = 0; i < iovcnt && at < bytes.length; i++) {
        var ptr = HEAPU32[(iov >> 2) + 2 * i];
        var len = Math.min(HEAPU32[(iov >> 2) + 2 * i + 1], bytes.length - at);
        HEAPU8.set(bytes.subarray(at, at + len), ptr);
        at += len;
      }
      HEAPU32[pnum >> 2] = at;
      return 0;
    });
  },
});
