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

// A run, set out before it starts: its ends, its script and its bounds.
struct Plan {
	Command command;
	Program program;  // what runs, as the rules of its text see it
	std::string what; // the program or command, as a failure names it
	// Stdin: a pipe that the script types into, the file options.stdin_path,
	// or the run's terminal (Via::terminal or Via::console), which the script
	// types on; with options.stdin_hangs_up, a terminal of its own that holds
	// all of the script's typing from the start and hangs up once the
	// program has read it.
	Via stdin_via = Via::pipe;
	Via stdout_via = Via::pipe; // a terminal or console brings a terminal
	// Stderr on a pipe of its own; else the test's own, or the terminal.
	bool stderr_piped = false;
	bool close_stdin = false; // stdin ends once the script is typed
	std::vector<Turn> script = {};
	Options options = {};

	bool hangs_up() const
	{
		return options.stdin_hangs_up != HangUp::never;
	}
	// Stdin is the terminal that stdout is on.
	bool in_on_terminal() const
	{
		return on_terminal(stdin_via) && !hangs_up();
	}
	// What the terminal shows is drawn by wine's console.
	bool drawn() const
	{
		return harness::drawn(program, stdout_via);
	}
	// A file that the program writes stops one byte past the bound on what
	// is kept, so that a run that goes past it ends. On a terminal, output is
	// bounded by what is kept alone.
	long file_size_limit() const
	{
		if (options.file_size_limit >= 0)
			return options.file_size_limit;
		return on_terminal(stdout_via) ? -1 : static_cast<long>(kMaxOutput) + 1;
	}
};

// A program run for a test's plan: nothing typed before a turn's text has
// appeared, read meanwhile so that it never waits on a full pipe or
// terminal, ended by itself or killed at the deadline.
class Run {
public:
	explicit Run(const Plan &plan)
	    : plan_(plan), deadline_(Clock::now() + plan.options.deadline)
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
			              << plan_.options.deadline.count() << " ms";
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
		return harness::on_terminal(plan_.stdout_via);
	}

	// What the program's output shows.
	std::string text() const
	{
		return plan_.drawn() ? screen(ends_.out) : ends_.out;
	}

	const char *stdout_path() const
	{
		return plan_.options.stdout_path != nullptr ? plan_.options.stdout_path
		       : plan_.stdout_via == Via::file      ? file_.path
		                                            : nullptr;
	}

	// The ends are set up one stream at a time, into plumbing for the child.
	// Nothing may fail after the fork, or the child would be left behind.
	bool start()
	{
		Plumbing plumbing{.file_size_limit = plan_.file_size_limit()};
		Fd stdin_end, stdout_end, stderr_end, report;
		if (!open_stdin(plumbing, stdin_end) || !open_terminal(plumbing, report) ||
		    !open_stdout(plumbing, stdout_end) || !open_stderr(plumbing, stderr_end))
			return false;
		pid_ = processes::start(plan_.command, plumbing);
		// A terminal's slave side stays open here to see what is left unread.
		if (!plan_.hangs_up())
			slave_.reset();
		return pid_ >= 0;
	}

	// A pipe, a file, or a terminal that hangs up; the run's terminal is
	// open_terminal's.
	bool open_stdin(Plumbing &plumbing, Fd &child)
	{
		if (plan_.hangs_up()) {
			for (const Turn &turn : plan_.script)
				typed_ += turn.type;
			if (!open_hanging_terminal(hanging_, slave_, typed_, deadline_))
				return false;
			plumbing.stdin_fd = slave_.get();
		} else if (plan_.stdin_via == Via::file) {
			if (!open_file(child, plan_.options.stdin_path, O_RDONLY))
				return false;
			plumbing.stdin_fd = child.get();
		} else if (plan_.stdin_via == Via::pipe) {
			if (!child_pipe(ends_.stdin_fd, child, true))
				return false;
			plumbing.stdin_fd = child.get();
		}
		return true;
	}

	// The terminal that stdout is on, and stdin too if it is the run's.
	bool open_terminal(Plumbing &plumbing, Fd &report_w)
	{
		if (!on_terminal())
			return true;
		// Echo would mix what is typed into what the program writes. Off
		// before the fork, so that nothing typed early is echoed.
		termios t;
		if (!processes::open_terminal(ends_.stdout_fd, slave_, t))
			return false;
		t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
		// Wine's console reads the keys as they come, the Enter key's CR
		// too, and sets the terminal so when the program first reads:
		// here already, or what is typed before that would reach it cooked.
		if (plan_.drawn()) {
			t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
			t.c_lflag &= ~static_cast<tcflag_t>(ICANON | IEXTEN);
		}
		if (tcsetattr(slave_.get(), TCSANOW, &t) != 0) {
			ADD_FAILURE() << "tcsetattr: " << std::strerror(errno);
			return false;
		}
		if (plan_.in_on_terminal()) {
			ends_.stdin_fd.reset(fcntl(ends_.stdout_fd.get(), F_DUPFD_CLOEXEC, 3));
			if (!ends_.stdin_fd) {
				ADD_FAILURE() << "fcntl: " << std::strerror(errno);
				return false;
			}
		}
		if (!set_nonblocking(ends_.stdout_fd.get()))
			return false;
		plumbing.terminal = slave_.get();
		// A program wholly on its terminal runs as from a shell, under a
		// holder that counts what it leaves unread.
		if (plan_.in_on_terminal() && stdout_path() == nullptr) {
			if (!make_pipe(report_, report_w))
				return false;
			plumbing.holder_report = report_w.get();
		}
		return true;
	}

	// A file, a pipe, or the terminal that open_terminal set up.
	bool open_stdout(Plumbing &plumbing, Fd &child)
	{
		if (stdout_path() != nullptr) {
			const int trunc = plan_.options.stdout_path != nullptr ? O_TRUNC : 0;
			if (!open_file(child, stdout_path(), O_WRONLY | trunc))
				return false;
			plumbing.stdout_fd = child.get();
		} else if (!on_terminal()) {
			if (!child_pipe(ends_.stdout_fd, child, false))
				return false;
			plumbing.stdout_fd = child.get();
		}
		return true;
	}

	bool open_stderr(Plumbing &plumbing, Fd &child)
	{
		if (!plan_.stderr_piped) {
			ends_.stderr_open = false;
			return true;
		}
		if (!child_pipe(ends_.stderr_fd, child, false))
			return false;
		plumbing.stderr_fd = child.get();
		return true;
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
			    !hang_up(pid_, hanging_,
			             plan_.options.stdin_hangs_up == HangUp::between_reads,
			             deadline_))
				return false;
			// The run's own file is read again and again as it fills.
			if (plan_.stdout_via == Via::file && plan_.options.stdout_path == nullptr)
				ends_.out = read_file(file_.path, ends_.overflow);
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
		for (const Turn &turn : plan_.hangs_up() ? std::vector<Turn>{} : plan_.script) {
			so_far.push_back({turn.expect, ""});
			const size_t expected =
			    conversation_shown(plan_.program, plan_.stdout_via, so_far).size();
			so_far.back().type = turn.type;
			loop([&] { return text().size() >= expected || !ends_.stdout_open; },
			     deadline_);
			// A program that closed its output early is no time-out: what it
			// wrote shows what went wrong.
			if (text().size() < expected) {
				r.timed_out = ends_.stdout_open && !ends_.overflow;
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
			if (plan_.drawn() && plan_.in_on_terminal())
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
		if (plan_.close_stdin)
			ends_.stdin_fd.reset();
		if (!r.timed_out && !ends_.overflow && !loop([&] { return ended(); }, deadline_))
			r.timed_out = !ends_.overflow && Clock::now() >= deadline_;
		// Killed, if it must be, before its output closes under it.
		rusage usage{};
		const int status = reap(pid_, on_terminal() ? Kill::group : Kill::child, &usage);
		r.max_rss_kib = usage.ru_maxrss;
		ends_.stdin_fd.reset();
		hanging_.reset();
		ends_.stdout_open = ends_.stdout_open && ends_.stdout_fd;
		loop([&] { return !ends_.stdout_open && !ends_.stderr_open; },
		     Clock::now() + milliseconds(200));
		// What went to a file comes back; a device like /dev/full has nothing
		// to give, and on a terminal the screen is what it showed.
		struct stat st;
		if (!on_terminal() && stdout_path() != nullptr && stat(stdout_path(), &st) == 0 &&
		    S_ISREG(st.st_mode))
			ends_.out = read_file(stdout_path(), ends_.overflow);
		r.out = text();
		r.err = std::move(ends_.err);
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
	for (int tries = 1; tries < 3 && plan.program.windows && !r.timed_out && r.status > 128 &&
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

// A plan for program, shown on via, within options.
Plan plan_for(const Program &program, Via via, const Options &options = {})
{
	return {.command = runners::launch(program, via, {}, options.environment),
	        .program = program,
	        .what = program.path,
	        .stdout_via = via,
	        .options = options};
}

} // namespace

Result run(const Program &program, std::string_view input, const Options &options)
{
	Plan plan =
	    plan_for(program, options.stdout_path != nullptr ? Via::file : Via::pipe, options);
	plan.stdin_via = options.stdin_hangs_up != HangUp::never ? Via::terminal
	                 : options.stdin_path != nullptr         ? Via::file
	                                                         : Via::pipe;
	plan.stderr_piped = true;
	plan.close_stdin = true;
	if (plan.stdin_via != Via::file)
		plan.script = {{"", std::string(input)}};
	return execute(plan);
}

void expect_case(const Program &program, const Case &c)
{
	const Result r = run(program, c.in);
	SCOPED_TRACE(std::string(c.name) + ", input \"" + escape(c.in) + "\"");
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(escape(r.out), escape(written(program, c.out)));
	EXPECT_EQ(escape(r.err), escape(written(program, c.err)));
	EXPECT_EQ(r.status, c.status);
}

Result converse(const Program &program, Via via, const std::vector<Turn> &turns,
                milliseconds deadline)
{
	Plan plan = plan_for(program, via, {.deadline = deadline});
	plan.stdin_via = on_terminal(via) ? via : Via::pipe;
	plan.script = turns;
	return execute(plan);
}

Result cmd_shows(const std::string &command, const Options &options)
{
	// Cmd alone on its console, the command where it takes a program's path.
	const Program cmd = runners::windows_cmd();
	return execute(
	    {.command = runners::launch(cmd, Via::console, {"/c", command}, options.environment),
	     .program = cmd,
	     .what = command,
	     .stdin_via = Via::console,
	     .stdout_via = Via::console,
	     .options = {.deadline = options.deadline}});
}

Result console_fed(const Program &program, Via stdin_via, std::string_view input, Options options)
{
	const TempFile file;
	options.stdin_path = file.path;
	Plan plan = plan_for(program, Via::console, options);
	plan.stdin_via = stdin_via;
	if (stdin_via == Via::file)
		file.fill('\n', 0, input);
	else
		plan.script = {{"", std::string(input)}};
	return execute(plan);
}

std::string command_line(const Program &program)
{
	// Each NAME=value as an assignment, for the command alone.
	const auto quoted = [](std::string_view word) {
		std::string s = "'";
		for (const char ch : word)
			s += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
		return s + "'";
	};
	std::string line;
	for (const std::string &set : program.environment(Via::pipe)) {
		const size_t name = set.find('=') + 1;
		line += set.substr(0, name) + quoted(set.substr(name)) + " ";
	}
	std::vector<std::string> words = program.runner;
	words.push_back(program.path);
	for (const std::string &word : words)
		line += quoted(word) + (&word == &words.back() ? "" : " ");
	return line;
}

Result run_shell(const std::string &script, milliseconds deadline)
{
	return execute({.command = {{}, {"/bin/sh", "-c", script}},
	                .program = {.name = "sh", .path = "/bin/sh"},
	                .what = script,
	                .stderr_piped = true,
	                .close_stdin = true,
	                .options = {.deadline = deadline}});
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

} // namespace harness
