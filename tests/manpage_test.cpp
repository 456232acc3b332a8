// Each manual page renders without a warning and states the limits that its
// program enforces: a limit changed in one place fails here.
#include "harness.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string page(const char *name)
{
	std::ifstream in(std::string(MAN_DIR "/") + name + ".1");
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

// The number that follows the first `before` in text, or -1 if none does.
long long stated(const std::string &text, const std::string &before)
{
	const size_t at = text.find(before);
	if (at == std::string::npos)
		return -1;
	const std::string rest = text.substr(at + before.size());
	return rest.empty() || rest[0] < '0' || rest[0] > '9' ? -1 : std::stoll(rest);
}

class ManualPage : public testing::TestWithParam<const char *> {};

TEST_P(ManualPage, RendersWithoutWarnings)
{
	const std::string command =
	    std::string("groff -man -ww -z " MAN_DIR "/") + GetParam() + ".1 2>&1";
	FILE *groff = popen(command.c_str(), "r");
	ASSERT_NE(groff, nullptr);
	std::string said;
	char buf[256];
	while (std::fgets(buf, sizeof buf, groff) != nullptr)
		said += buf;
	EXPECT_EQ(pclose(groff), 0) << said;
	EXPECT_EQ(said, "");
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualPage, testing::Values("chargroup", "balancept", "digitmax"),
                         [](const testing::TestParamInfo<const char *> &row) {
	                         return std::string(row.param);
                         });

TEST(ManualPageLimits, ChargroupTakesExactlyTheStatedLength)
{
	const long long n = stated(page("chargroup"), "at most ");
	ASSERT_GT(n, 0);
	const std::string longest(static_cast<size_t>(n), 'a');
	EXPECT_EQ(harness::run(CHARGROUP, longest + " " + longest + "\n").status, 0);
	EXPECT_EQ(harness::run(CHARGROUP, longest + "a b\n").status, 1);
	EXPECT_EQ(harness::run(CHARGROUP, "b " + longest + "a\n").status, 1);
}

TEST(ManualPageLimits, BalanceptTakesExactlyTheStatedLength)
{
	const long long n = stated(page("balancept"), "at most ");
	ASSERT_GT(n, 0);
	const std::string longest(static_cast<size_t>(n), 'a');
	EXPECT_EQ(harness::run(BALANCEPT, longest + "\n").status, 0);
	EXPECT_EQ(harness::run(BALANCEPT, longest + "a\n").status, 1);
}

TEST(ManualPageLimits, DigitmaxTakesExactlyTheStatedRange)
{
	const std::string text = page("digitmax");
	const long long low = -stated(text, "from \\-");
	const long long high = stated(text, std::to_string(-low) + " to ");
	ASSERT_LT(low, 0);
	ASSERT_GT(high, 0);
	EXPECT_EQ(harness::run(DIGITMAX, std::to_string(low) + "\n").status, 0);
	EXPECT_EQ(harness::run(DIGITMAX, std::to_string(high) + "\n").status, 0);
	EXPECT_EQ(harness::run(DIGITMAX, std::to_string(low - 1) + "\n").status, 1);
	EXPECT_EQ(harness::run(DIGITMAX, std::to_string(high + 1) + "\n").status, 1);
}

} // namespace
