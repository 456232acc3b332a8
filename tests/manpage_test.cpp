// Each manual page, in English and in Serbian, renders without a warning and
// states the limits that its program enforces and the messages that it
// writes: a limit or a message changed in one place fails here.
#include "harness.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What a page calls its sections, and how it words a limit.
struct Language {
	const char *name;
	const char *dir; // under man/
	const char *limits;
	const char *diagnostics;
	const char *at_most;
	const char *from;
	const char *to;
};

const Language kEnglish = {"en", "", "LIMITS", "DIAGNOSTICS", "at most ", "from ", " to "};
const Language kSerbian = {"sr",       "sr@latin/", "OGRANIČENJA", "DIJAGNOSTIKA",
                           "najviše ", "od ",       " do "};

struct Page {
	const char *program;
	const char *path;
	const Language *language;
};

std::string text_of(const std::string &path)
{
	std::ifstream in(path);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

std::string page_path(const char *program, const Language &language)
{
	return std::string(MAN_DIR "/") + language.dir + program + ".1";
}

// The source of the section called name, up to the next one.
std::string section(const std::string &page, const std::string &name)
{
	const std::string head = ".SH " + name + "\n";
	const size_t at = page.find(head);
	if (at == std::string::npos)
		return "";
	const size_t end = page.find("\n.SH ", at);
	return page.substr(at + head.size(), end == std::string::npos ? end : end - at);
}

// A groff \- is a minus sign.
std::string unescape(std::string text)
{
	for (size_t at; (at = text.find("\\-")) != std::string::npos;)
		text.erase(at, 1);
	return text;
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

const Page kPages[] = {
    {"chargroup", CHARGROUP, &kEnglish}, {"balancept", BALANCEPT, &kEnglish},
    {"digitmax", DIGITMAX, &kEnglish},   {"chargroup", CHARGROUP, &kSerbian},
    {"balancept", BALANCEPT, &kSerbian}, {"digitmax", DIGITMAX, &kSerbian},
};

// Inputs that make the program write each of its own messages; a read and a
// write that fail are tried for every program.
std::vector<std::string> faults_of(const std::string &program)
{
	using namespace std::string_literals;
	if (program == "chargroup")
		return {std::string(20, 'a') + "\n",
		        "a " + std::string(20, 'b') + "\n",
		        "a\0\n"s,
		        "a \0\n"s,
		        "",
		        "a\n"};
	if (program == "balancept")
		return {std::string(30, 'a') + "\n", "a\0\n"s, ""};
	return {"x\n", "", "2147483648\n"};
}

void PrintTo(const Page &page, std::ostream *os)
{
	*os << page.program << " (" << page.language->name << ")";
}

class ManualPage : public testing::TestWithParam<Page> {
protected:
	std::string path() const
	{
		return page_path(GetParam().program, *GetParam().language);
	}
	std::string text() const
	{
		return text_of(path());
	}
};

TEST_P(ManualPage, RendersWithoutWarnings)
{
	// The default device has no glyph for a letter such as č.
	const std::string command = "preconv " + path() + " | groff -man -Tutf8 -ww -z 2>&1";
	FILE *groff = popen(command.c_str(), "r");
	ASSERT_NE(groff, nullptr);
	std::string said;
	char buf[256];
	while (std::fgets(buf, sizeof buf, groff) != nullptr)
		said += buf;
	EXPECT_EQ(pclose(groff), 0) << said;
	EXPECT_EQ(said, "");
}

TEST_P(ManualPage, StatesTheLimitsItsProgramEnforces)
{
	const Page &page = GetParam();
	const std::string limits = unescape(section(text(), page.language->limits));
	ASSERT_NE(limits, "") << path();
	if (std::string(page.program) == "digitmax") {
		const long long low = -stated(limits, std::string(page.language->from) + "-");
		const long long high = stated(limits, std::to_string(low) + page.language->to);
		ASSERT_LT(low, 0);
		ASSERT_GT(high, 0);
		EXPECT_EQ(harness::run(page.path, std::to_string(low) + "\n").status, 0);
		EXPECT_EQ(harness::run(page.path, std::to_string(high) + "\n").status, 0);
		EXPECT_EQ(harness::run(page.path, std::to_string(low - 1) + "\n").status, 1);
		EXPECT_EQ(harness::run(page.path, std::to_string(high + 1) + "\n").status, 1);
		return;
	}
	const long long n = stated(limits, page.language->at_most);
	ASSERT_GT(n, 0);
	const std::string longest(static_cast<size_t>(n), 'a');
	// chargroup reads two strings, and each must hold the limit.
	const bool two = std::string(page.program) == "chargroup";
	const auto typed = [two](const std::string &s, const std::string &t) {
		return two ? s + " " + t + "\n" : s + "\n";
	};
	EXPECT_EQ(harness::run(page.path, typed(longest, longest)).status, 0);
	EXPECT_EQ(harness::run(page.path, typed(longest + "a", "b")).status, 1);
	if (two) {
		EXPECT_EQ(harness::run(page.path, typed("b", longest + "a")).status, 1);
	}
}

TEST_P(ManualPage, ListsExactlyTheMessagesItsProgramWrites)
{
	const Page &page = GetParam();
	std::set<std::string> listed;
	std::istringstream lines(section(text(), page.language->diagnostics));
	for (std::string line; std::getline(lines, line);)
		if (line.rfind(".B \"", 0) == 0 && line.size() > 5)
			listed.insert(unescape(line.substr(4, line.size() - 5)) + "\n");

	std::set<std::string> written;
	std::vector<harness::Result> runs;
	for (const std::string &in : faults_of(page.program))
		runs.push_back(harness::run(page.path, in));
	runs.push_back(harness::run(page.path, "", {.stdin_path = "/"}));
	runs.push_back(harness::run(page.path, "", {.stdout_path = "/dev/full"}));
	for (const harness::Result &r : runs) {
		EXPECT_EQ(r.status, 1) << r.err;
		written.insert(r.err);
	}
	EXPECT_EQ(listed, written) << path();
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualPage, testing::ValuesIn(kPages),
                         [](const testing::TestParamInfo<Page> &row) {
	                         return std::string(row.param.program) + "_" +
	                                row.param.language->name;
                         });

} // namespace
