// The one kind of run, and the runs that the tests ask for, each a plan of
// it: ends chosen once, a script of what is typed and awaited, one loop.
#include "harness.hpp"

#include "harness/processes.hpp"
#include "harness/runners.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace harness {

using namespace processes;

namespace {

// Where a run's stdin comes from.
enum class From {
	pipe,     // a pipe that the script types into
	file,     // the file stdin_path
	terminal, // the run's terminal, which the script types on
	// A terminal of its own that holds all of the script's typing from the
	// start, and hangs up once the program has read it (Plan::hang_up).
	hanging_terminal,
};

// A run, set out before it starts: its ends, its script and its bounds.
struct Plan {
	Command command;
	std::string what;        // the program or command, as a failure names it
	bool under_wine = false; // what it starts is run by wine
	Via via = Via::pipe;     // stdout; a terminal or console brings a terminal
	bool drawn = false;      // what the terminal shows is drawn by wine's console
	From in = From::pipe;
	const char *stdin_path = nullptr; // for From::file
	// Stdout goes to this file; with Via::file and none, to one of the run's own.
	const char *stdout_path = nullptr;
	// Stderr on a pipe of its own; else the test's own, or the terminal.
	bool err_piped = false;
	bool close_in = false;          // stdin ends once the script is typed
	HangUp hang_up = HangUp::never; // for From::hanging_terminal
	std::vector<Turn> script = {};
	long file_size_limit = -1;
	milliseconds deadline = kDeadline;
};

// A program run for a test's plan: nothing typed before a turn's text has
// appeared, read meanwhile so that it never waits on a full pipe or
// terminal, ended by itself or killed at the deadline.
class Run {
public:
	explicit Run(const Plan &plan) : plan_(plan), deadline_(Clock::now() + plan.deadline)
	{
		// Once: a program that stops reading would end the test with SIGPIPE.
		static const bool prologue = [] {
			std::signal(SIGPIPE, SIG_IGN);
			return true;
		}();
		(void)prologue;
		hold_standard_fds();
	}

	Result result()
	{
		Result r;
		if (!start())
			return r;
		follow_script(r);
		finish(r);
		if (ends_.overflow)
			ADD_FAILURE()
			    << plan_.what << ": wrote more than " << kMaxOutput << " bytes";
		if (r.timed_out)
			ADD_FAILURE() << plan_.what << ": timed out after "
			              << plan_.deadline.count() << " ms";
		return r;
	}

private:
	const Plan &plan_;
	const Clock::time_point deadline_;
	pid_t pid_ = -1; // the child forked; under a holder, the holder
	Ends ends_;
	Fd slave_;   // the terminal's slave side, when stdin or stdout is one
	Fd hanging_; // the master side of a hanging terminal
	Fd report_;  // where a holder tells how the program ended
	TempFile file_;
	std::string typed_;

	bool on_terminal() const
	{
		return harness::on_terminal(plan_.via);
	}

	// What the program's output shows.
	std::string text() const
	{
		return plan_.drawn ? screen(ends_.out_text) : ends_.out_text;
	}

	const char *stdout_path() const
	{
		return plan_.stdout_path != nullptr ? plan_.stdout_path
		       : plan_.via == Via::file     ? file_.path
		                                    : nullptr;
	}

	bool start()
	{
		Plumbing plumbing{.file_size_limit = plan_.file_size_limit};
		Fd in_r, out_w, err_w, report_w;
		termios t;
		switch (plan_.in) {
		case From::pipe:
			if (!make_pipe(in_r, ends_.in) || !set_nonblocking(ends_.in.get()))
				return false;
			plumbing.in = in_r.get();
			break;
		case From::file:
			if (!open_file(in_r, plan_.stdin_path, O_RDONLY))
				return false;
			plumbing.in = in_r.get();
			break;
		case From::hanging_terminal:
			for (const Turn &turn : plan_.script)
				typed_ += turn.type;
			if (!open_hanging_terminal(hanging_, slave_, typed_, deadline_))
				return false;
			plumbing.in = slave_.get();
			break;
		case From::terminal:
			break;
		}
		if (on_terminal()) {
			// Echo would mix what is typed into what the program writes. Off
			// before the fork, so that nothing typed early is echoed.
			if (!open_terminal(ends_.out, slave_, t))
				return false;
			t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
			// Wine's console reads the keys as they come, the Enter key's CR
			// too, and sets the terminal so when the program first reads:
			// here already, or what is typed before that would reach it cooked.
			if (plan_.drawn) {
				t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
				t.c_lflag &= ~static_cast<tcflag_t>(ICANON | IEXTEN);
			}
			if (tcsetattr(slave_.get(), TCSANOW, &t) != 0) {
				ADD_FAILURE() << "tcsetattr: " << std::strerror(errno);
				return false;
			}
			if (plan_.in == From::terminal) {
				ends_.in.reset(fcntl(ends_.out.get(), F_DUPFD_CLOEXEC, 3));
				if (!ends_.in) {
					ADD_FAILURE() << "fcntl: " << std::strerror(errno);
					return false;
				}
			}
			if (!set_nonblocking(ends_.out.get()))
				return false;
			plumbing.terminal = slave_.get();
			// A program wholly on its terminal runs as from a shell, under a
			// holder that counts what it leaves unread.
			if (plan_.in == From::terminal && stdout_path() == nullptr) {
				if (!make_pipe(report_, report_w))
					return false;
				plumbing.holder_report = report_w.get();
			}
		}
		if (stdout_path() != nullptr) {
			const int trunc = plan_.stdout_path != nullptr ? O_TRUNC : 0;
			if (!open_file(out_w, stdout_path(), O_WRONLY | trunc))
				return false;
			plumbing.out = out_w.get();
		} else if (!on_terminal()) {
			if (!make_pipe(ends_.out, out_w) || !set_nonblocking(ends_.out.get()))
				return false;
			plumbing.out = out_w.get();
		}
		if (plan_.err_piped) {
			if (!make_pipe(ends_.err, err_w) || !set_nonblocking(ends_.err.get()))
				return false;
			plumbing.err = err_w.get();
		} else {
			ends_.err_open = false;
		}
		// Nothing may fail after the fork, or the child would be left behind.
		pid_ = processes::start(plan_.command, plumbing);
		// A terminal's slave side stays open here to see what is left unread.
		if (plan_.in != From::hanging_terminal)
			slave_.reset();
		return pid_ >= 0;
	}

	// Whether the child has ended, without reaping it.
	bool ended() const
	{
		siginfo_t info{};
		const int options = WEXITED | WNOHANG | WNOWAIT;
		return waitid(P_PID, static_cast<id_t>(pid_), &info, options) == 0 &&
		       info.si_pid == pid_;
	}

	// The one loop: types what is to be typed and reads what comes until
	// done says so (true), or until `until`, the output's bound, or a
	// failure (false). A hanging terminal hangs up on the way. What is left
	// once the program has gone is read past the deadline, for a moment.
	bool loop(const std::function<bool()> &done, Clock::time_point until)
	{
		while (!done()) {
			if (ends_.overflow || Clock::now() >= until)
				return false;
			// Hung up only once the program has taken every byte (a terminal
			// drops what is unread when it hangs up) and sleeps in its next
			// read, which the hang-up then fails with EIO; a read begun after
			// it would find the end of input instead.
			if (hanging_ && queued_bytes(slave_.get()) == 0 &&
			    blocked_reading_stdin(pid_) &&
			    !hang_up(pid_, hanging_, plan_.hang_up == HangUp::between_reads,
			             deadline_))
				return false;
			// The run's own file is read again and again as it fills.
			if (plan_.via == Via::file && plan_.stdout_path == nullptr)
				ends_.out_text = read_file(file_.path, ends_.overflow);
			// Short, so that what is looked at between rounds (a file, a
			// process) is looked at often.
			if (!ends_.pump(std::min(remaining_ms(until), 5)))
				return false;
		}
		return true;
	}

	// Each turn: its text awaited, its pause, then its typing.
	void follow_script(Result &r)
	{
		std::vector<Turn> so_far;
		for (const Turn &turn :
		     plan_.in == From::hanging_terminal ? std::vector<Turn>{} : plan_.script) {
			so_far.push_back({turn.expect, ""});
			const size_t expected =
			    conversation_shown(plan_.what, plan_.via, so_far).size();
			so_far.back().type = turn.type;
			loop([&] { return text().size() >= expected || !ends_.out_open; },
			     deadline_);
			// A program that closed its output early is no time-out: what it
			// wrote shows what went wrong.
			if (text().size() < expected) {
				r.timed_out = ends_.out_open && !ends_.overflow;
				return;
			}
			if (turn.type.empty())
				continue;
			if (turn.pause.count() > 0)
				loop([] { return false; },
				     std::min(deadline_, Clock::now() + turn.pause));
			r.ended_early = r.ended_early || ended();
			// The Enter key sends CR; a POSIX terminal makes it a newline,
			// wine's console takes it as Enter.
			typed_ = turn.type;
			if (plan_.drawn && plan_.in == From::terminal)
				std::replace(typed_.begin(), typed_.end(), '\n', '\r');
			ends_.typing = typed_;
			const bool typed = loop([&] { return ends_.typing.empty(); }, deadline_);
			ends_.typing = {};
			if (!typed) {
				r.timed_out = !ends_.overflow;
				return;
			}
		}
	}

	// The program must end by itself; then what is still in the pipes, the
	// pty or the file is read, and it is reaped.
	void finish(Result &r)
	{
		if (plan_.close_in)
			ends_.in.reset();
		if (!r.timed_out && !ends_.overflow && !loop([&] { return ended(); }, deadline_))
			r.timed_out = !ends_.overflow && Clock::now() >= deadline_;
		// Killed, if it must be, before its output closes under it.
		rusage usage{};
		const int status = reap(pid_, on_terminal() ? Kill::group : Kill::child, &usage);
		r.max_rss_kib = usage.ru_maxrss;
		ends_.in.reset();
		hanging_.reset();
		ends_.out_open = ends_.out_open && ends_.out;
		loop([&] { return !ends_.out_open && !ends_.err_open; },
		     Clock::now() + milliseconds(200));
		// What went to a file comes back; a device like /dev/full has nothing
		// to give, and on a terminal the screen is what it showed.
		struct stat st;
		if (!on_terminal() && stdout_path() != nullptr && stat(stdout_path(), &st) == 0 &&
		    S_ISREG(st.st_mode))
			ends_.out_text = read_file(stdout_path(), ends_.overflow);
		r.out = text();
		r.err = std::move(ends_.err_text);
		r.status = status < 0 ? status : program_status(status, r.unread);
	}

	// The program's own status; under a holder, as the holder reported it.
	int program_status(int holder_status, long &unread) const
	{
		if (!report_)
			return holder_status;
		Report report{};
		if (read(report_.get(), &report, sizeof report) != sizeof report) {
			if (holder_status == 126)
				ADD_FAILURE() << "the terminal's holder could not run the program";
			return holder_status;
		}
		unread = report.unread;
		return decode(report.wstatus);
	}
};

// Under load, wine's own process is now and then ended by a signal before
// the program has written a byte, and without a word from wine. A Windows
// program's own fault never ends wine so: wine turns it into an exception,
// says so on stderr and exits with a status of its own. Every program here
// writes before it reads, so a run with nothing on either stream and a
// signal's status is wine failing to start it, not an answer.
Result execute(const Plan &plan)
{
	Result r = Run(plan).result();
	for (int tries = 1; tries < 3 && plan.under_wine && !r.timed_out && r.status > 128 &&
	                    r.out.empty() && r.err.empty();
	     tries++) {
		// Kept in the test's log, as the evidence of each such start.
		std::fprintf(stderr,
		             "harness: wine ended by signal %d before %s wrote anything; "
		             "run again\n",
		             r.status - 128, plan.what.c_str());
		r = Run(plan).result();
	}
	return r;
}

// A plan for program, shown on via.
Plan plan_for(const char *program, Via via)
{
	return {.command = runners::launch(program, via),
	        .what = program,
	        .under_wine = runners::runs_on_windows(program),
	        .via = via,
	        .drawn = drawn(program, via)};
}

} // namespace

Result run(const char *program, std::string_view input, const Options &options)
{
	Plan plan = plan_for(program, Via::pipe);
	plan.in = options.stdin_hangs_up != HangUp::never ? From::hanging_terminal
	          : options.stdin_path != nullptr         ? From::file
	                                                  : From::pipe;
	plan.stdin_path = options.stdin_path;
	plan.stdout_path = options.stdout_path;
	if (options.stdout_path != nullptr)
		plan.via = Via::file;
	plan.err_piped = true;
	plan.close_in = true;
	plan.hang_up = options.stdin_hangs_up;
	if (plan.in != From::file)
		plan.script = {{"", std::string(input)}};
	plan.file_size_limit = options.file_size_limit >= 0 ? options.file_size_limit
	                                                    : static_cast<long>(kMaxOutput) + 1;
	plan.deadline = options.deadline;
	return execute(plan);
}

void expect_case(const char *program, const Case &c)
{
	const Result r = run(program, c.in);
	SCOPED_TRACE(std::string(c.name) + ", input \"" + escape(c.in) + "\"");
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(escape(r.out), escape(written(program, c.out)));
	EXPECT_EQ(escape(r.err), escape(written(program, c.err)));
	EXPECT_EQ(r.status, c.status);
}

Result converse(const char *program, Via via, const std::vector<Turn> &turns, milliseconds deadline)
{
	Plan plan = plan_for(program, via);
	plan.in = on_terminal(via) ? From::terminal : From::pipe;
	plan.script = turns;
	if (!on_terminal(via))
		plan.file_size_limit = static_cast<long>(kMaxOutput) + 1;
	plan.deadline = deadline;
	return execute(plan);
}

Result cmd_shows(const std::string &command, milliseconds deadline)
{
	// The command stands where cmd /c takes a program's path.
	runners::set_environment(Via::terminal);
	return execute({.command = {"", runners::run_by_runner({"cmd", "/c", command})},
	                .what = command,
	                .under_wine = true,
	                .via = Via::terminal,
	                .drawn = true,
	                .in = From::terminal,
	                .deadline = deadline});
}

Result console_fed(const char *program, Via in, std::string_view input, const char *stdout_path,
                   milliseconds deadline)
{
	const TempFile file;
	Plan plan = plan_for(program, Via::console);
	plan.in = in == Via::console ? From::terminal : in == Via::file ? From::file : From::pipe;
	if (in == Via::file)
		file.fill('\n', 0, input);
	else
		plan.script = {{"", std::string(input)}};
	plan.stdin_path = file.path;
	plan.stdout_path = stdout_path;
	plan.deadline = deadline;
	return execute(plan);
}

std::vector<std::pair<const char *, const char *>> programs()
{
	return runners::programs();
}

std::string command_line(const char *program)
{
	std::string line;
	for (const std::string &word : runners::run_by_runner({program})) {
		line += line.empty() ? "'" : " '";
		for (const char ch : word)
			line += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
		line += "'";
	}
	return line;
}

Result run_shell(const std::string &script, milliseconds deadline)
{
	return execute({.command = {"", {"/bin/sh", "-c", script}},
	                .what = script,
	                .err_piped = true,
	                .close_in = true,
	                .file_size_limit = static_cast<long>(kMaxOutput) + 1,
	                .deadline = deadline});
}

TempFile::TempFile()
{
	const int fd = mkstemp(path);
	if (fd < 0)
		ADD_FAILURE() << "mkstemp: " << std::strerror(errno);
	else
		close(fd);
}

TempFile::~TempFile()
{
	unlink(path);
}

void TempFile::fill(char byte, size_t count, std::string_view tail) const
{
	FILE *f = std::fopen(path, "wb");
	ASSERT_NE(f, nullptr) << path << ": " << std::strerror(errno);
	const std::string chunk(1 << 20, byte);
	for (; count > chunk.size(); count -= chunk.size())
		std::fwrite(chunk.data(), 1, chunk.size(), f);
	std::fwrite(chunk.data(), 1, count, f);
	std::fwrite(tail.data(), 1, tail.size(), f);
	EXPECT_EQ(std::fclose(f), 0);
}

std::string TempFile::contents() const
{
	bool overflow = false;
	return read_file(path, overflow);
}

bool is_windows()
{
	return runners::for_windows();
}

bool is_web()
{
	return runners::for_web();
}

void set_runner_environment(Via via)
{
	runners::set_environment(via);
}

} // namespace harness
