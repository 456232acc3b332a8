// Each prompt must reach the person before the program waits: on a terminal,
// a pipe or a file alike. Nothing is typed until the prompt has appeared,
// and stdin is never closed, so the program must finish on the line it got.
#include "harness.hpp"

#include <gtest/gtest.h>

#include <tuple>

using harness::Turn;
using harness::Via;

namespace {

struct Dialogue {
	const char *name;
	const char *program;
	std::vector<Turn> turns; // the last one's text is the result
};

const Dialogue kDialogues[] = {
    {"chargroup_one_token_a_line",
     CHARGROUP,
     {{"Unesite string s\n", "abcabc\n"}, {"Unesite string t\n", "b\n"}, {"bbacac", ""}}},
    {"chargroup_both_tokens_on_one_line",
     CHARGROUP,
     {{"Unesite string s\n", "abcabc b\n"}, {"Unesite string t\nbbacac", ""}}},
    {"balancept", BALANCEPT, {{"Unesite string S\n", "a1b1a\n"}, {"Pozicija balansa je: 2\n", ""}}},
    {"digitmax", DIGITMAX, {{"Unesite prirodan trocifren broj M\n", "352\n"}, {"2 5 3\n532", ""}}},
};

void PrintTo(const Dialogue &d, std::ostream *os)
{
	*os << d.name;
	for (const Turn &turn : d.turns)
		*os << ", expect \"" << harness::escape(turn.expect) << "\" type \""
		    << harness::escape(turn.type) << "\"";
}

class Conversation : public testing::TestWithParam<std::tuple<Dialogue, Via>> {};

TEST_P(Conversation, PromptAppearsBeforeInputAndResultNeedsNoMore)
{
	const auto &[dialogue, via] = GetParam();
	std::string expected;
	for (const Turn &turn : dialogue.turns)
		expected += turn.expect;

	const auto t = harness::converse(dialogue.program, via, dialogue.turns);
	EXPECT_FALSE(t.timed_out) << "got only \"" << harness::escape(t.out) << "\"";
	EXPECT_EQ(harness::escape(t.out), harness::escape(harness::shown(via, expected)));
	EXPECT_EQ(t.status, 0);
}

std::string name(const testing::TestParamInfo<std::tuple<Dialogue, Via>> &info)
{
	const auto &[dialogue, via] = info.param;
	return std::string(dialogue.name) + "_on_" + harness::name(via);
}

INSTANTIATE_TEST_SUITE_P(Console, Conversation,
                         testing::Combine(testing::ValuesIn(kDialogues),
                                          testing::Values(Via::pipe, Via::file, Via::terminal)),
                         name);

} // namespace
