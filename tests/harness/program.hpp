// A program as the harness runs it: resolved once from its path (what it is
// built for, what runs it, what its runner needs in the environment), then
// passed down as that value, so that no layer asks again.
#pragma once

#include "via.hpp"

#include <string>
#include <utility>
#include <vector>

namespace harness {

struct Program {
	// Resolves path (runners.cpp): a program under test runs under the
	// build's runner, and the harness's own helpers, native on every build,
	// as they are. Implicit, so that a test names a program by its path.
	Program(const char *file); // NOLINT(google-explicit-constructor)

	std::string path;
	bool under_test = false; // one of the programs that the build made
	// Built for Windows and run by wine: its streams are in text mode, and on
	// a terminal wine's console draws what it writes.
	bool windows = false;
	std::vector<std::string> runner; // the words before its path; none if native

	// What the runner needs in the environment to show the program on via,
	// as NAME=value, for its command alone.
	std::vector<std::string> environment(Via via) const;
};

// The programs under test are built for Windows and run under wine. Their
// streams are in text mode, as on Windows: each line they write ends in
// \r\n, and a Ctrl-Z byte ends their input.
bool is_windows();

// The programs under test are built for the web page and run under Node.
// Their C library (musl) keeps 8 bytes of a stdin buffer for ungetc, so one
// read takes at most 4088 bytes of a typed line.
bool is_web();
inline constexpr size_t kWebLineRead = 4088;

// Every program under test, in the build's order: its name and its path.
std::vector<std::pair<const char *, const char *>> programs();

} // namespace harness
