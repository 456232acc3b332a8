#include "processes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <utmp.h>

namespace harness::processes {

namespace {

// In a child: closes every descriptor from first on.
void close_from(int first)
{
	if (close_range(static_cast<unsigned>(first), ~0U, 0) != 0)
		for (long fd = first, max = sysconf(_SC_OPEN_MAX); fd < max; fd++)
			close(static_cast<int>(fd));
}

// The holder of Plumbing::holder_report, with the report on descriptor 3.
[[noreturn]] void hold_terminal(const Command &program)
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
	_exit(write(3, &r, sizeof r) == sizeof r ? 0 : 126);
}

} // namespace

Root Root::fresh()
{
	Root root;
	root.path_ = "/tmp/empty-root-XXXXXX";
	if (mkdtemp(root.path_.data()) == nullptr) {
		ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
		return failed();
	}
	root.made_ = true;
	return root;
}

Root Root::failed()
{
	Root root;
	root.path_ = "/nonexistent";
	return root;
}

Root::Root(Root &&other) noexcept
    : path_(std::move(other.path_)), made_(std::exchange(other.made_, false))
{
}

Root &Root::operator=(Root &&other) noexcept
{
	std::swap(path_, other.path_);
	std::swap(made_, other.made_);
	return *this;
}

Root::~Root()
{
	std::error_code error;
	if (made_)
		std::filesystem::remove_all(path_, error);
}

bool Root::take(const std::string &file, const std::string &name) const
{
	if (!made_)
		return false;
	std::error_code error;
	std::filesystem::create_hard_link(file, path_ + name, error);
	if (error && !std::filesystem::copy_file(file, path_ + name, error)) {
		ADD_FAILURE() << "copy " << file << ": " << error.message();
		return false;
	}
	return true;
}

Command::Command(Root root, std::vector<std::string> words, std::vector<std::string> environment)
    : root_(std::move(root)), words_(std::move(words))
{
	for (std::string &word : words_)
		argv_.push_back(word.data());
	argv_.push_back(nullptr);
	if (environment.empty())
		return;
	const auto named = [](std::string_view a, std::string_view b) {
		return a.substr(0, a.find('=')) == b.substr(0, b.find('='));
	};
	for (char **entry = environ; *entry != nullptr; entry++)
		if (std::none_of(environment.begin(), environment.end(),
		                 [&](const std::string &set) { return named(*entry, set); }))
			environment_.emplace_back(*entry);
	environment_.insert(environment_.end(), environment.begin(), environment.end());
	for (std::string &entry : environment_)
		envp_.push_back(entry.data());
	envp_.push_back(nullptr);
}

[[noreturn]] void Command::exec() const
{
	close_from(3);
	// The test ignores SIGPIPE, and an ignored signal survives exec.
	std::signal(SIGPIPE, SIG_DFL);
	if (!root_.path().empty() && (chroot(root_.path().c_str()) != 0 || chdir("/") != 0)) {
		std::perror("chroot");
		_exit(126);
	}
	if (envp_.empty())
		execvp(argv_[0], argv_.data());
	else
		execvpe(argv_[0], argv_.data(), envp_.data());
	std::perror(argv_[0]);
	_exit(127);
}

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

void hold_standard_fds()
{
	for (int fd = 0; fd < 3; fd++)
		if (fcntl(fd, F_GETFD) < 0)
			open("/dev/null", O_RDWR); // the lowest free number, which is fd
}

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

bool child_pipe(Fd &ours, Fd &childs, bool child_reads)
{
	const bool made = child_reads ? make_pipe(childs, ours) : make_pipe(ours, childs);
	return made && set_nonblocking(ours.get());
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

pid_t fork_child()
{
	const pid_t pid = fork();
	if (pid < 0)
		ADD_FAILURE() << "fork: " << std::strerror(errno);
	return pid;
}

void limit_file_size(long bytes)
{
	std::signal(SIGXFSZ, SIG_IGN);
	const rlim_t limit = static_cast<rlim_t>(bytes);
	const rlimit r{limit, limit};
	setrlimit(RLIMIT_FSIZE, &r);
}

void keep(std::string &into, const char *bytes, size_t n, bool &overflow)
{
	into.append(bytes, n);
	if (into.size() > kMaxOutput) {
		into.resize(kMaxOutput);
		overflow = true;
	}
}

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

bool Ends::pump(int wait_ms)
{
	pollfd fds[3] = {{stdout_fd && stdout_open ? stdout_fd.get() : -1, POLLIN, 0},
	                 {stderr_fd && stderr_open ? stderr_fd.get() : -1, POLLIN, 0},
	                 {stdin_fd && !typing.empty() ? stdin_fd.get() : -1, POLLOUT, 0}};
	if (poll(fds, 3, wait_ms) < 0 && errno != EINTR) {
		ADD_FAILURE() << "poll: " << std::strerror(errno);
		return false;
	}
	if (fds[0].revents != 0)
		stdout_open = read_some(stdout_fd.get(), out, overflow);
	if (fds[1].revents != 0)
		stderr_open = read_some(stderr_fd.get(), err, overflow);
	if (fds[2].revents != 0) {
		const ssize_t n = write(stdin_fd.get(), typing.data(), typing.size());
		if (n > 0) {
			typing.remove_prefix(static_cast<size_t>(n));
		} else if (n < 0 && errno != EAGAIN && errno != EINTR) {
			if (errno != EPIPE)
				ADD_FAILURE() << "write: " << std::strerror(errno);
			typing = {};
		}
	}
	return true;
}

int reap(pid_t pid, Kill kill, rusage *usage)
{
	int wstatus = 0;
	pid_t done = wait4(pid, &wstatus, WNOHANG, usage);
	if (done == 0) {
		if (kill == Kill::group)
			killpg(pid, SIGKILL);
		else
			::kill(pid, SIGKILL);
		done = wait4(pid, &wstatus, 0, usage);
	}
	if (done != pid) {
		ADD_FAILURE() << "wait: " << std::strerror(errno);
		return -1;
	}
	return decode(wstatus);
}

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

int queued_bytes(int slave)
{
	int n = 0;
	if (ioctl(slave, FIONREAD, &n) != 0) {
		ADD_FAILURE() << "FIONREAD: " << std::strerror(errno);
		return -1;
	}
	return n;
}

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

bool hang_up(pid_t pid, Fd &master, bool stop_first, Clock::time_point deadline)
{
	if (!stop_first) {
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

pid_t start(const Command &program, const Plumbing &plumbing)
{
	const pid_t pid = fork_child();
	if (pid != 0)
		return pid;
	if (plumbing.terminal >= 0 && login_tty(plumbing.terminal) != 0)
		_exit(126);
	const int from[3] = {plumbing.stdin_fd, plumbing.stdout_fd, plumbing.stderr_fd};
	for (int fd = 0; fd < 3; fd++)
		if (from[fd] >= 0 && dup2(from[fd], fd) < 0) {
			std::perror("dup2");
			_exit(126);
		}
	if (plumbing.file_size_limit >= 0)
		limit_file_size(plumbing.file_size_limit);
	if (plumbing.holder_report < 0)
		program.exec();
	// The holder keeps no end of the test's but its report.
	if (dup2(plumbing.holder_report, 3) < 0)
		_exit(126);
	close_from(4);
	hold_terminal(program);
}

} // namespace harness::processes
