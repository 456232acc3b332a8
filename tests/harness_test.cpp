// The harness's own promises, shown on a stand-in program: it starts a
// program with descriptors 0, 1 and 2 alone, reports a failed open, keeps its
// deadline and its bound on output, and tells a program that stopped early
// from one that timed out.
#include "harness.hpp"
#include "programs.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using harness::Via;
using programs::probe;
using namespace std::chrono_literals;

namespace {

const harness::Options kShort = {.deadline = 300ms};

TEST(Harness, ProgramGetsOnlyTheStandardDescriptors)
{
	EXPECT_EQ(harness::run(probe, "fds").out, "0 1 2\n");

	harness::TempFile in, out;
	in.fill('f', 1, "ds");
	EXPECT_EQ(harness::run(probe, "", {.stdin_path = in.path, .stdout_path = out.path}).out,
	          "0 1 2\n");

	for (const Via via : {Via::pipe, Via::file, Via::terminal}) {
		const auto t = harness::converse(probe, via, {{"", "fds\n"}, {"", ""}});
		EXPECT_EQ(t.out, harness::shown(probe, via, "0 1 2\n")) << harness::name(via);
		EXPECT_EQ(t.status, 0);
	}
}

// Bytes as wine's console drew them on a terminal, and what they show.
TEST(Harness, ScreenShowsWhatWineDraws)
{
	const std::string row(80, 'a');
	const struct {
		std::string drawn;
		std::string shows;
	} rows[] = {
	    {"\x1b[?25lUnesite string S\r\r\n\x1b[?25h\x1b[?25la1b1a\r\r\n\x1b[?25h",
	     "Unesite string S\r\na1b1a\r\n"},
	    {"\x1b[?25l2\x1b[?25h\x1b[?25l\x1b[K\x1b[1C\x1b[?25h\x1b[?25l5\x1b[?25h", "2 5"},
	    {"\x1b]0;C:\\windows\\system32\\cmd.exe\aZ:\\>", "Z:\\>"},
	    {row + "\r\r\n" + row + "b\r\r\n", row + "\r\n" + row + "\r\nb\r\n"},
	    {"ab\x1b[2J", "ab\x1b[2J"}, // not known to come: kept, so that it shows
	    {"ab\x1b[", "ab"},          // the rest is still to come
	};
	for (const auto &r : rows)
		EXPECT_EQ(harness::escape(harness::screen(r.drawn)), harness::escape(r.shows))
		    << harness::escape(r.drawn);
	// A Windows console goes to the next row once the last column is written.
	EXPECT_EQ(harness::laid_out(row + "\r\nb"), row + "\r\n\r\nb");
}

// A table whose row name is written twice cannot run either row: it stops
// naming the row.
TEST(HarnessDeathTest, TableWithARowNameTwiceNamesIt)
{
	const harness::Case rows[] = {{"first", "", ""}, {"twice", "", ""}, {"twice", "a", ""}};
	EXPECT_DEATH(harness::rows(rows), "a table names two rows twice");
}

TEST(Harness, FailedOpenIsAFailureAndStartsNothing)
{
	harness::Result r;
	EXPECT_NONFATAL_FAILURE(r = harness::run(probe, "fds", {.stdin_path = "/nonexistent"}),
	                        "open /nonexistent: No such file or directory");
	EXPECT_EQ(r.status, -1);
	EXPECT_EQ(r.out, "");
}

TEST(Harness, EndlessOutputIsCutAtTheBound)
{
	harness::Result r;
	EXPECT_NONFATAL_FAILURE(r = harness::run(probe, "spew"), "wrote more than");
	EXPECT_EQ(r.out.size(), harness::kMaxOutput);
	EXPECT_EQ(r.status, 128 + 9);

	harness::Result t;
	EXPECT_NONFATAL_FAILURE(t = harness::converse(probe, Via::pipe, {{"", "spew\n"}}),
	                        "wrote more than");
	EXPECT_EQ(t.out.size(), harness::kMaxOutput);
}

TEST(Harness, ProgramThatNeverExitsIsKilledAtTheDeadline)
{
	harness::Result r;
	EXPECT_NONFATAL_FAILURE(r = harness::run(probe, "hang", kShort), "timed out after 300 ms");
	EXPECT_TRUE(r.timed_out);
	EXPECT_EQ(r.status, 128 + 9);

	for (const Via via : {Via::pipe, Via::terminal}) {
		harness::Result t;
		EXPECT_NONFATAL_FAILURE(t = harness::converse(probe, via, {{"", "hang\n"}}, 300ms),
		                        "timed out after 300 ms");
		EXPECT_TRUE(t.timed_out);
	}
}

TEST(Harness, ProgramThatStopsEarlyHasNotTimedOut)
{
	const auto t = harness::converse(
	    programs::balancept, Via::pipe,
	    {{programs::balancept.asked(), "abc\n"}, {"Pozicija balansa je: 1\nmore", ""}});
	EXPECT_FALSE(t.timed_out);
	EXPECT_EQ(t.out, harness::written(programs::balancept, programs::balancept.asked() +
	                                                           "Pozicija balansa je: 1\n"));
	EXPECT_EQ(t.status, 0);
}

} // namespace
