// What runs a program: the programs under test run under the build's
// runner (none for a native build), the harness's own helpers as they are.
#pragma once

#include "processes.hpp"
#include "via.hpp"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harness::runners {

using processes::Command;

// What the programs under test are built for, as the build says.
bool for_windows();
bool for_web();

// Whether program is one of the programs under test, which target::runner
// runs; the harness's own helpers are native and run by themselves.
bool under_test(std::string_view program);

// Each program under test: its name and its path.
std::vector<std::pair<const char *, const char *>> programs();

// A program under test on a Windows build: its streams are in text mode.
bool runs_on_windows(std::string_view program);

// The runner's words, then the rest.
std::vector<std::string> run_by_runner(std::initializer_list<std::string_view> rest);

// Sets in the environment what the runner needs to show a program on via.
void set_environment(Via via);

// What starts program, shown on via. A program under test runs under
// target::runner; a Windows program on Via::terminal is started by cmd /c,
// which shares wine's console with it, as a shell would.
Command launch(const char *program, Via via = Via::pipe);

} // namespace harness::runners
