// Each prompt must reach the person before the program waits: on a terminal,
// a pipe or a file alike. Nothing is typed until the prompt has appeared,
// and stdin is never closed, so the program must finish on the line it got.
#include "harness.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

using harness::Turn;
using harness::Via;

namespace {

using harness::PrintTo;

struct Dialogue {
	const char *name;
	harness::Program program;
	std::vector<Turn> turns; // the last one's text is the result
};

// The program's typical run, a turn a prompt.
std::vector<Turn> typical(const harness::Program &program)
{
	std::vector<Turn> turns;
	for (size_t i = 0; i < program.prompts.size(); i++)
		turns.push_back({program.prompts[i], program.typed[i]});
	turns.push_back({program.output, ""});
	return turns;
}

const Dialogue kDialogues[] = {
    {"chargroup_one_token_a_line",
     programs::chargroup,
     {{programs::chargroup.prompts[0], "abcabc\n"},
      {programs::chargroup.prompts[1], "b\n"},
      {"bbacac", ""}}},
    {"chargroup_both_tokens_on_one_line",
     programs::chargroup,
     {{programs::chargroup.prompts[0], "abcabc b\n"},
      {programs::chargroup.prompts[1] + "bbacac", ""}}},
    {"balancept", programs::balancept, typical(programs::balancept)},
    {"digitmax", programs::digitmax, typical(programs::digitmax)},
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

	const auto t = harness::converse(dialogue.program, via, dialogue.turns);
	EXPECT_FALSE(t.timed_out) << "got only \"" << harness::escape(t.out) << "\"";
	EXPECT_EQ(harness::escape(t.out), harness::escape(harness::conversation_shown(
	                                      dialogue.program, via, dialogue.turns)));
	EXPECT_EQ(t.status, 0);
}

std::string name(const std::tuple<Dialogue, Via> &param)
{
	const auto &[dialogue, via] = param;
	return std::string(dialogue.name) + "_on_" + harness::name(via);
}

INSTANTIATE_TEST_SUITE_P(Console, Conversation,
                         testing::Combine(harness::rows(kDialogues),
                                          testing::Values(Via::pipe, Via::file, Via::terminal)),
                         harness::RowName(name));

// On a terminal, what a program leaves unread of the line it began to read
// goes to the shell when it exits, and runs as a command. A line typed ahead
// stays for the shell, as it would with any program.
struct TypedLine {
	const char *name;
	harness::Program program;
	std::vector<Turn> turns; // the last one's text is what the program writes last
	int status;
	long unread; // typed bytes left for the shell
};

const std::string kBlanksAndWord = std::string(3000, ' ') + "echo LEFTOVER\n";
const std::string &kPromptS = programs::chargroup.prompts[0];
const std::string kPromptOne = programs::balancept.asked();
const std::string kPromptM = programs::digitmax.asked();

// A terminal takes at most 4095 bytes and the newline of one line: the rest
// of a longer line is dropped as it is typed.
constexpr size_t kTerminalLine = 4096;

std::string line_of(char byte, size_t count)
{
	return std::string(count, byte) + "\n";
}

const TypedLine kTypedLines[] = {
    {"chargroup_overlong_s_of_3000",
     programs::chargroup,
     {{kPromptS, line_of('a', 3000)}, {"chargroup: string s je duzi od 19 znakova\n", ""}},
     1,
     0},
    {"chargroup_overlong_s_of_5000",
     programs::chargroup,
     {{kPromptS, line_of('a', 5000)}, {"chargroup: string s je duzi od 19 znakova\n", ""}},
     1,
     0},
    {"chargroup_overlong_t_of_3000",
     programs::chargroup,
     {{kPromptS, "abc\n"},
      {programs::chargroup.prompts[1], line_of('b', 3000)},
      {"chargroup: string t je duzi od 19 znakova\n", ""}},
     1,
     0},
    {"chargroup_answer_then_blanks_and_a_word",
     programs::chargroup,
     {{kPromptS, "abc b" + kBlanksAndWord}, {programs::chargroup.prompts[1] + "bac", ""}},
     0,
     0},
    {"balancept_overlong_of_3000",
     programs::balancept,
     {{kPromptOne, line_of('a', 3000)}, {"balancept: string je duzi od 29 znakova\n", ""}},
     1,
     0},
    {"balancept_overlong_of_5000",
     programs::balancept,
     {{kPromptOne, line_of('a', 5000)}, {"balancept: string je duzi od 29 znakova\n", ""}},
     1,
     0},
    {"balancept_answer_then_blanks_and_a_word",
     programs::balancept,
     {{kPromptOne, "a1b1a" + kBlanksAndWord}, {"Pozicija balansa je: 2\n", ""}},
     0,
     0},
    {"balancept_line_typed_ahead_stays",
     programs::balancept,
     {{kPromptOne, "a1b1a\necho NEXT\n"}, {"Pozicija balansa je: 2\n", ""}},
     0,
     10},
    {"digitmax_overlong_of_3000",
     programs::digitmax,
     {{kPromptM, line_of('7', 3000)},
      {"digitmax: M je van opsega od -2147483648 do 2147483647\n", ""}},
     1,
     0},
    {"digitmax_overlong_of_5000",
     programs::digitmax,
     {{kPromptM, line_of('7', 5000)},
      {"digitmax: M je van opsega od -2147483648 do 2147483647\n", ""}},
     1,
     0},
    {"digitmax_answer_then_blanks_and_a_word",
     programs::digitmax,
     {{kPromptM, "352" + kBlanksAndWord}, {"2 5 3\n532", ""}},
     0,
     0},
    {"digitmax_2000_bytes_not_a_number",
     programs::digitmax,
     {{kPromptM, line_of('x', 2000)}, {"digitmax: M nije ceo broj\n", ""}},
     1,
     0},
};

// What the shell finds of the typed line. A web program reads at most
// harness::kWebLineRead bytes of a full line at once and leaves the rest for
// the shell; in the page, no shell follows.
long unread(const TypedLine &row)
{
	const size_t line = std::min(row.turns.front().type.size(), kTerminalLine);
	if (harness::is_web() && line > harness::kWebLineRead)
		return row.unread + static_cast<long>(line - harness::kWebLineRead);
	return row.unread;
}

class Terminal : public testing::TestWithParam<TypedLine> {};

TEST_P(Terminal, LeavesTheShellOnlyTheLinesAfterItsOwn)
{
	const TypedLine &row = GetParam();

	const auto t = harness::converse(row.program, Via::terminal, row.turns);
	EXPECT_EQ(harness::escape(t.out), harness::escape(harness::conversation_shown(
	                                      row.program, Via::terminal, row.turns)));
	EXPECT_EQ(t.status, row.status);
	// Wine's console takes all that is typed off the terminal into a buffer
	// of its own as it comes, and that buffer goes with the console: the
	// terminal holds nothing of it, whatever a Windows program reads, so
	// there is nothing on it to count.
	if (!harness::is_windows()) {
		EXPECT_EQ(t.unread, unread(row));
	}
}

INSTANTIATE_TEST_SUITE_P(Typed, Terminal, harness::rows(kTypedLines), harness::RowName());

} // namespace
