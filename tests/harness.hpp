// Drives the built programs through their real interface: bytes on stdin,
// bytes back from stdout and stderr, and the exit status. This is all that
// the tests use; harness/ below it holds the plumbing.
//
// Every run is one kind of run (harness.cpp): its ends chosen once (pipes,
// a file, a terminal, wine's console), a script of what is typed and what
// is awaited, one loop that feeds and watches the program, one deadline.
// The harness runs as root in CI, so it checks every fork, pipe and open and
// reports a failed one as a test failure; it signals and waits only on the
// child it started; it keeps its deadline and bounds what it keeps, however
// much a program writes; and a program starts with descriptors 0, 1 and 2
// alone.
#pragma once

#include "harness/limits.hpp"
#include "harness/program.hpp"
#include "harness/screen.hpp"
#include "harness/text.hpp"
#include "harness/via.hpp"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

// When a terminal on stdin hangs up, as after a lost connection, once the
// program has read all of input. A read that sleeps at the hang-up fails
// with EIO; one begun after it finds the end of input.
enum class HangUp {
	never,         // stdin is a pipe, or stdin_path
	in_read,       // while the program sleeps in its next read
	between_reads, // while the program is stopped, before it reads again
};

// A run's ends beside their kinds (Via): the files they are, a terminal's
// hang-up, and the run's bounds. Every kind of run is planned with one.
struct Options {
	const char *stdin_path = nullptr;  // stdin comes from this file, not input
	const char *stdout_path = nullptr; // stdout goes to this file, not a pipe
	HangUp stdin_hangs_up = HangUp::never;
	// RLIMIT_FSIZE for the program, if >= 0; else, off a terminal, one byte
	// past the bound on what is kept.
	long file_size_limit = -1;
	// NAME=value, set for the program's command alone.
	std::vector<std::string> environment = {};
	std::chrono::milliseconds deadline = kDeadline;
};

// What a run gave back.
struct Result {
	std::string out; // stdout, or on a terminal what it showed
	std::string err; // stderr, when it has a pipe of its own
	int status = -1; // exit status, 128 + the signal that ended it, or -1 if none
	long max_rss_kib = 0;
	bool timed_out = false;
	// On a terminal: the typed bytes that nobody had read when the program
	// ended, which a shell would read next. -1 elsewhere.
	long unread = -1;
	// The program had ended before a turn's text was to be typed.
	bool ended_early = false;
};

// Runs program with input on stdin, which is closed after it, and stdout
// and stderr each on a pipe of its own. A time-out, too much output or a
// failed system call is also reported as a test failure.
Result run(const Program &program, std::string_view input, const Options &options = {});

// Runs the case and compares stdout, stderr and status, printing escaped
// bytes on a mismatch.
void expect_case(const Program &program, const Case &c);

// Talks to program as a person would: nothing is typed before the text of
// its turn has appeared, and stdin stays open to the end, so the program has
// to finish on what it was given. Its stderr is the test's own, or on a
// terminal the terminal. On a terminal the program runs under a process
// that holds the terminal open after it ends, as a shell does, and counts
// what is left unread. For a Windows program there, each newline typed
// goes as the Enter key's CR, and out is wine's screen.
Result converse(const Program &program, Via via, const std::vector<Turn> &turns,
                std::chrono::milliseconds deadline = kDeadline);

// What `cmd /c command` shows on wine's console on a terminal, where cmd
// shares the console with the programs it starts, as in a cmd window: its
// screen, and cmd's status. Of options, only the environment and the
// deadline apply.
Result cmd_shows(const std::string &command, const Options &options = {});

// A Windows program alone on a terminal's console, as on Via::console, with
// its streams redirected as a program that another starts: stdin, by
// stdin_via, from input through a pipe that stays open (Via::pipe), from a
// file that holds input (Via::file), or the console, where input is typed as
// it starts (Via::console); stdout to options.stdout_path, if not null. It
// must end by itself; out is wine's screen, unread is -1.
Result console_fed(const Program &program, Via stdin_via, std::string_view input,
                   Options options = {});

// The program's command as a shell reads it: what its runner needs in the
// environment, the runner's words, then its path, each quoted.
std::string command_line(const Program &program);

// Runs a shell script, for what only a shell sets up (a pipe whose reader
// has gone), as run() runs a program with no input.
Result run_shell(const std::string &script, std::chrono::milliseconds deadline = kDeadline);

// An empty file of its own for one test, removed when it goes.
struct TempFile {
	char path[32] = "/tmp/harness-XXXXXX";
	TempFile();
	~TempFile();
	// Writes count copies of byte, then tail, without holding them in memory:
	// a child forked from a large test would count the test's pages as its own.
	void fill(char byte, size_t count, std::string_view tail) const;
	// What the file holds now, up to the bound on output.
	std::string contents() const;
	TempFile(const TempFile &) = delete;
	TempFile &operator=(const TempFile &) = delete;
};

} // namespace harness
