// Drives the built programs through their real interface: bytes on stdin,
// bytes back from stdout and stderr, and the exit status.
//
// The harness runs as root in CI, so it checks every fork, pipe and open and
// reports a failed one as a test failure; it signals and waits only on the
// child it started; it keeps its deadline and bounds what it keeps, however
// much a program writes; and a program starts with descriptors 0, 1 and 2
// alone.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

// Generous: a sanitized program on a loaded two-core machine is slow to start.
inline constexpr std::chrono::milliseconds kDeadline{20000};

// Far beyond what any program here writes; a run that writes more fails.
inline constexpr size_t kMaxOutput = 1 << 20;

struct Result {
	std::string out;
	std::string err;
	int status = -1; // exit status, 128 + the signal that ended it, or -1 if none
	long max_rss_kib = 0;
	bool timed_out = false;
};

// When a terminal on stdin hangs up, as after a lost connection, once the
// program has read all of input. A read that sleeps at the hang-up fails
// with EIO; one begun after it finds the end of input.
enum class HangUp {
	never,         // stdin is a pipe, or stdin_path
	in_read,       // while the program sleeps in its next read
	between_reads, // while the program is stopped, before it reads again
};

struct Options {
	const char *stdin_path = nullptr;  // stdin comes from this file, not input
	const char *stdout_path = nullptr; // stdout goes to this file, not a pipe
	HangUp stdin_hangs_up = HangUp::never;
	long file_size_limit = -1; // RLIMIT_FSIZE for the program, if >= 0
	std::chrono::milliseconds deadline = kDeadline;
};

// Runs program with input on stdin, which is closed after it. A time-out, too
// much output or a failed system call is also reported as a test failure.
Result run(const char *program, std::string_view input, const Options &options = {});

// One row of a table: what goes in and exactly what must come out.
struct Case {
	const char *name; // says what the row guards against
	std::string in;
	std::string out;
	std::string err = {};
	int status = 0;
};

// A failing row prints as its name and its escaped bytes.
void PrintTo(const Case &c, std::ostream *os);

// A row's own name, for RowName.
struct ByName {
	template <typename Row>
	std::string operator()(const Row &row) const
	{
		return row.name;
	}
};

// name, unless a row before it in its table, the index'th, had it: then
// the test program ends naming it, on stdout too, which is all that test
// discovery shows.
std::string unique_row_name(std::string name, size_t index);

// Names each test of a table after its row, by naming (the row's `name`
// unless given), each name once.
template <typename Naming = ByName>
struct RowName {
	Naming naming = {};
	template <typename Row>
	std::string operator()(const testing::TestParamInfo<Row> &row) const
	{
		return unique_row_name(naming(row.param), row.index);
	}
};
template <typename Naming>
RowName(Naming) -> RowName<Naming>;

// Runs the case and compares stdout, stderr and status, printing escaped
// bytes on a mismatch.
void expect_case(const char *program, const Case &c);

// C-style escapes for every byte that is not printable ASCII.
std::string escape(std::string_view bytes);

// An empty file of its own for one test, removed when it goes.
struct TempFile {
	char path[32] = "/tmp/harness-XXXXXX";
	TempFile();
	~TempFile();
	// Writes count copies of byte, then tail, without holding them in memory:
	// a child forked from a large test would count the test's pages as its own.
	void fill(char byte, size_t count, std::string_view tail) const;
	TempFile(const TempFile &) = delete;
	TempFile &operator=(const TempFile &) = delete;
};

// Where a conversation's stdout goes. A Windows program runs on a terminal
// under wine, whose console draws its screen there: on Via::terminal it is
// started by cmd /c and shares that console with cmd, as from a shell; on
// Via::console it is started directly and is alone on it, as after a
// double-click in Explorer.
enum class Via { pipe, file, terminal, console };

// "pipe", "file", "terminal" or "console".
const char *name(Via via);
void PrintTo(Via via, std::ostream *os);

// The programs under test are built for Windows and run under wine. Their
// streams are in text mode, as on Windows: each line they write ends in
// \r\n, and a Ctrl-Z byte ends their input.
bool is_windows();

// The programs under test are built for the web page and run under Node.
// Their C library (musl) keeps 8 bytes of a stdin buffer for ungetc, so one
// read takes at most 4088 bytes of a typed line.
bool is_web();
inline constexpr size_t kWebLineRead = 4088;

// Sets in the environment what the runner needs to show a program on via,
// before it starts one. Wine, quiet but for its errors: a run that wine
// itself failed to start then says so in wine's words on stderr, where a
// program's own messages begin with its name. Set whatever the caller's
// WINEDEBUG says, since -all there would hide exactly those words. On a
// terminal the errors would be drawn among the program's own lines, and
// its console's first window brings some (no display): there, none.
void set_runner_environment(Via via);

// The rules below take the program, since the harness's own helpers, native
// on every build, run beside the programs under test.

// text as program writes it.
std::string written(std::string_view program, std::string_view text);

// What program reads of input.
std::string_view read_by(std::string_view program, std::string_view input);

// text, written by program, as it appears on via: a terminal shows a newline
// as \r\n.
std::string shown(std::string_view program, Via via, std::string_view text);

// One turn: wait until the program has written `expect` (counted from the
// last turn), then `pause` more, then type `type`.
struct Turn {
	std::string expect;
	std::string type;
	std::chrono::milliseconds pause{0};
};

// A whole conversation as it appears on via. Wine's console echoes what is
// typed as the program reads it, here the first line of each turn's typing;
// what it shows is its screen, as screen() reads it.
std::string conversation_shown(std::string_view program, Via via, const std::vector<Turn> &turns);

// The text that wine's console shows once it has drawn `drawn` on a
// terminal of 80 columns: each row without its trailing blanks, the rows
// up to the cursor's joined by \r\n. It draws with control sequences
// (cursor hidden and shown around each change, a blank as "erase the rest
// of the row, one column on", the window title), which a comparison of
// bytes would have to restate; the screen is what a person reads. A
// sequence it is not known to use is kept as it came, so that it shows.
std::string screen(std::string_view drawn);

// The same for text written on a Windows console of 80 columns, which
// goes to the next row as soon as the last column is written.
std::string laid_out(std::string_view text);

struct Transcript {
	std::string out; // as it appeared on via
	int status = -1; // as in Result
	bool timed_out = false;
	// On a terminal: the typed bytes that nobody had read when the program
	// ended, which a shell would read next. -1 elsewhere.
	long unread = -1;
	// The program had ended before a turn's text was to be typed.
	bool ended_early = false;
};

// Talks to program as a person would: nothing is typed before the text of
// its turn has appeared, and stdin stays open to the end, so the program has
// to finish on what it was given. On a terminal the program runs under a
// process that holds the terminal open after it ends, as a shell does, and
// counts what is left unread. For a Windows program there, each newline
// typed goes as the Enter key's CR, and the transcript is wine's screen.
Transcript converse(const char *program, Via via, const std::vector<Turn> &turns,
                    std::chrono::milliseconds deadline = kDeadline);

// What `cmd /c command` shows on wine's console on a terminal, where cmd
// shares the console with the programs it starts, as in a cmd window: its
// screen, and cmd's status.
Transcript cmd_shows(const std::string &command, std::chrono::milliseconds deadline = kDeadline);

// A Windows program alone on a terminal's console, as on Via::console, with
// its streams redirected as a program that another starts: stdin, by `in`,
// from input through a pipe that stays open (Via::pipe), from a file that
// holds input (Via::file), or the console, where input is typed before it
// starts (Via::console); stdout to the file stdout_path, if not null. It
// must end by itself; out is wine's screen, unread is -1.
Transcript console_fed(const char *program, Via in, std::string_view input,
                       const char *stdout_path = nullptr,
                       std::chrono::milliseconds deadline = kDeadline);

} // namespace harness
