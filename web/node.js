// Under Node, "node prog.js" runs the program at once, on the process's own
// streams (start.js); a page calls konzola() itself for each run.
if (typeof process == 'object' && typeof require == 'function' && require.main === module)
  konzola({});
