#include "runners.hpp"
#include "target.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace harness {

namespace {

// The command that runs a program under test, before its path.
std::vector<std::string> runner_words()
{
	std::vector<std::string> words;
	for (const char *const *word = target::runner; *word != nullptr; word++)
		words.emplace_back(*word);
	return words;
}

// program as the build's programs run: by the build's runner.
Program run_as_built(Program program)
{
	program.windows = is_windows();
	program.runner = runner_words();
	return program;
}

// A program under test in a root of its own, as HARNESS_EMPTY_ROOT asks:
// a folder that holds nothing but the program, no C library, no loader, no
// /dev, as on a machine with nothing installed, made for this command and
// removed with it. The runner's first word (QEMU's user mode for another
// architecture, itself a static program that opens no file to start) goes in
// beside it, as the processor that runs the program on its own machine.
processes::Command in_empty_root(const Program &program, std::vector<std::string> environment)
{
	namespace fs = std::filesystem;
	processes::Root root = processes::Root::fresh();
	const std::string name = fs::path("/") / fs::path(program.path).filename();
	std::vector<std::string> words = program.runner;
	words.push_back(name);
	const bool run_by = !program.runner.empty();
	const std::string runner = run_by ? words.front() : "";
	if (run_by)
		words.front() = fs::path("/") / fs::path(runner).filename();
	if (!root.take(program.path, name) || (run_by && !root.take(runner, words.front())))
		root = processes::Root::failed();
	return {std::move(root), std::move(words), std::move(environment)};
}

} // namespace

bool is_windows()
{
	return std::string_view(target::system) == "Windows";
}

bool is_web()
{
	return std::string_view(target::system) == "WASI";
}

namespace runners {

Program under_test(Program program)
{
	program = run_as_built(std::move(program));
	program.in_empty_root = std::getenv("HARNESS_EMPTY_ROOT") != nullptr;
	return program;
}

Program windows_cmd()
{
	return run_as_built({.name = "cmd", .path = "cmd"}); // not a program under test
}

Command launch(const Program &program, Via via, const std::vector<std::string> &args,
               const std::vector<std::string> &environment)
{
	std::vector<std::string> set = program.environment(via);
	set.insert(set.end(), environment.begin(), environment.end());
	if (program.in_empty_root)
		return in_empty_root(program, std::move(set));
	std::vector<std::string> words = program.runner;
	if (program.windows && via == Via::terminal)
		words.insert(words.end(), {"cmd", "/c"});
	words.push_back(program.path);
	words.insert(words.end(), args.begin(), args.end());
	return {{}, std::move(words), std::move(set)};
}

} // namespace runners

} // namespace harness
