#include "harness.hpp"
#include "target.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <utmp.h>

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A descriptor the test holds, closed when it goes.
class Fd {
public:
	Fd() = default;
	explicit Fd(int fd) : fd_(fd)
	{
	}
	Fd(Fd &&other) noexcept : fd_(std::exchange(other.fd_, -1))
	{
	}
	Fd &operator=(Fd &&other) noexcept
	{
		reset(std::exchange(other.fd_, -1));
		return *this;
	}
	~Fd()
	{
		reset();
	}
	int get() const
	{
		return fd_;
	}
	explicit operator bool() const
	{
		return fd_ >= 0;
	}
	void reset(int fd = -1)
	{
		if (fd_ >= 0)
			close(fd_);
		fd_ = fd;
	}

private:
	int fd_ = -1;
};

int decode(int wstatus)
{
	if (WIFEXITED(wstatus))
		return WEXITSTATUS(wstatus);
	return 128 + WTERMSIG(wstatus);
}

int remaining_ms(Clock::time_point deadline)
{
	const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
	return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// If the test itself started without a 0, 1 or 2, a pipe would take that
// number and be lost when the child's descriptors are put in place.
void hold_standard_fds()
{
	for (int fd = 0; fd < 3; fd++)
		if (fcntl(fd, F_GETFD) < 0)
			open("/dev/null", O_RDWR); // the lowest free number, which is fd
}

// Every descriptor the harness makes is close-on-exec: a program gets only
// the three that are put in place for it.
bool make_pipe(Fd &read_end, Fd &write_end)
{
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0) {
		ADD_FAILURE() << "pipe: " << std::strerror(errno);
		return false;
	}
	read_end.reset(fds[0]);
	write_end.reset(fds[1]);
	return true;
}

bool open_file(Fd &fd, const char *path, int flags)
{
	fd.reset(open(path, flags | O_CLOEXEC));
	if (!fd)
		ADD_FAILURE() << "open " << path << ": " << std::strerror(errno);
	return static_cast<bool>(fd);
}

bool set_nonblocking(int fd)
{
	const int flags = fcntl(fd, F_GETFL);
	if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
		ADD_FAILURE() << "fcntl: " << std::strerror(errno);
		return false;
	}
	return true;
}

// A failed fork is a failure of the test, and there is no child to wait for.
pid_t fork_child()
{
	const pid_t pid = fork();
	if (pid < 0)
		ADD_FAILURE() << "fork: " << std::strerror(errno);
	return pid;
}

// In a child: a file of any size written past the bound fails with EFBIG.
void limit_file_size(long bytes)
{
	std::signal(SIGXFSZ, SIG_IGN);
	const rlim_t limit = static_cast<rlim_t>(bytes);
	const rlimit r{limit, limit};
	setrlimit(RLIMIT_FSIZE, &r);
}

// In a child: puts in, out and err in place as 0, 1 and 2.
void redirect(int in, int out, int err)
{
	if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
		std::perror("dup2");
		_exit(126);
	}
}

bool on_terminal(Via via)
{
	return via == Via::terminal || via == Via::console;
}

// Whether program is one of the programs under test, which target::runner
// runs; the harness's own helpers are native and run by themselves.
bool under_test(std::string_view program)
{
	return program == CHARGROUP || program == BALANCEPT || program == DIGITMAX;
}

// A program under test on a Windows build: its streams are in text mode.
bool runs_on_windows(std::string_view program)
{
	return is_windows() && under_test(program);
}

// Where execvp would find a command's first word.
std::string resolved(const char *word)
{
	if (std::strchr(word, '/') != nullptr)
		return word;
	const char *path = std::getenv("PATH");
	std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
	while (!dirs.empty()) {
		const size_t colon = std::min(dirs.find(':'), dirs.size());
		const std::string candidate = std::string(dirs.substr(0, colon)) + "/" + word;
		if (access(candidate.c_str(), X_OK) == 0)
			return candidate;
		dirs.remove_prefix(std::min(colon + 1, dirs.size()));
	}
	return word;
}

// A program as it is started: the words of its command, within root unless
// that is empty. Made in the test before the fork, so that the child only
// execs; it holds pointers into itself, so it is neither copied nor moved.
class Command {
public:
	Command(std::string root, std::vector<std::string> words)
	    : root_(std::move(root)), words_(std::move(words))
	{
		for (std::string &word : words_)
			argv_.push_back(word.data());
		argv_.push_back(nullptr);
	}
	Command(const Command &) = delete;
	Command &operator=(const Command &) = delete;

	// In a child: starts the program with 0, 1 and 2 alone. Whatever the
	// test runner inherited without close-on-exec stays behind too.
	[[noreturn]] void exec() const
	{
		if (close_range(3, ~0U, 0) != 0)
			for (long fd = 3, max = sysconf(_SC_OPEN_MAX); fd < max; fd++)
				close(static_cast<int>(fd));
		// The test ignores SIGPIPE, and an ignored signal survives exec.
		std::signal(SIGPIPE, SIG_DFL);
		if (!root_.empty() && (chroot(root_.c_str()) != 0 || chdir("/") != 0)) {
			std::perror("chroot");
			_exit(126);
		}
		execvp(argv_[0], argv_.data());
		std::perror(argv_[0]);
		_exit(127);
	}

private:
	std::string root_;
	std::vector<std::string> words_;
	std::vector<char *> argv_;
};

// The runner's words, then the rest.
std::vector<std::string> run_by_runner(std::initializer_list<std::string_view> rest)
{
	std::vector<std::string> words;
	for (const char *const *word = target::runner; *word != nullptr; word++)
		words.emplace_back(*word);
	words.insert(words.end(), rest.begin(), rest.end());
	return words;
}

// A program under test in a root of its own, as HARNESS_EMPTY_ROOT asks:
// a folder that holds nothing but the program, no C library, no loader, no
// /dev, as on a machine with nothing installed. Made once a program, before
// any fork; removed when the tests end. The runner's first word (QEMU's
// user mode for another architecture, itself a static program that opens
// no file to start) goes in beside it, as the processor that runs the
// program on its own machine.
Command in_empty_root(const char *program)
{
	static std::map<std::string, std::string> roots;
	static const struct Cleanup {
		~Cleanup()
		{
			for (const auto &[path, root] : roots)
				std::filesystem::remove_all(root);
		}
	} cleanup;

	const std::string name = "/" + std::filesystem::path(program).filename().string();
	std::vector<std::string> words = run_by_runner({name});
	const bool run_by = words.size() > 1;
	const std::string runner = run_by ? resolved(words.front().c_str()) : "";
	if (run_by)
		words.front() = "/" + std::filesystem::path(runner).filename().string();
	auto it = roots.find(program);
	if (it == roots.end()) {
		char root[] = "/tmp/empty-root-XXXXXX";
		std::error_code error;
		if (mkdtemp(root) == nullptr) {
			ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
			return {"/nonexistent", std::move(words)};
		}
		if (!std::filesystem::copy_file(program, root + name, error))
			ADD_FAILURE() << "copy " << program << ": " << error.message();
		if (run_by && !std::filesystem::copy_file(runner, root + words.front(), error))
			ADD_FAILURE() << "copy " << runner << ": " << error.message();
		it = roots.emplace(program, root).first;
	}
	return {it->second, std::move(words)};
}

// What starts program, shown on via. A program under test runs under
// target::runner; a Windows program on Via::terminal is started by cmd /c,
// which shares wine's console with it, as a shell would.
Command launch(const char *program, Via via = Via::pipe)
{
	if (!under_test(program))
		return {"", {program}};
	set_runner_environment(via);
	if (std::getenv("HARNESS_EMPTY_ROOT") != nullptr)
		return in_empty_root(program);
	if (is_windows() && via == Via::terminal)
		return {"", run_by_runner({"cmd", "/c", program})};
	return {"", run_by_runner({program})};
}

// Keeps what a program wrote up to the bound, and says when it went past.
void keep(std::string &into, const char *bytes, size_t n, bool &overflow)
{
	into.append(bytes, n);
	if (into.size() > kMaxOutput) {
		into.resize(kMaxOutput);
		overflow = true;
	}
}

// One read of what is there; false once the other end is gone (0 is end of
// file; a pty master reports EIO instead).
bool read_some(int fd, std::string &into, bool &overflow)
{
	char buf[65536];
	const ssize_t n = read(fd, buf, sizeof buf);
	if (n < 0)
		return errno == EAGAIN || errno == EINTR;
	keep(into, buf, static_cast<size_t>(n), overflow);
	return n > 0;
}

std::string read_file(const char *path, bool &overflow)
{
	std::string text;
	if (FILE *f = std::fopen(path, "rb")) {
		char buf[4096];
		size_t n;
		while (!overflow && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
			keep(text, buf, n, overflow);
		std::fclose(f);
	} else {
		ADD_FAILURE() << "open " << path << ": " << std::strerror(errno);
	}
	return text;
}

// Types all of text unless the program has stopped reading, which is its
// right; false if the deadline passes first.
bool type_all(int fd, std::string_view text, Clock::time_point deadline)
{
	while (!text.empty()) {
		const ssize_t n = write(fd, text.data(), text.size());
		if (n > 0) {
			text.remove_prefix(static_cast<size_t>(n));
			continue;
		}
		if (n < 0 && errno == EPIPE)
			return true;
		if (n < 0 && errno != EAGAIN && errno != EINTR) {
			ADD_FAILURE() << "write: " << std::strerror(errno);
			return true;
		}
		pollfd p{fd, POLLOUT, 0};
		if (poll(&p, 1, remaining_ms(deadline)) == 0)
			return false;
	}
	return true;
}

// Waits for the child pid, the one this harness forked, until the deadline,
// or not at all if stop; then kills it, or its process group if group.
int reap(pid_t pid, bool group, Clock::time_point deadline, bool stop, bool &timed_out,
         rusage *usage = nullptr)
{
	int wstatus = 0;
	pid_t done = 0;
	while (!stop && (done = wait4(pid, &wstatus, WNOHANG, usage)) == 0) {
		if (Clock::now() >= deadline) {
			timed_out = true;
			break;
		}
		usleep(1000);
	}
	if (done == 0) {
		if (group)
			killpg(pid, SIGKILL);
		else
			kill(pid, SIGKILL);
		done = wait4(pid, &wstatus, 0, usage);
	}
	if (done != pid) {
		ADD_FAILURE() << "wait: " << std::strerror(errno);
		return -1;
	}
	return decode(wstatus);
}

// A new terminal, both of its sides the test's and closed on exec, and the
// settings of its slave side in t, to change and set.
bool open_terminal(Fd &master, Fd &slave, termios &t)
{
	int master_fd = -1, slave_fd = -1;
	if (openpty(&master_fd, &slave_fd, nullptr, nullptr, nullptr) != 0) {
		ADD_FAILURE() << "openpty: " << std::strerror(errno);
		return false;
	}
	master.reset(master_fd);
	slave.reset(slave_fd);
	if (fcntl(master_fd, F_SETFD, FD_CLOEXEC) != 0 ||
	    fcntl(slave_fd, F_SETFD, FD_CLOEXEC) != 0 || tcgetattr(slave_fd, &t) != 0) {
		ADD_FAILURE() << "terminal: " << std::strerror(errno);
		return false;
	}
	return true;
}

// Bytes waiting in a terminal's input queue, or -1 if it cannot say.
int queued_bytes(int slave)
{
	int n = 0;
	if (ioctl(slave, FIONREAD, &n) != 0) {
		ADD_FAILURE() << "FIONREAD: " << std::strerror(errno);
		return -1;
	}
	return n;
}

// A terminal, in raw mode so that bytes reach the program as they are,
// holding input for the program to read from slave: master is the side that
// hangs up when it closes. Bytes written to the master reach the slave's
// queue a moment later, when the terminal layer pushes them; this returns
// once they are all there, so that a queue read as empty later means the
// program took them.
bool open_hanging_terminal(Fd &master, Fd &slave, std::string_view input,
                           Clock::time_point deadline)
{
	termios t;
	if (!open_terminal(master, slave, t))
		return false;
	cfmakeraw(&t);
	if (tcsetattr(slave.get(), TCSANOW, &t) != 0 ||
	    write(master.get(), input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
		ADD_FAILURE() << "terminal: " << std::strerror(errno);
		return false;
	}
	int queued;
	while ((queued = queued_bytes(slave.get())) >= 0 &&
	       static_cast<size_t>(queued) < input.size()) {
		if (Clock::now() >= deadline) {
			ADD_FAILURE() << "terminal: " << queued << " of " << input.size()
			              << " bytes reached the slave side";
			return false;
		}
		usleep(1000);
	}
	return queued >= 0;
}

// Whether a thread of the process pid, the harness's own child, is blocked
// in a read of its descriptor 0, as the kernel's record of the system call
// it sleeps in says ("running" while it runs). Node reads in a thread of its
// own, so every thread is looked at.
bool blocked_reading_stdin(pid_t pid)
{
	const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
	std::error_code error;
	for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
		std::ifstream file(task.path() / "syscall");
		long number = -1;
		std::string fd;
		if (file >> number >> fd && number == SYS_read && fd == "0x0")
			return true;
	}
	if (error)
		ADD_FAILURE() << tasks << ": " << error.message();
	return false;
}

// Closes master while the program sleeps in a read on its slave side, or
// first stops the program, which leaves that read to begin again after the
// hang-up. False if the program could not be stopped and started again.
bool hang_up(pid_t pid, Fd &master, HangUp when, Clock::time_point deadline)
{
	if (when == HangUp::in_read) {
		master.reset();
		return true;
	}
	if (kill(pid, SIGSTOP) != 0) {
		ADD_FAILURE() << "SIGSTOP: " << std::strerror(errno);
		return false;
	}
	// Stopped (or, should it be killed meanwhile, ended), as its parent sees.
	const int options = WSTOPPED | WEXITED | WNOHANG | WNOWAIT;
	siginfo_t info;
	do {
		info.si_pid = 0;
		if (waitid(P_PID, static_cast<id_t>(pid), &info, options) != 0 ||
		    Clock::now() >= deadline) {
			ADD_FAILURE() << "the program did not stop: " << std::strerror(errno);
			return false;
		}
	} while (info.si_pid != pid && usleep(1000) == 0);
	master.reset();
	if (kill(pid, SIGCONT) != 0) {
		ADD_FAILURE() << "stop and start again: " << std::strerror(errno);
		return false;
	}
	return true;
}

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
	Fd in_r, in_w, out_r, out_w, err_r, err_w, in_file, out_file;
	if (!make_pipe(in_r, in_w) || !make_pipe(out_r, out_w) || !make_pipe(err_r, err_w))
		return r;
	if (options.stdin_path != nullptr && !open_file(in_file, options.stdin_path, O_RDONLY))
		return r;
	const auto deadline = Clock::now() + options.deadline;
	Fd master;
	if (options.stdin_hangs_up != HangUp::never &&
	    !open_hanging_terminal(master, in_file, input, deadline))
		return r;
	if (options.stdout_path != nullptr &&
	    !open_file(out_file, options.stdout_path, O_WRONLY | O_TRUNC))
		return r;
	if (!set_nonblocking(in_w.get()) || !set_nonblocking(out_r.get()) ||
	    !set_nonblocking(err_r.get()))
		return r;

	const Command started = launch(program);
	const pid_t pid = fork_child();
	if (pid < 0)
		return r;
	if (pid == 0) {
		limit_file_size(options.file_size_limit >= 0 ? options.file_size_limit
		                                             : static_cast<long>(kMaxOutput) + 1);
		redirect(in_file ? in_file.get() : in_r.get(),
		         out_file ? out_file.get() : out_w.get(), err_w.get());
		started.exec();
	}
	for (Fd *fd : {&in_r, &out_w, &err_w, &out_file})
		fd->reset();
	// The terminal's slave side stays open here to see what is left unread.
	if (!master)
		in_file.reset();

	size_t sent = 0;
	if (input.empty() || master)
		in_w.reset();
	bool out_open = true, err_open = true, overflow = false, failed = false;
	while ((out_open || err_open) && !overflow) {
		if (Clock::now() >= deadline) {
			r.timed_out = true;
			break;
		}
		// Hung up only once the program has taken every byte (a terminal
		// drops what is unread when it hangs up) and sleeps in its next
		// read, which the hang-up then fails with EIO; a read begun after
		// it would find the end of input instead.
		if (master && queued_bytes(in_file.get()) == 0 && blocked_reading_stdin(pid) &&
		    !hang_up(pid, master, options.stdin_hangs_up, deadline)) {
			failed = true;
			break;
		}
		pollfd fds[3] = {{out_open ? out_r.get() : -1, POLLIN, 0},
		                 {err_open ? err_r.get() : -1, POLLIN, 0},
		                 {in_w.get(), POLLOUT, 0}};
		const int wait =
		    master ? std::min(remaining_ms(deadline), 5) : remaining_ms(deadline);
		if (poll(fds, 3, wait) < 0 && errno != EINTR) {
			ADD_FAILURE() << "poll: " << std::strerror(errno);
			break;
		}
		if (fds[0].revents != 0)
			out_open = read_some(out_r.get(), r.out, overflow);
		if (fds[1].revents != 0)
			err_open = read_some(err_r.get(), r.err, overflow);
		if (in_w && fds[2].revents != 0) {
			const ssize_t n =
			    write(in_w.get(), input.data() + sent, input.size() - sent);
			if (n > 0)
				sent += static_cast<size_t>(n);
			// EPIPE: the program has stopped reading, which is its right.
			if (sent == input.size() || (n < 0 && errno != EAGAIN && errno != EINTR))
				in_w.reset();
		}
	}
	in_w.reset();

	// Killed, if it must be, before its output closes under it.
	rusage usage{};
	r.status =
	    reap(pid, false, deadline, r.timed_out || overflow || failed, r.timed_out, &usage);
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

void PrintTo(const Case &c, std::ostream *os)
{
	*os << c.name << ": in \"" << escape(c.in) << "\", out \"" << escape(c.out) << "\", err \""
	    << escape(c.err) << "\", status " << c.status;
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

const char *name(Via via)
{
	static const char *const names[] = {"pipe", "file", "terminal", "console"};
	return names[static_cast<int>(via)];
}

void PrintTo(Via via, std::ostream *os)
{
	*os << name(via);
}

bool is_windows()
{
	return std::string_view(target::system) == "Windows";
}

bool is_web()
{
	return std::string_view(target::system) == "Emscripten";
}

void set_runner_environment(Via via)
{
	if (is_windows())
		setenv("WINEDEBUG", on_terminal(via) ? "-all" : "-all,err+all", 1);
}

std::string written(std::string_view program, std::string_view text)
{
	return shown(program, Via::pipe, text);
}

std::string_view read_by(std::string_view program, std::string_view input)
{
	return runs_on_windows(program) ? input.substr(0, input.find('\x1a')) : input;
}

std::string shown(std::string_view program, Via via, std::string_view text)
{
	std::string s;
	for (const char ch : text) {
		// Text mode, or what a terminal's default output processing
		// (ONLCR) makes of a newline.
		if (ch == '\n' && (on_terminal(via) || runs_on_windows(program)))
			s += '\r';
		s += ch;
	}
	return s;
}

namespace {

// What wine's console echoes of a turn's typing: the first line, which the
// program reads; a line typed ahead waits unseen in the console's buffer.
std::string echoed(std::string_view typed)
{
	std::string s;
	for (const char ch : typed.substr(0, typed.find('\n') + 1))
		s += ch == '\n' ? "\r\n" : std::string(1, ch);
	return s;
}

} // namespace

std::string shown(std::string_view program, Via via, const std::vector<Turn> &turns)
{
	std::string text;
	const bool drawn = runs_on_windows(program) && on_terminal(via);
	for (const Turn &turn : turns) {
		text += shown(program, via, turn.expect);
		if (drawn)
			text += echoed(turn.type);
	}
	return drawn ? laid_out(text) : text;
}

namespace {

// The rows that `drawn` leaves, as screen() says. A terminal writes the last
// column and waits: the next character starts a row, a CR or newline does
// not. A Windows console goes to the next row at once (eager), so that a
// line of exactly 80 characters and a newline leave a blank row between.
std::string render(std::string_view drawn, bool eager)
{
	constexpr size_t kColumns = 80;
	std::vector<std::string> rows(1);
	size_t row = 0;
	size_t col = 0;
	bool wrap = false; // the last column is written: the next character starts a row
	const auto down = [&] {
		if (++row == rows.size())
			rows.emplace_back();
	};
	const auto put = [&](char ch) {
		if (wrap) {
			down();
			col = 0;
			wrap = false;
		}
		if (rows[row].size() <= col)
			rows[row].resize(col + 1, ' ');
		rows[row][col] = ch;
		if (col + 1 < kColumns) {
			col++;
		} else if (eager) {
			down();
			col = 0;
		} else {
			wrap = true;
		}
	};
	for (size_t i = 0; i < drawn.size(); i++) {
		const char ch = drawn[i];
		const std::string_view rest = drawn.substr(i);
		if (rest.starts_with("\x1b[")) {
			const size_t end = rest.find_first_not_of("0123456789;?", 2);
			if (end == std::string_view::npos)
				break; // the rest of it is still to come
			const std::string_view params = rest.substr(2, end - 2);
			const size_t n =
			    params.empty() ? 1
			                   : std::strtoul(std::string(params).c_str(), nullptr, 10);
			const char op = rest[end];
			if (op == 'K' && params.empty()) { // erase to the end of the row
				if (rows[row].size() > col)
					rows[row].resize(col);
			} else if (op == 'C') { // cursor forward
				col = std::min(col + n, kColumns - 1);
				wrap = false;
			} else if ((op == 'h' || op == 'l') && params == "?25") {
				// The cursor shown or hidden: nothing on the screen.
			} else {
				for (const char c : rest.substr(0, end + 1))
					put(c);
			}
			i += end;
		} else if (rest.starts_with("\x1b]")) {
			// The window's title, up to BEL.
			const size_t end = rest.find('\a');
			if (end == std::string_view::npos)
				break;
			i += end;
		} else if (ch == '\r') {
			col = 0;
			wrap = false;
		} else if (ch == '\n') {
			down();
			wrap = false;
		} else {
			put(ch);
		}
	}
	std::string text;
	for (size_t r = 0; r <= row; r++) {
		if (r > 0)
			text += "\r\n";
		text += rows[r].substr(0, rows[r].find_last_not_of(' ') + 1);
	}
	return text;
}

} // namespace

std::string screen(std::string_view drawn)
{
	return render(drawn, false);
}

std::string laid_out(std::string_view text)
{
	return render(text, true);
}

std::string escape(std::string_view bytes)
{
	static const char hex[] = "0123456789abcdef";
	std::string s;
	for (const char ch : bytes) {
		const auto b = static_cast<unsigned char>(ch);
		switch (b) {
		case '\n':
			s += "\\n";
			break;
		case '\r':
			s += "\\r";
			break;
		case '\t':
			s += "\\t";
			break;
		case '\\':
			s += "\\\\";
			break;
		case '"':
			s += "\\\"";
			break;
		default:
			if (b >= 0x20 && b < 0x7f) {
				s += ch;
			} else {
				s += "\\x";
				s += hex[b >> 4];
				s += hex[b & 15];
			}
		}
	}
	return s;
}

namespace {

// How the program under a terminal's holder ended, as the holder saw it.
struct Report {
	int wstatus;
	int unread;
};

// The child on a terminal of its own, its controlling process, as a
// shell would be. A terminal drops its pending input when its last user
// closes it, so only a process that holds it open past the program can count
// what the program left unread.
[[noreturn]] void hold_terminal(const Command &program, int report)
{
	const pid_t pid = fork();
	if (pid < 0) {
		std::perror("fork");
		_exit(126);
	}
	if (pid == 0)
		program.exec();
	Report r{0, -1};
	if (waitpid(pid, &r.wstatus, 0) != pid || ioctl(0, FIONREAD, &r.unread) != 0)
		_exit(126);
	_exit(write(report, &r, sizeof r) == sizeof r ? 0 : 126);
}

// A program started for a conversation, and the ends the test holds.
struct Peer {
	pid_t pid = -1; // the child forked; on a terminal, the terminal's holder
	Via via;
	Fd to;     // its stdin
	Fd from;   // its stdout: a pipe or a pty master; none for a file
	Fd report; // on a terminal, where the holder tells how the program ended
	TempFile file;
	std::string out;
	bool drawn = false; // out is drawn by wine's console
	bool closed = false;
	bool overflow = false;

	explicit Peer(Via v) : via(v)
	{
	}

	bool start(const char *program)
	{
		const Command started = launch(program, via);
		drawn = runs_on_windows(program) && on_terminal(via);
		return on_terminal(via) ? start_terminal(started) : start_plain(started);
	}

	bool start_terminal(const Command &program)
	{
		Fd report_w, slave;
		if (!make_pipe(report, report_w))
			return false;
		// Echo would mix what is typed into what the program writes. Off
		// before the fork, so that nothing typed early is echoed.
		termios t;
		if (!open_terminal(from, slave, t))
			return false;
		const int master_fd = from.get(), slave_fd = slave.get();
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
		// Nothing may fail after the fork, or the child would be left behind.
		to.reset(fcntl(master_fd, F_DUPFD_CLOEXEC, 3));
		if (!to) {
			ADD_FAILURE() << "fcntl: " << std::strerror(errno);
			return false;
		}
		if (!set_nonblocking(master_fd) || (pid = fork_child()) < 0)
			return false;
		if (pid == 0) {
			close(master_fd);
			close(to.get());
			if (login_tty(slave_fd) != 0)
				_exit(126);
			hold_terminal(program, report_w.get());
		}
		return true;
	}

	bool start_plain(const Command &program)
	{
		Fd in_r, out_r, out_w;
		if (!make_pipe(in_r, to) || !make_pipe(out_r, out_w))
			return false;
		if (via == Via::file && !open_file(out_w, file.path, O_WRONLY))
			return false;
		if (!set_nonblocking(to.get()) || !set_nonblocking(out_r.get()))
			return false;
		if ((pid = fork_child()) < 0)
			return false;
		if (pid == 0) {
			limit_file_size(static_cast<long>(kMaxOutput) + 1);
			redirect(in_r.get(), out_w.get(), 2);
			program.exec();
		}
		if (via == Via::pipe)
			from = std::move(out_r);
		return true;
	}

	// What the program's output shows.
	std::string text() const
	{
		return drawn ? screen(out) : out;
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
		while (text().size() < size && !closed && !overflow && Clock::now() < deadline) {
			if (!from) {
				out = read_file(file.path, overflow);
				if (text().size() < size)
					usleep(5000);
				continue;
			}
			pollfd p{from.get(), POLLIN, 0};
			if (poll(&p, 1, remaining_ms(deadline)) > 0)
				closed = !read_some(from.get(), out, overflow);
		}
	}

	// The program's own status; on a terminal, as its holder reported it.
	int status(int holder_status, long &unread)
	{
		if (!on_terminal(via))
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
		while (!t.timed_out && !overflow) {
			int wstatus;
			const pid_t done = waitpid(pid, &wstatus, WNOHANG);
			if (done == pid) {
				status = decode(wstatus);
				break;
			}
			if (done < 0) {
				ADD_FAILURE() << "wait: " << std::strerror(errno);
				return false;
			}
			t.timed_out = Clock::now() >= deadline;
			if (closed)
				usleep(1000);
			else
				gather(text().size() + 1,
				       std::min(deadline, Clock::now() + milliseconds(10)));
		}
		if (t.timed_out || overflow)
			status = reap(pid, on_terminal(via), deadline, true, t.timed_out);
		// What is still in the pipe, pty or file once the program is gone.
		if (from)
			gather(static_cast<size_t>(-1), Clock::now() + milliseconds(200));
		else
			out = read_file(file.path, overflow);
		t.out = text();
		return true;
	}
};

} // namespace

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
		const std::string expected = shown(program, via, so_far);
		so_far.back().type = turn.type;
		peer.gather(expected.size(), deadline);
		// A program that closed its output early is no time-out: what it
		// wrote shows what went wrong.
		if (peer.text().size() < expected.size()) {
			t.timed_out = !peer.closed && !peer.overflow;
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
		if (!type_all(peer.to.get(), typed, deadline)) {
			t.timed_out = true;
			break;
		}
	}

	// The program must end by itself; stdin is still open.
	int status = 0;
	if (!peer.finish(t, deadline, status))
		return t;
	t.status = peer.status(status, t.unread);
	report_limits(program, deadline_in, t.timed_out, peer.overflow);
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
	report_limits(command.c_str(), deadline_in, t.timed_out, peer.overflow);
	return t;
}

Transcript console_fed(const char *program, Via in, std::string_view input, const char *stdout_path,
                       milliseconds deadline_in)
{
	std::signal(SIGPIPE, SIG_IGN);
	hold_standard_fds();
	Transcript t;
	Peer peer(Via::console);
	Fd slave, in_r, in_w, out_file;
	termios term;
	const TempFile file;
	if (!open_terminal(peer.from, slave, term) || !make_pipe(in_r, in_w))
		return t;
	if (in == Via::file) {
		file.fill('\n', 0, input);
		if (!open_file(in_r, file.path, O_RDONLY))
			return t;
	}
	if (stdout_path != nullptr && !open_file(out_file, stdout_path, O_WRONLY | O_TRUNC))
		return t;
	// Keys typed before wine's console sets the terminal must reach it as
	// they are, as in a conversation on the console.
	term.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
	term.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
	if (tcsetattr(slave.get(), TCSANOW, &term) != 0) {
		ADD_FAILURE() << "tcsetattr: " << std::strerror(errno);
		return t;
	}
	std::string typed(in == Via::console ? input : "");
	std::replace(typed.begin(), typed.end(), '\n', '\r');
	const int master = peer.from.get();
	if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
		ADD_FAILURE() << "terminal: " << std::strerror(errno);
		return t;
	}
	if (!set_nonblocking(master) || !set_nonblocking(in_w.get()))
		return t;
	const Command started = launch(program, Via::console);
	peer.drawn = true;
	if ((peer.pid = fork_child()) < 0)
		return t;
	if (peer.pid == 0) {
		if (login_tty(slave.get()) != 0 ||
		    (in != Via::console && dup2(in_r.get(), 0) < 0) ||
		    (out_file && dup2(out_file.get(), 1) < 0))
			_exit(126);
		started.exec();
	}
	slave.reset();
	in_r.reset();
	out_file.reset();

	const auto deadline = Clock::now() + deadline_in;
	t.timed_out = in == Via::pipe && !type_all(in_w.get(), input, deadline);
	if (!peer.finish(t, deadline, t.status))
		return t;
	report_limits(program, deadline_in, t.timed_out, peer.overflow);
	return t;
}

} // namespace harness
