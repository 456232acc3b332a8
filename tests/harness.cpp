#include "harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;

// Generous: a sanitized program on a loaded two-core machine is slow to start.
constexpr auto kDeadline = std::chrono::seconds(20);

int decode(int wstatus)
{
	if (WIFEXITED(wstatus))
		return WEXITSTATUS(wstatus);
	return 128 + WTERMSIG(wstatus);
}

int remaining_ms(Clock::time_point deadline)
{
	const auto left =
	    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
	return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads what is there without blocking; false once the other end is gone.
bool drain(int fd, std::string &into)
{
	char buf[65536];
	for (;;) {
		const ssize_t n = read(fd, buf, sizeof buf);
		if (n > 0) {
			into.append(buf, static_cast<size_t>(n));
			continue;
		}
		if (n < 0 && (errno == EAGAIN || errno == EINTR))
			return true;
		return false; // 0 is end of file; a pty master reports EIO instead
	}
}

void set_nonblocking(int fd)
{
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

[[noreturn]] void exec_program(const char *program)
{
	// The test ignores SIGPIPE, and an ignored signal survives exec.
	std::signal(SIGPIPE, SIG_DFL);
	execl(program, program, static_cast<char *>(nullptr));
	std::perror(program);
	_exit(127);
}

std::string read_file(const char *path)
{
	std::string text;
	if (FILE *f = std::fopen(path, "rb")) {
		char buf[4096];
		size_t n;
		while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
			text.append(buf, n);
		std::fclose(f);
	}
	return text;
}

} // namespace

Result run(const char *program, std::string_view input, const Options &options)
{
	std::signal(SIGPIPE, SIG_IGN);
	int in[2], out[2], err[2];
	if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
		ADD_FAILURE() << "pipe: " << std::strerror(errno);

	const pid_t pid = fork();
	if (pid == 0) {
		dup2(options.stdin_path != nullptr ? open(options.stdin_path, O_RDONLY) : in[0], 0);
		if (options.stdout_path != nullptr) {
			const int fd = open(options.stdout_path, O_WRONLY | O_TRUNC);
			dup2(fd, 1);
		} else {
			dup2(out[1], 1);
		}
		dup2(err[1], 2);
		for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
			close(fd);
		if (options.file_size_limit >= 0) {
			// Past the limit a write fails with EFBIG instead of a signal.
			std::signal(SIGXFSZ, SIG_IGN);
			const rlim_t limit = static_cast<rlim_t>(options.file_size_limit);
			const rlimit r{limit, limit};
			setrlimit(RLIMIT_FSIZE, &r);
		}
		exec_program(program);
	}
	close(in[0]);
	close(out[1]);
	close(err[1]);
	set_nonblocking(in[1]);
	set_nonblocking(out[0]);
	set_nonblocking(err[0]);

	Result r;
	const auto deadline = Clock::now() + kDeadline;
	size_t sent = 0;
	int to = in[1];
	if (input.empty()) {
		close(to);
		to = -1;
	}
	bool out_open = true, err_open = true;
	while ((out_open || err_open) && !r.timed_out) {
		pollfd fds[3] = {{out_open ? out[0] : -1, POLLIN, 0},
		                 {err_open ? err[0] : -1, POLLIN, 0},
		                 {to, POLLOUT, 0}};
		if (poll(fds, 3, remaining_ms(deadline)) == 0)
			r.timed_out = true;
		if (fds[0].revents != 0)
			out_open = drain(out[0], r.out);
		if (fds[1].revents != 0)
			err_open = drain(err[0], r.err);
		if (to >= 0 && fds[2].revents != 0) {
			const ssize_t n = write(to, input.data() + sent, input.size() - sent);
			if (n > 0)
				sent += static_cast<size_t>(n);
			// EPIPE: the program has stopped reading, which is its right.
			if (sent == input.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
				close(to);
				to = -1;
			}
		}
	}
	if (to >= 0)
		close(to);
	close(out[0]);
	close(err[0]);
	if (r.timed_out)
		kill(pid, SIGKILL);

	int wstatus = 0;
	rusage usage{};
	wait4(pid, &wstatus, 0, &usage);
	r.status = decode(wstatus);
	r.max_rss_kib = usage.ru_maxrss;
	struct stat st;
	// What went to a file comes back; a device like /dev/full has nothing to give.
	if (options.stdout_path != nullptr && stat(options.stdout_path, &st) == 0 &&
	    S_ISREG(st.st_mode))
		r.out = read_file(options.stdout_path);
	return r;
}

void expect_case(const char *program, const Case &c)
{
	const Result r = run(program, c.in);
	SCOPED_TRACE(std::string(c.name) + ", input \"" + escape(c.in) + "\"");
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(escape(r.out), escape(c.out));
	EXPECT_EQ(escape(r.err), escape(c.err));
	EXPECT_EQ(r.status, c.status);
}

TempFile::TempFile()
{
	close(mkstemp(path));
}

TempFile::~TempFile()
{
	unlink(path);
}

void TempFile::fill(char byte, size_t count, std::string_view tail) const
{
	FILE *f = std::fopen(path, "wb");
	ASSERT_NE(f, nullptr);
	const std::string chunk(1 << 20, byte);
	for (; count > chunk.size(); count -= chunk.size())
		std::fwrite(chunk.data(), 1, chunk.size(), f);
	std::fwrite(chunk.data(), 1, count, f);
	std::fwrite(tail.data(), 1, tail.size(), f);
	EXPECT_EQ(std::fclose(f), 0);
}

std::string shown(Via via, std::string_view text)
{
	std::string s;
	for (const char ch : text) {
		// What a terminal's default output processing (ONLCR) makes of it.
		if (ch == '\n' && via == Via::terminal)
			s += '\r';
		s += ch;
	}
	return s;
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

// A program started for a conversation, and the ends the test holds.
struct Peer {
	pid_t pid = -1;
	int to = -1;   // its stdin
	int from = -1; // its stdout: a pipe or a pty master, or -1 for a file
	TempFile file; // its stdout when it goes to a file
	std::string out;
	bool closed = false;

	Peer(const char *program, Via via)
	{
		if (via == Via::terminal) {
			int master;
			pid = forkpty(&master, nullptr, nullptr, nullptr);
			if (pid == 0) {
				// Echo would mix what is typed into what the program writes.
				termios t;
				tcgetattr(0, &t);
				t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
				tcsetattr(0, TCSANOW, &t);
				exec_program(program);
			}
			to = from = master;
		} else {
			int in[2], o[2];
			if (pipe(in) != 0 || pipe(o) != 0)
				ADD_FAILURE() << "pipe: " << std::strerror(errno);
			pid = fork();
			if (pid == 0) {
				dup2(in[0], 0);
				dup2(via == Via::file ? open(file.path, O_WRONLY) : o[1], 1);
				for (int fd : {in[0], in[1], o[0], o[1]})
					close(fd);
				exec_program(program);
			}
			close(in[0]);
			close(o[1]);
			to = in[1];
			if (via == Via::pipe) {
				from = o[0];
			} else {
				close(o[0]);
			}
		}
		if (from >= 0)
			set_nonblocking(from);
	}

	// Collects output until there is at least `size` bytes of it, the
	// program's stdout closes, or the deadline passes.
	void gather(size_t size, Clock::time_point deadline)
	{
		while (out.size() < size && !closed && Clock::now() < deadline) {
			if (from < 0) {
				out = read_file(file.path);
				if (out.size() < size)
					usleep(5000);
				continue;
			}
			pollfd p{from, POLLIN, 0};
			if (poll(&p, 1, remaining_ms(deadline)) > 0)
				closed = !drain(from, out);
		}
	}

	~Peer()
	{
		if (to >= 0)
			close(to);
		if (from >= 0 && from != to)
			close(from);
	}
};

} // namespace

Transcript converse(const char *program, Via via, const std::vector<Turn> &turns)
{
	std::signal(SIGPIPE, SIG_IGN);
	Peer peer(program, via);
	Transcript t;
	const auto deadline = Clock::now() + kDeadline;
	std::string expected;
	for (const Turn &turn : turns) {
		expected += shown(via, turn.expect);
		peer.gather(expected.size(), deadline);
		if (peer.out.size() < expected.size()) {
			t.timed_out = true;
			break;
		}
		if (!turn.type.empty() && write(peer.to, turn.type.data(), turn.type.size()) < 0)
			ADD_FAILURE() << "write: " << std::strerror(errno);
	}

	// The program must end by itself; stdin is still open.
	int wstatus = 0;
	pid_t done = 0;
	while (!t.timed_out && (done = waitpid(peer.pid, &wstatus, WNOHANG)) == 0) {
		if (Clock::now() >= deadline)
			t.timed_out = true;
		peer.gather(peer.out.size() + 1,
		            std::min(deadline, Clock::now() + std::chrono::milliseconds(10)));
	}
	if (done == 0) {
		kill(peer.pid, SIGKILL);
		waitpid(peer.pid, &wstatus, 0);
	}
	// What is still in the pipe, pty or file once the program is gone.
	peer.gather(static_cast<size_t>(-1), Clock::now() + std::chrono::milliseconds(200));
	t.out = peer.out;
	t.status = decode(wstatus);
	return t;
}

} // namespace harness
