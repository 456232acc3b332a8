// A program as the tests know it and the harness runs it: what programs.json
// says of it, where the build put it, and what runs it here, resolved once
// by the runners (runners.hpp) and then passed down as this value, so that
// no layer asks again.
#pragma once

#include "via.hpp"

#include <string>
#include <vector>

namespace harness {

struct Program {
	std::string name;
	std::string path;
	std::vector<std::string> prompts = {}; // in order, each a line of its own
	std::vector<std::string> typed = {};   // a typical input, a line for each prompt
	std::string output = {};               // what that input gives after the prompts

	// What runs it. As it is here, a native program started by its path;
	// runners::under_test sets what the build's programs need.
	// Built for Windows and run by wine: its streams are in text mode, and on
	// a terminal wine's console draws what it writes.
	bool windows = false;
	std::vector<std::string> runner = {}; // the words before its path; none if native
	// Started alone in a root of its own, as HARNESS_EMPTY_ROOT asks.
	bool in_empty_root = false;

	// Every prompt, as written before the result.
	std::string asked() const
	{
		return joined(prompts);
	}
	// The typical input, whole.
	std::string input() const
	{
		return joined(typed);
	}

	// What the runner needs in the environment to show the program on via,
	// as NAME=value, for its command alone.
	std::vector<std::string> environment(Via via) const
	{
		// Wine, quiet but for its errors: a run that wine itself failed to
		// start then says so in wine's words on stderr, where a program's own
		// messages begin with its name. On a terminal the errors would be
		// drawn among the program's own lines: there, none.
		if (!windows)
			return {};
		return {on_terminal(via) ? "WINEDEBUG=-all" : "WINEDEBUG=-all,err+all"};
	}

private:
	static std::string joined(const std::vector<std::string> &lines)
	{
		std::string all;
		for (const std::string &line : lines)
			all += line;
		return all;
	}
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

} // namespace harness
