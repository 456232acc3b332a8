// The harness's drivers: a run through pipes, a conversation, and the runs
// on wine's console.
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
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace harness {

using namespace processes;
using runners::launch;
using runners::on_terminal;
using runners::run_by_runner;
using runners::runs_on_windows;

namespace {

void report_limits(const char *program, milliseconds deadline, bool timed_out, bool overflow)
{
	if (timed_out)
		ADD_FAILURE() << program << ": timed out after " << deadline.count() << " ms";
	if (overflow)
		ADD_FAILURE() << program << ": wrote more than " << kMaxOutput << " bytes";
}

Result run_once(const char *program, std::string_view input, const Options &options)
{
	Result r;
	std::signal(SIGPIPE, SIG_IGN);
	hold_standard_fds();
	// stdin is a pipe, the file stdin_path, or the slave side of a terminal
	// that hangs up.
	Fd in_r, in_w, out_r, out_w, err_r, err_w, in_file, slave, out_file;
	if (!make_pipe(in_r, in_w) || !make_pipe(out_r, out_w) || !make_pipe(err_r, err_w))
		return r;
	if (options.stdin_path != nullptr && !open_file(in_file, options.stdin_path, O_RDONLY))
		return r;
	const auto deadline = Clock::now() + options.deadline;
	Fd master;
	if (options.stdin_hangs_up != HangUp::never &&
	    !open_hanging_terminal(master, slave, input, deadline))
		return r;
	if (options.stdout_path != nullptr &&
	    !open_file(out_file, options.stdout_path, O_WRONLY | O_TRUNC))
		return r;
	if (!set_nonblocking(in_w.get()) || !set_nonblocking(out_r.get()) ||
	    !set_nonblocking(err_r.get()))
		return r;

	const Command started = launch(program);
	const long file_size_limit = options.file_size_limit >= 0
	                                 ? options.file_size_limit
	                                 : static_cast<long>(kMaxOutput) + 1;
	const pid_t pid = start(started, {.in = slave     ? slave.get()
	                                        : in_file ? in_file.get()
	                                                  : in_r.get(),
	                                  .out = out_file ? out_file.get() : out_w.get(),
	                                  .err = err_w.get(),
	                                  .file_size_limit = file_size_limit});
	if (pid < 0)
		return r;
	// The terminal's slave side stays open here to see what is left unread.
	for (Fd *fd : {&in_r, &in_file, &out_w, &err_w, &out_file})
		fd->reset();

	// Input goes to a pipe, closed after it; a terminal holds it already.
	Ends ends;
	if (!input.empty() && !master) {
		ends.in = std::move(in_w);
		ends.typing = input;
		ends.close_in_when_typed = true;
	}
	in_w.reset();
	ends.out = std::move(out_r);
	ends.err = std::move(err_r);
	bool failed = false;
	while ((ends.out_open || ends.err_open) && !ends.overflow) {
		if (Clock::now() >= deadline) {
			r.timed_out = true;
			break;
		}
		// Hung up only once the program has taken every byte (a terminal
		// drops what is unread when it hangs up) and sleeps in its next
		// read, which the hang-up then fails with EIO; a read begun after
		// it would find the end of input instead.
		if (master && queued_bytes(slave.get()) == 0 && blocked_reading_stdin(pid) &&
		    !hang_up(pid, master, options.stdin_hangs_up, deadline)) {
			failed = true;
			break;
		}
		const int wait =
		    master ? std::min(remaining_ms(deadline), 5) : remaining_ms(deadline);
		if (!ends.pump(wait))
			break;
	}
	ends.in.reset();
	r.out = std::move(ends.out_text);
	r.err = std::move(ends.err_text);
	bool overflow = ends.overflow;

	// Killed, if it must be, before its output closes under it.
	rusage usage{};
	r.status = reap(pid, r.timed_out || overflow || failed ? Wait::no : Wait::until_deadline,
	                Kill::child, deadline, r.timed_out, &usage);
	r.max_rss_kib = usage.ru_maxrss;
	struct stat st;
	// What went to a file comes back; a device like /dev/full has nothing to give.
	if (options.stdout_path != nullptr && stat(options.stdout_path, &st) == 0 &&
	    S_ISREG(st.st_mode))
		r.out = read_file(options.stdout_path, overflow);
	report_limits(program, options.deadline, r.timed_out, overflow);
	return r;
}

// Under load, wine's own process is now and then ended by a signal before
// the program has written a byte, and without a word from wine. A Windows
// program's own fault never ends wine so: wine turns it into an exception,
// says so on stderr and exits with a status of its own. Every program here
// writes before it reads, so a run with nothing on either stream and a
// signal's status is wine failing to start it, not an answer.
bool wine_died_at_start(const char *program, const Result &r)
{
	return runs_on_windows(program) && !r.timed_out && r.status > 128 && r.out.empty() &&
	       r.err.empty();
}

// Whether a program on a terminal runs under a holder that counts what it
// leaves unread there.
enum class Holder { counting_unread, none };

// A program started for a conversation, and the ends the test holds.
struct Peer {
	pid_t pid = -1; // the child forked; on a terminal, the terminal's holder
	Via via;
	// Its stdin, which stays open to the end, and its stdout: pipes, or a
	// pty master on a terminal; no stdout end for a file, which is read
	// instead. Its stderr is the test's own, or on a terminal the terminal.
	Ends ends;
	Fd report; // on a terminal, where the holder tells how the program ended
	TempFile file;
	bool drawn = false; // its output is drawn by wine's console

	explicit Peer(Via v) : via(v)
	{
	}

	bool start(const char *program)
	{
		const Command started = launch(program, via);
		drawn = runs_on_windows(program) && on_terminal(via);
		return on_terminal(via) ? start_terminal(started) : start_plain(started);
	}

	// On a terminal of its own, with typed_ahead already typed there, and
	// stdin or stdout elsewhere if plumbing says so.
	bool start_terminal(const Command &program, Holder holder = Holder::counting_unread,
	                    Plumbing plumbing = {}, std::string_view typed_ahead = {})
	{
		Fd report_w, slave;
		if (holder == Holder::counting_unread && !make_pipe(report, report_w))
			return false;
		// Echo would mix what is typed into what the program writes. Off
		// before the fork, so that nothing typed early is echoed.
		termios t;
		if (!open_terminal(ends.out, slave, t))
			return false;
		const int master_fd = ends.out.get(), slave_fd = slave.get();
		t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
		// Wine's console reads the keys as they come, the Enter key's CR
		// too, and sets the terminal so when the program first reads: here
		// already, or what is typed before that would reach it cooked.
		if (drawn) {
			t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
			t.c_lflag &= ~static_cast<tcflag_t>(ICANON | IEXTEN);
		}
		if (tcsetattr(slave_fd, TCSANOW, &t) != 0) {
			ADD_FAILURE() << "tcsetattr: " << std::strerror(errno);
			return false;
		}
		if (write(master_fd, typed_ahead.data(), typed_ahead.size()) !=
		    static_cast<ssize_t>(typed_ahead.size())) {
			ADD_FAILURE() << "terminal: " << std::strerror(errno);
			return false;
		}
		// Nothing may fail after the fork, or the child would be left behind.
		ends.in.reset(fcntl(master_fd, F_DUPFD_CLOEXEC, 3));
		if (!ends.in) {
			ADD_FAILURE() << "fcntl: " << std::strerror(errno);
			return false;
		}
		if (!set_nonblocking(master_fd))
			return false;
		plumbing.terminal = slave_fd;
		plumbing.holder_report = report_w ? report_w.get() : -1;
		pid = processes::start(program, plumbing);
		return pid >= 0;
	}

	bool start_plain(const Command &program)
	{
		Fd in_r, out_r, out_w;
		if (!make_pipe(in_r, ends.in) || !make_pipe(out_r, out_w))
			return false;
		if (via == Via::file && !open_file(out_w, file.path, O_WRONLY))
			return false;
		if (!set_nonblocking(ends.in.get()) || !set_nonblocking(out_r.get()))
			return false;
		// stderr is the test's own.
		pid = processes::start(program,
		                       {.in = in_r.get(),
		                        .out = out_w.get(),
		                        .file_size_limit = static_cast<long>(kMaxOutput) + 1});
		if (pid < 0)
			return false;
		if (via == Via::pipe)
			ends.out = std::move(out_r);
		return true;
	}

	// What the program's output shows.
	std::string text() const
	{
		return drawn ? screen(ends.out_text) : ends.out_text;
	}

	// Whether the program (on a terminal, its holder) has ended, without
	// reaping it.
	bool ended() const
	{
		siginfo_t info{};
		const int options = WEXITED | WNOHANG | WNOWAIT;
		return waitid(P_PID, static_cast<id_t>(pid), &info, options) == 0 &&
		       info.si_pid == pid;
	}

	// Collects output until it shows at least `size` bytes, the program's
	// stdout closes, or the deadline passes.
	void gather(size_t size, Clock::time_point deadline)
	{
		while (text().size() < size && ends.out_open && !ends.overflow &&
		       Clock::now() < deadline) {
			if (!ends.out) {
				ends.out_text = read_file(file.path, ends.overflow);
				if (text().size() < size)
					usleep(5000);
				continue;
			}
			if (!ends.pump(remaining_ms(deadline)))
				return;
		}
	}

	// Types all of text, reading the output meanwhile, unless the program
	// has stopped reading; false if the deadline passes first.
	bool type(std::string_view text, Clock::time_point deadline)
	{
		ends.typing = text;
		while (!ends.typing.empty() && Clock::now() < deadline &&
		       ends.pump(remaining_ms(deadline)))
			;
		const bool typed = ends.typing.empty();
		ends.typing = {};
		return typed;
	}

	// The program's own status; on a terminal, as its holder reported it.
	int status(int holder_status, long &unread)
	{
		if (!report)
			return holder_status;
		Report r{};
		if (read(report.get(), &r, sizeof r) != sizeof r) {
			if (holder_status == 126)
				ADD_FAILURE() << "the terminal's holder could not run the program";
			return holder_status;
		}
		unread = r.unread;
		return decode(r.wstatus);
	}

	// Waits for the program to end by itself, or kills it once the deadline
	// passes, and keeps what it showed in t.out; status is how the child
	// that the harness forked ended. False if the wait failed.
	bool finish(Transcript &t, Clock::time_point deadline, int &status)
	{
		// Meanwhile its output is read, so that it never waits on a full
		// pipe or terminal.
		const auto read_meanwhile = [&] {
			if (!ends.out_open)
				usleep(1000);
			else
				gather(text().size() + 1,
				       std::min(deadline, Clock::now() + milliseconds(10)));
			return !ends.overflow;
		};
		status = reap(pid, t.timed_out || ends.overflow ? Wait::no : Wait::until_deadline,
		              on_terminal(via) ? Kill::group : Kill::child, deadline, t.timed_out,
		              nullptr, read_meanwhile);
		// What is still in the pipe, pty or file once the program is gone.
		if (ends.out)
			gather(static_cast<size_t>(-1), Clock::now() + milliseconds(200));
		else
			ends.out_text = read_file(file.path, ends.overflow);
		t.out = text();
		return status >= 0;
	}
};

} // namespace

Result run(const char *program, std::string_view input, const Options &options)
{
	Result r = run_once(program, input, options);
	for (int tries = 1; tries < 3 && wine_died_at_start(program, r); tries++) {
		// Kept in the test's log, as the evidence of each such start.
		std::fprintf(stderr,
		             "harness: wine ended by signal %d before %s wrote anything; "
		             "run again\n",
		             r.status - 128, program);
		r = run_once(program, input, options);
	}
	return r;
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

Transcript converse(const char *program, Via via, const std::vector<Turn> &turns,
                    milliseconds deadline_in)
{
	std::signal(SIGPIPE, SIG_IGN);
	hold_standard_fds();
	Transcript t;
	Peer peer(via);
	if (!peer.start(program))
		return t;

	const auto deadline = Clock::now() + deadline_in;
	std::vector<Turn> so_far;
	for (const Turn &turn : turns) {
		so_far.push_back({turn.expect, ""});
		const std::string expected = conversation_shown(program, via, so_far);
		so_far.back().type = turn.type;
		peer.gather(expected.size(), deadline);
		// A program that closed its output early is no time-out: what it
		// wrote shows what went wrong.
		if (peer.text().size() < expected.size()) {
			t.timed_out = peer.ends.out_open && !peer.ends.overflow;
			break;
		}
		if (turn.type.empty())
			continue;
		if (turn.pause.count() > 0)
			peer.gather(static_cast<size_t>(-1),
			            std::min(deadline, Clock::now() + turn.pause));
		t.ended_early = t.ended_early || peer.ended();
		// The Enter key sends CR; a POSIX terminal makes it a newline, wine's
		// console takes it as Enter.
		std::string typed = turn.type;
		if (peer.drawn)
			std::replace(typed.begin(), typed.end(), '\n', '\r');
		if (!peer.type(typed, deadline)) {
			t.timed_out = true;
			break;
		}
	}

	// The program must end by itself; stdin is still open.
	int status = 0;
	if (!peer.finish(t, deadline, status))
		return t;
	t.status = peer.status(status, t.unread);
	report_limits(program, deadline_in, t.timed_out, peer.ends.overflow);
	return t;
}

Transcript cmd_shows(const std::string &command, milliseconds deadline_in)
{
	std::signal(SIGPIPE, SIG_IGN);
	hold_standard_fds();
	Transcript t;
	Peer peer(Via::terminal);
	peer.drawn = true;
	// The command stands where cmd /c takes a program's path.
	set_runner_environment(Via::terminal);
	const Command cmd("", run_by_runner({"cmd", "/c", command}));
	if (!peer.start_terminal(cmd))
		return t;
	int status = 0;
	if (!peer.finish(t, Clock::now() + deadline_in, status))
		return t;
	t.status = peer.status(status, t.unread);
	report_limits(command.c_str(), deadline_in, t.timed_out, peer.ends.overflow);
	return t;
}

Transcript console_fed(const char *program, Via in, std::string_view input, const char *stdout_path,
                       milliseconds deadline_in)
{
	std::signal(SIGPIPE, SIG_IGN);
	hold_standard_fds();
	Transcript t;
	Peer peer(Via::console);
	peer.drawn = true;
	Fd in_r, in_w, out_file;
	const TempFile file;
	if (!make_pipe(in_r, in_w))
		return t;
	if (in == Via::file) {
		file.fill('\n', 0, input);
		if (!open_file(in_r, file.path, O_RDONLY))
			return t;
	}
	if (stdout_path != nullptr && !open_file(out_file, stdout_path, O_WRONLY | O_TRUNC))
		return t;
	if (!set_nonblocking(in_w.get()))
		return t;
	// Keys typed before wine's console sets the terminal reach it as they
	// are, as in a conversation on the console.
	std::string typed(in == Via::console ? input : "");
	std::replace(typed.begin(), typed.end(), '\n', '\r');
	// Nobody reads what it leaves unread: it has no holder.
	const Command started = launch(program, Via::console);
	if (!peer.start_terminal(
	        started, Holder::none,
	        {.in = in != Via::console ? in_r.get() : -1, .out = out_file ? out_file.get() : -1},
	        typed))
		return t;
	in_r.reset();
	out_file.reset();

	const auto deadline = Clock::now() + deadline_in;
	// The program's stdin, when a pipe, is what the test types on.
	if (in == Via::pipe)
		peer.ends.in = std::move(in_w);
	t.timed_out = in == Via::pipe && !peer.type(input, deadline);
	if (!peer.finish(t, deadline, t.status))
		return t;
	report_limits(program, deadline_in, t.timed_out, peer.ends.overflow);
	return t;
}

} // namespace harness
