// What every program does when its streams misbehave: stdin that cannot be
// read or fails inside a token, a token of 100 MB, and stdout that refuses
// the prompt or the result.
#include "harness.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// A program and the 100 MB token that it must reject.
struct Row {
	harness::Program program;
	char huge_byte; // the token is made of this
	std::string huge_tail;
	std::string huge_error;
};

// The name of a test of row.
std::string name(const Row &row)
{
	return row.program.name;
}

const Row kRows[] = {
    {programs::chargroup, 'a', "\nb\n", "chargroup: string s je duzi od 19 znakova\n"},
    {programs::balancept, '7', "\n", "balancept: string je duzi od 29 znakova\n"},
    {programs::digitmax, '7', "\n", "digitmax: M je van opsega od -2147483648 do 2147483647\n"},
};

class Streams : public testing::TestWithParam<Row> {};

// The two hang-up tests wait until the program sleeps in a read of the
// terminal, which a Windows program never does: wine's console reads it.
constexpr const char *kReadsThroughWine =
    "a Windows program reads a terminal through wine's console, another process, "
    "so no hang-up can be timed to its reads";

TEST_P(Streams, UnreadableStdinIsAReadError)
{
	const Row &row = GetParam();
	const harness::Program &p = row.program;
	const auto r = harness::run(p, "", {.stdin_path = "/"});
	EXPECT_EQ(r.out, harness::written(p, p.prompts.front()));
	EXPECT_EQ(r.err, harness::written(p, p.name + ": greska pri citanju ulaza\n"));
	EXPECT_EQ(r.status, 1);
}

// The first token cut short by a terminal that hangs up: the read fails
// after bytes that on their own would make a whole value.
TEST_P(Streams, ReadErrorInsideATokenIsAReadError)
{
	const Row &row = GetParam();
	const harness::Program &p = row.program;
	if (harness::is_windows())
		GTEST_SKIP() << kReadsThroughWine;
	const std::string part = p.typed.front().substr(0, p.typed.front().find('\n'));
	const auto r = harness::run(p, part, {.stdin_hangs_up = harness::HangUp::in_read});
	EXPECT_EQ(r.out, harness::written(p, p.prompts.front()));
	EXPECT_EQ(r.err, harness::written(p, p.name + ": greska pri citanju ulaza\n"));
	EXPECT_EQ(r.status, 1);
}

// A read begun after the hang-up finds the end of input: the program ends
// exactly as it does at the end of a pipe, with its own status.
TEST_P(Streams, HangUpBetweenReadsIsTheEndOfInput)
{
	const Row &row = GetParam();
	const harness::Program &p = row.program;
	if (harness::is_windows())
		GTEST_SKIP() << kReadsThroughWine;
	const std::string part = p.typed.front().substr(0, p.typed.front().find('\n'));
	const auto piped = harness::run(p, part);
	const auto r = harness::run(p, part, {.stdin_hangs_up = harness::HangUp::between_reads});
	EXPECT_EQ(r.out, piped.out);
	EXPECT_EQ(r.err, piped.err);
	EXPECT_EQ(r.status, piped.status);
}

TEST_P(Streams, HugeTokenCostsNoMoreMemoryThanAShortOne)
{
	const Row &row = GetParam();
	const harness::Program &p = row.program;
	const auto small = harness::run(p, p.input());
	harness::TempFile input;
	input.fill(row.huge_byte, 100'000'000, row.huge_tail);
	const auto huge = harness::run(p, "", {.stdin_path = input.path});
	EXPECT_EQ(huge.out, harness::written(p, p.prompts.front()));
	EXPECT_EQ(huge.err, harness::written(p, row.huge_error));
	EXPECT_EQ(huge.status, 1);
	// Reading the token whole would cost 100 MB; the margin is for the test's
	// own pages, which a forked child counts as its own until it execs.
	EXPECT_LT(huge.max_rss_kib, small.max_rss_kib + 8192);
}

// With nothing to read, a program that went on past the failed prompt would
// report the missing input instead; on a terminal it would wait for input
// after a prompt that nobody saw.
TEST_P(Streams, FullDeviceFailsAtTheFirstPrompt)
{
	const Row &row = GetParam();
	const harness::Program &p = row.program;
	const auto r = harness::run(p, "", {.stdout_path = "/dev/full"});
	EXPECT_EQ(r.err, harness::written(p, p.name + ": greska pri pisanju izlaza\n"));
	EXPECT_EQ(r.status, 1);
}

TEST_P(Streams, ResultThatCannotBeWrittenFails)
{
	const Row &row = GetParam();
	const harness::Program &p = row.program;
	const harness::TempFile file;
	// Room for the prompts and not one byte of the result.
	const std::string prompts = harness::written(p, p.asked());
	const auto r = harness::run(
	    p, p.input(),
	    {.stdout_path = file.path, .file_size_limit = static_cast<long>(prompts.size())});
	EXPECT_EQ(r.out, prompts);
	EXPECT_EQ(r.err, harness::written(p, p.name + ": greska pri pisanju izlaza\n"));
	EXPECT_EQ(r.status, 1);
}

void PrintTo(const Row &row, std::ostream *os)
{
	*os << name(row);
}

INSTANTIATE_TEST_SUITE_P(Every, Streams, harness::rows(kRows, name), harness::RowName(name));

} // namespace
