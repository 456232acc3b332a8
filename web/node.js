// Under Node, "node prog.js" runs the program at once, on the process's own
// streams (start.js); a page calls the program's function itself for each
// run. The script exports that function, whatever its name.
if (typeof process == 'object' && typeof require == 'function' && require.main === module)
  module.exports({});
