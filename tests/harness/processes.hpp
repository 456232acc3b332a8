// The harness's POSIX plumbing: descriptors, pipes, terminals, children
// and their ends. Every failed system call in the test is reported as a
// test failure; in a child, which cannot report, it ends the child.
#pragma once

#include "limits.hpp"

#include <chrono>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace harness::processes {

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

// A folder made for one command to run in as its root, removed with what it
// holds when the command goes. By default none: the machine's own root.
class Root {
public:
	Root() = default;
	// A new, empty folder, or if none could be made (a test failure),
	// failed().
	static Root fresh();
	// A root that nothing can start in, for a command that could not have
	// its own: the child then fails to enter it.
	static Root failed();
	Root(Root &&other) noexcept;
	Root &operator=(Root &&other) noexcept;
	~Root();

	// The folder, or empty for the machine's own root.
	const std::string &path() const
	{
		return path_;
	}
	// Puts file in the root as name, a path from its top: a hard link where
	// the two share a file system, else a copy. False (a test failure) if
	// neither could be made.
	bool take(const std::string &file, const std::string &name) const;

private:
	std::string path_;
	bool made_ = false; // the folder is this root's, to remove
};

// A program as it is started: the words of its command, within root, with
// the test's environment but for what environment sets (NAME=value), for
// this command alone, as libuv's spawn takes an environment. Made in the
// test before the fork, so that the child only execs. It holds pointers
// into its words and its environment, which a move of their vectors leaves
// where they are; it is never copied.
class Command {
public:
	Command(Root root, std::vector<std::string> words,
	        std::vector<std::string> environment = {});
	Command(Command &&) = default;
	Command(const Command &) = delete;
	Command &operator=(const Command &) = delete;

	// In a child: starts the program with 0, 1 and 2 alone. Whatever the
	// test runner inherited without close-on-exec stays behind too.
	[[noreturn]] void exec() const;

private:
	Root root_;
	std::vector<std::string> words_;
	std::vector<char *> argv_;
	std::vector<std::string> environment_; // empty: the test's own, as it is
	std::vector<char *> envp_;
};

// How the program under a terminal's holder ended, as the holder saw it.
struct Report {
	int wstatus;
	int unread;
};

// A child's wait status as a test reads it: its exit status, or 128 + the
// signal that ended it.
int decode(int wstatus);

// What is left until deadline, in milliseconds for poll.
int remaining_ms(Clock::time_point deadline);

// If the test itself started without a 0, 1 or 2, a pipe would take that
// number and be lost when the child's descriptors are put in place.
void hold_standard_fds();

// Every descriptor the harness makes is close-on-exec: a program gets only
// the three that are put in place for it.
bool make_pipe(Fd &read_end, Fd &write_end);

// A pipe between the test and a child: the child's end, and the test's own,
// nonblocking; the child reads it if child_reads, else writes it.
bool child_pipe(Fd &ours, Fd &childs, bool child_reads);

// Opens path into fd, close-on-exec.
bool open_file(Fd &fd, const char *path, int flags);

// So that the test waits in poll alone, never in a read or write.
bool set_nonblocking(int fd);

// A failed fork is a failure of the test, and there is no child to wait for.
pid_t fork_child();

// In a child: a file of any size written past the bound fails with EFBIG.
void limit_file_size(long bytes);

// Keeps what a program wrote up to the bound, and says when it went past.
void keep(std::string &into, const char *bytes, size_t n, bool &overflow);

// One read of what is there; false once the other end is gone (0 is end of
// file; a pty master reports EIO instead).
bool read_some(int fd, std::string &into, bool &overflow);

// What a program wrote into a file, up to the bound.
std::string read_file(const char *path, bool &overflow);

// The test's ends of a child's standard streams, each nonblocking: what is
// still to be typed on its stdin, and what has come from its stdout and
// stderr, up to the bound. The one way the harness feeds and watches a
// program.
struct Ends {
	Fd stdin_fd;
	std::string_view typing; // what is still to go to stdin_fd
	Fd stdout_fd;
	Fd stderr_fd;
	std::string out;         // what has come from stdout_fd
	std::string err;         // and from stderr_fd
	bool stdout_open = true; // until the stream's end
	bool stderr_open = true;
	bool overflow = false;

	// One round: waits up to wait_ms for an end to be ready, then reads and
	// types what it can. A program that stops reading is within its right:
	// the rest is not typed. False if poll failed.
	bool pump(int wait_ms);
};

// What reap's kill reaches: the child alone, or its process group.
enum class Kill { child, group };

// Reaps the child pid, the one this harness forked, killing it first as
// kill says if it has not ended, and returns its status as decode() says,
// or -1 (a test failure) if the wait failed.
int reap(pid_t pid, Kill kill, rusage *usage);

// A new terminal, both of its sides the test's and closed on exec, and the
// settings of its slave side in t, to change and set.
bool open_terminal(Fd &master, Fd &slave, termios &t);

// Bytes waiting in a terminal's input queue, or -1 if it cannot say.
int queued_bytes(int slave);

// A terminal, in raw mode so that bytes reach the program as they are,
// holding input for the program to read from slave: master is the side that
// hangs up when it closes. Bytes written to the master reach the slave's
// queue a moment later, when the terminal layer pushes them; this returns
// once they are all there, so that a queue read as empty later means the
// program took them.
bool open_hanging_terminal(Fd &master, Fd &slave, std::string_view input,
                           Clock::time_point deadline);

// Whether a thread of the process pid, the harness's own child, is blocked
// in a read of its descriptor 0, as the kernel's record of the system call
// it sleeps in says ("running" while it runs). Node reads in a thread of its
// own, so every thread is looked at.
bool blocked_reading_stdin(pid_t pid);

// Closes master while the program sleeps in a read on its slave side, or,
// if stop_first, first stops the program, which leaves that read to begin
// again after the hang-up. False if the program could not be stopped and
// started again.
bool hang_up(pid_t pid, Fd &master, bool stop_first, Clock::time_point deadline);

// What a child is started with: the descriptors that become its 0, 1 and
// 2 (-1 leaves the one it would have), and what else it is given.
struct Plumbing {
	// A terminal's slave side: the child's controlling terminal, as a
	// shell's, and its 0, 1 and 2 but for those set below.
	int terminal = -1;
	int stdin_fd = -1;
	int stdout_fd = -1;
	int stderr_fd = -1;
	long file_size_limit = -1; // RLIMIT_FSIZE, if >= 0
	// If >= 0, the child holds the terminal open for the program, which it
	// runs as a child of its own, and writes a Report here once it ends. A
	// terminal drops its pending input when its last user closes it, so
	// only a process that holds it open past the program can count what
	// the program left unread.
	int holder_report = -1;
};

// The one way the harness starts a program: forks a child that takes its
// descriptors as plumbing says and execs program. The child's pid, or -1
// (a test failure) if the fork failed. The child reports nothing: whatever
// fails in it ends it with status 126, or 127 for an exec.
pid_t start(const Command &program, const Plumbing &plumbing);

} // namespace harness::processes
