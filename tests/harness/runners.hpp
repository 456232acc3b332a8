// What starts a program: a program under test under the build's runner (none
// for a native build), the harness's own helpers as they are, each with the
// environment that its runner needs.
#pragma once

#include "processes.hpp"
#include "program.hpp"
#include "via.hpp"

#include <string>
#include <vector>

namespace harness::runners {

using processes::Command;

// program, one of the programs that the build made, resolved once: run by
// the build's runner, as a Windows program if the build is for Windows, and
// alone in a root of its own if HARNESS_EMPTY_ROOT is set.
Program under_test(Program program);

// Wine's cmd, as a Windows program that cmd_shows() starts.
Program windows_cmd();

// What starts program, shown on via, with args after its path and
// environment (NAME=value) beside what its runner needs. A Windows program
// on Via::terminal is started by cmd /c, which shares wine's console with
// it, as a shell would.
Command launch(const Program &program, Via via = Via::pipe,
               const std::vector<std::string> &args = {},
               const std::vector<std::string> &environment = {});

} // namespace harness::runners
