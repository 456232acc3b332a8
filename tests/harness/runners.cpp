#include "runners.hpp"
#include "target.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace harness::runners {

namespace {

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

	namespace fs = std::filesystem;
	const std::string name = fs::path("/") / fs::path(program).filename();
	std::vector<std::string> words = run_by_runner({name});
	const bool run_by = words.size() > 1;
	const std::string runner = run_by ? words.front() : "";
	if (run_by)
		words.front() = fs::path("/") / fs::path(runner).filename();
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

} // namespace

bool for_windows()
{
	return std::string_view(target::system) == "Windows";
}

bool for_web()
{
	return std::string_view(target::system) == "WASI";
}

bool under_test(std::string_view program)
{
	for (const auto &[name, path] : target::programs)
		if (program == path)
			return true;
	return false;
}

std::vector<std::pair<const char *, const char *>> programs()
{
	std::vector<std::pair<const char *, const char *>> all;
	for (const auto &[name, path] : target::programs)
		all.emplace_back(name, path);
	return all;
}

bool runs_on_windows(std::string_view program)
{
	return for_windows() && under_test(program);
}

std::vector<std::string> run_by_runner(std::initializer_list<std::string_view> rest)
{
	std::vector<std::string> words;
	for (const char *const *word = target::runner; *word != nullptr; word++)
		words.emplace_back(*word);
	words.insert(words.end(), rest.begin(), rest.end());
	return words;
}

void set_environment(Via via)
{
	// Wine, quiet but for its errors: a run that wine itself failed to start
	// then says so in wine's words on stderr, where a program's own messages
	// begin with its name. On a terminal the errors would be drawn among the
	// program's own lines: there, none.
	if (for_windows())
		setenv("WINEDEBUG", on_terminal(via) ? "-all" : "-all,err+all", 1);
}

Command launch(const char *program, Via via)
{
	if (!under_test(program))
		return {"", {program}};
	set_environment(via);
	if (std::getenv("HARNESS_EMPTY_ROOT") != nullptr)
		return in_empty_root(program);
	if (for_windows() && via == Via::terminal)
		return {"", run_by_runner({"cmd", "/c", program})};
	return {"", run_by_runner({program})};
}

} // namespace harness::runners
