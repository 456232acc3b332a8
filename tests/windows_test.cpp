// What a Windows program does as Windows programs do: its input ends at a
// Ctrl-Z byte, a line typed at the console, which ends in CR LF, reads as
// any other line, and a console of its own stays open until Enter unless
// stdin comes from elsewhere. The tables run the rest.
#include "harness.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using harness::Case;
using programs::balancept;
using programs::chargroup;
using programs::digitmax;

namespace {

using harness::PrintTo;

struct Row {
	harness::Program program;
	Case c;
};

// A file as Notepad saves it as UTF-8 with a BOM, or as UTF-16, which
// Windows PowerShell 5.1's > writes too: its BOM, FF FE, then each UTF-16
// unit with its low byte first.
const std::string kBom = "\xef\xbb\xbf";

std::string utf16(std::u16string_view text)
{
	std::string s = "\xff\xfe";
	for (const char16_t unit : text) {
		s += static_cast<char>(unit & 0xff);
		s += static_cast<char>(unit >> 8);
	}
	return s;
}

class Windows : public testing::TestWithParam<Row> {};

TEST_P(Windows, ReadsAsWindowsDoes)
{
	ASSERT_TRUE(harness::is_windows());
	harness::expect_case(GetParam().program, GetParam().c);
}

const Row kRows[] = {
    {chargroup,
     {"chargroup_ctrl_z_ends_input_before_t", "ab \x1a b\n", chargroup.asked(),
      "chargroup: string t nije unet: ulaz je zavrsen\n", 1}},
    {chargroup,
     {"chargroup_ctrl_z_ends_a_token",
      "ab\x1a"
      "cd b\n",
      chargroup.asked(), "chargroup: string t nije unet: ulaz je zavrsen\n", 1}},
    {balancept,
     {"balancept_ctrl_z_alone_is_no_string",
      "\x1a"
      "a1b1a\n",
      balancept.asked(), "balancept: string nije unet: ulaz je zavrsen\n", 1}},
    {digitmax,
     {"digitmax_ctrl_z_ends_the_number",
      "35\x1a"
      "2\n",
      digitmax.asked() + "5 3 0\n530"}},
    {chargroup, {"chargroup_console_lines", "abcabc\r\nb\r\n", chargroup.asked() + "bbacac"}},
    {balancept, {"balancept_console_line", "a1b1a\r\n", balancept.asked() + balancept.output}},
    {digitmax, {"digitmax_console_line", "352\r\n", digitmax.asked() + digitmax.output}},
    {chargroup,
     {"chargroup_bom_is_the_start_of_s", kBom + "programiranje\r\nram\r\n",
      chargroup.asked() + "rramra" + kBom + "poginje"}},
    {balancept,
     {"balancept_bom_is_three_positions", kBom + "a1b1a\r\n",
      balancept.asked() + "Pozicija balansa je: 5\n"}},
    {digitmax,
     {"digitmax_bom_is_no_number", kBom + "352\r\n", digitmax.asked(),
      "digitmax: M nije ceo broj\n", 1}},
    {chargroup,
     {"chargroup_utf16_holds_nul", utf16(u"programiranje\r\nram\r\n"), chargroup.prompts[0],
      "chargroup: string s sadrzi NUL bajt\n", 1}},
    {balancept,
     {"balancept_utf16_holds_nul", utf16(u"a1b1a\r\n"), balancept.asked(),
      "balancept: string sadrzi NUL bajt\n", 1}},
    {digitmax,
     {"digitmax_utf16_is_no_number", utf16(u"352\r\n"), digitmax.asked(),
      "digitmax: M nije ceo broj\n", 1}},
};

void PrintTo(const Row &row, std::ostream *os)
{
	harness::PrintTo(row.c, os);
}

std::string row_name(const Row &row)
{
	return row.c.name;
}

INSTANTIATE_TEST_SUITE_P(Console, Windows, harness::rows(kRows, row_name),
                         harness::RowName(row_name));

// Alone on its console, as after a double-click in Explorer: after its last
// output the program ends the line if need be, asks for Enter and waits for
// it, and keeps its status. An Enter typed before the request does not count.
struct Held {
	const char *name;
	harness::Program program;
	std::vector<harness::Turn> turns; // the last one types the Enter that ends it
	int status;
};

const std::string kEnter = "Pritisnite Enter za kraj\n";
// Long enough for a program that does not wait to have ended, and well past
// the moment after the note in which an Enter does not count.
constexpr std::chrono::milliseconds kWait{1500};

const Held kHeld[] = {
    {"digitmax_result_gets_its_newline",
     digitmax,
     {{digitmax.asked(), "352\n"}, {digitmax.output + "\n" + kEnter, "\n", kWait}},
     0},
    {"balancept_result_ends_its_own_line",
     balancept,
     {{balancept.asked(), "a1b1a\n"}, {balancept.output + kEnter, "\n", kWait}},
     0},
    {"chargroup_error_keeps_its_status",
     chargroup,
     {{chargroup.prompts[0], "abc\n"},
      {chargroup.prompts[1], std::string(20, 'b') + "\n"},
      {"chargroup: string t je duzi od 19 znakova\n" + kEnter, "\n", kWait}},
     1},
    {"digitmax_enter_typed_ahead_does_not_end_the_wait",
     digitmax,
     {{digitmax.asked(), "352\n\n"}, {digitmax.output + "\n" + kEnter, "\n", kWait}},
     0},
};

class Alone : public testing::TestWithParam<Held> {};

TEST_P(Alone, WaitsForEnterAfterTheLastOutput)
{
	const Held &row = GetParam();

	const auto t = harness::converse(row.program, harness::Via::console, row.turns);
	EXPECT_FALSE(t.timed_out);
	EXPECT_FALSE(t.ended_early) << "ended before Enter was typed";
	EXPECT_EQ(harness::escape(t.out), harness::escape(harness::conversation_shown(
	                                      row.program, harness::Via::console, row.turns)));
	EXPECT_EQ(t.status, row.status);
}

INSTANTIATE_TEST_SUITE_P(Console, Alone, harness::rows(kHeld), harness::RowName());

// A second Enter right after the first (a key held, or pressed twice) comes
// before anyone has read the result and must not close the window; only
// the Enter 1.5 s after the note ends the wait.
const std::string kPrompt = digitmax.asked();
const std::string kResult = digitmax.output + "\n";

std::string shown(const std::vector<harness::Turn> &turns)
{
	return harness::escape(harness::conversation_shown(digitmax, harness::Via::console, turns));
}

std::string held(const std::vector<harness::Turn> &turns)
{
	const auto t = harness::converse(digitmax, harness::Via::console, turns);
	EXPECT_FALSE(t.timed_out);
	EXPECT_FALSE(t.ended_early) << "an early Enter ended the wait";
	EXPECT_EQ(t.status, 0);
	return harness::escape(t.out);
}

// Read after the note, as its echo shows, and ignored.
TEST(Alone, EnterTenMillisecondsAfterTheNoteDoesNotEndTheWait)
{
	const std::vector<harness::Turn> turns = {
	    {kPrompt, "352\n"},
	    {kResult + kEnter, "\n", std::chrono::milliseconds(10)},
	    {"", "\n", kWait}};
	EXPECT_EQ(held(turns), shown(turns));
}

// 1 ms after the result's last line: dropped before the note, or read after
// it and ignored, as it happens to arrive. The echo expected of it stands for
// the line end that the program writes itself before the note.
TEST(Alone, EnterOneMillisecondAfterTheResultDoesNotEndTheWait)
{
	const std::string out = held({{kPrompt, "352\n"},
	                              {"2 5 3\n532", "\n", std::chrono::milliseconds(1)},
	                              {kEnter, "\n", kWait}});
	const std::string dropped = shown({{kPrompt, "352\n"}, {kResult + kEnter, "\n"}});
	const std::string ignored =
	    shown({{kPrompt, "352\n"}, {kResult + kEnter, "\n"}, {"", "\n"}});
	EXPECT_TRUE(out == dropped || out == ignored) << out << "\nis neither\n"
	                                              << dropped << "\nnor\n"
	                                              << ignored;
}

// Alone on its console but with a stream redirected, as a program that
// another starts with pipes (an IDE's run button, a script started from a
// window): nobody there presses Enter, so it ends by itself with its
// status and writes nothing of its own beyond its result.
struct Fed {
	const char *name;
	harness::Program program;
	std::string in;
	std::string out;
	std::string err;
	int status;
};

const Fed kFed[] = {
    {"digitmax_result", digitmax, "352\n", digitmax.asked() + digitmax.output, "", 0},
    {"balancept_result", balancept, "a1b1a\n", balancept.asked() + balancept.output, "", 0},
    {"chargroup_error", chargroup, "abc " + std::string(20, 'b') + "\n", chargroup.asked(),
     "chargroup: string t je duzi od 19 znakova\n", 1},
};

class Redirected : public testing::TestWithParam<std::tuple<Fed, harness::Via>> {};

// Stdin from a pipe that stays open, or from a file; stdout on the console.
TEST_P(Redirected, StdinEndsWithoutWaitingForEnter)
{
	const auto &[row, via] = GetParam();

	const auto t = harness::console_fed(row.program, via, row.in);
	EXPECT_FALSE(t.timed_out) << "got only \"" << harness::escape(t.out) << "\"";
	EXPECT_EQ(harness::escape(t.out),
	          harness::escape(harness::laid_out(
	              harness::shown(row.program, harness::Via::console, row.out + row.err))));
	EXPECT_EQ(t.status, row.status);
}

std::string fed_name(const std::tuple<Fed, harness::Via> &param)
{
	const auto &[row, via] = param;
	return std::string(row.name) + "_from_a_" + harness::name(via);
}

INSTANTIATE_TEST_SUITE_P(Console, Redirected,
                         testing::Combine(harness::rows(kFed),
                                          testing::Values(harness::Via::pipe, harness::Via::file)),
                         harness::RowName(fed_name));

class Unseen : public testing::TestWithParam<Fed> {};

// Stdin the console, where the line is typed, and stdout a file: the
// console shows the typed line and stderr alone.
TEST_P(Unseen, StdoutToAFileEndsWithoutWaitingForEnter)
{
	const Fed &row = GetParam();
	const harness::TempFile file;

	const auto t = harness::console_fed(row.program, harness::Via::console, row.in,
	                                    {.stdout_path = file.path});
	EXPECT_FALSE(t.timed_out) << "got only \"" << harness::escape(t.out) << "\"";
	EXPECT_EQ(harness::escape(t.out),
	          harness::escape(harness::conversation_shown(row.program, harness::Via::console,
	                                                      {{"", row.in}, {row.err, ""}})));
	EXPECT_EQ(harness::escape(file.contents()),
	          harness::escape(harness::written(row.program, row.out)));
	EXPECT_EQ(t.status, row.status);
}

INSTANTIATE_TEST_SUITE_P(Console, Unseen, harness::rows(kFed), harness::RowName());

// README.txt's examples of a file saved with a BOM and as UTF-16, given in
// cmd as it shows them: digitmax.exe < ulaz.txt.
struct Saved {
	const char *name;
	harness::Program program;
	std::string file;
	std::string shown; // stdout, then stderr
};

const Saved kSaved[] = {
    {"digitmax_with_a_bom", digitmax, kBom + "352\r\n",
     digitmax.asked() + "digitmax: M nije ceo broj\n"},
    {"balancept_in_utf16", balancept, utf16(u"a1b1a\r\n"),
     balancept.asked() + "balancept: string sadrzi NUL bajt\n"},
};

class Notepad : public testing::TestWithParam<Saved> {};

TEST_P(Notepad, FileGivenInCmdIsReadAsItsBytes)
{
	const Saved &row = GetParam();
	const harness::TempFile in, out;
	in.fill('\n', 0, row.file);

	const auto t =
	    harness::cmd_shows(row.program.path + " < " + in.path + " >" + out.path + " 2>&1");
	EXPECT_FALSE(t.timed_out);
	EXPECT_EQ(t.out, "");
	EXPECT_EQ(harness::escape(out.contents()),
	          harness::escape(harness::written(row.program, row.shown)));
	EXPECT_EQ(t.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Saved, Notepad, harness::rows(kSaved), harness::RowName());

// README.txt's cmd lines for the exit status, one after the other as typed
// at cmd's prompt, where each line is read only when the one before ended:
// so from a batch file, not one line, which cmd would read whole at once.
TEST(Cmd, ErrorlevelIsTheLastProgramsStatus)
{
	const harness::TempFile out;
	const std::string batch = std::string(out.path) + ".bat";
	std::ofstream(batch) << "@echo abc| " << digitmax.path
	                     << " >nul 2>nul\r\n@echo %ERRORLEVEL%\r\n"
	                     << "@echo 352| " << digitmax.path
	                     << " >nul 2>nul\r\n@echo %ERRORLEVEL%\r\n";

	const auto t = harness::cmd_shows(batch + " >" + out.path);
	std::remove(batch.c_str());
	EXPECT_FALSE(t.timed_out);
	EXPECT_EQ(harness::escape(out.contents()), "1\\r\\n0\\r\\n");
}

// README.txt's lines for a file given in cmd, typed as it shows them in the
// programs' folder, under wine's cmd: > takes the prompt with the result,
// 2> the message alone, and a file saved as UTF-16 is read as its bytes.
namespace fs = std::filesystem;

struct Given {
	const char *name;
	harness::Program program; // copied into the folder as the .exe that the line names
	std::string file;         // ulaz.txt
	const char *line;         // typed at cmd's prompt in that folder
	std::string out;          // izlaz.txt, as the program writes it elsewhere
	std::string err;          // greske.txt
	int status;
};

// README.txt shows the UTF-16 line without the redirections; they keep
// what it writes for the test to read.
const Given kGiven[] = {
    {"prompt_and_result_go_to_izlaz", digitmax, "352\r\n",
     "digitmax.exe < ulaz.txt > izlaz.txt 2> greske.txt", digitmax.asked() + digitmax.output, "",
     0},
    {"prompt_goes_to_izlaz_and_the_message_to_greske", digitmax, "abc\r\n",
     "digitmax.exe < ulaz.txt > izlaz.txt 2> greske.txt", digitmax.asked(),
     "digitmax: M nije ceo broj\n", 1},
    // č is 0D 01 in UTF-16, and 0D, a carriage return, ends the string.
    {"utf16_c_caron_leaves_only_its_bom", balancept, utf16(u"\u010d1a1\u010d\r\n"),
     "balancept.exe < ulaz.txt > izlaz.txt 2> greske.txt",
     balancept.asked() + "String nije balansiran\n", "", 0},
};

// A folder of its own for one test, removed when it goes.
struct Folder {
	std::string path = "/tmp/harness-XXXXXX";
	Folder()
	{
		if (mkdtemp(path.data()) == nullptr)
			path.clear();
	}
	~Folder()
	{
		if (!path.empty())
			fs::remove_all(path);
	}
	Folder(const Folder &) = delete;
	Folder &operator=(const Folder &) = delete;
	// The folder as cmd names it: wine's drive Z: is the root.
	std::string in_cmd() const
	{
		std::string name = "Z:" + path;
		for (char &ch : name)
			if (ch == '/')
				ch = '\\';
		return name;
	}
	std::string read(const char *file) const
	{
		std::ifstream in(path + "/" + file, std::ios::binary);
		return {std::istreambuf_iterator<char>(in), {}};
	}
};

class Readme : public testing::TestWithParam<Given> {};

TEST_P(Readme, LineTypedInTheProgramsFolderDoesWhatItSays)
{
	ASSERT_TRUE(harness::is_windows());
	const Given &row = GetParam();
	const Folder folder;
	ASSERT_FALSE(folder.path.empty());
	const fs::path program = row.program.path;
	fs::copy_file(program, folder.path / program.filename());
	std::ofstream(folder.path + "/ulaz.txt", std::ios::binary) << row.file;

	const auto t = harness::cmd_shows("cd /d " + folder.in_cmd() + "& " + row.line);
	EXPECT_FALSE(t.timed_out);
	EXPECT_EQ(harness::escape(t.out), "");
	EXPECT_EQ(harness::escape(folder.read("izlaz.txt")),
	          harness::escape(harness::written(row.program, row.out)));
	EXPECT_EQ(harness::escape(folder.read("greske.txt")),
	          harness::escape(harness::written(row.program, row.err)));
	EXPECT_EQ(t.status, row.status);
}

INSTANTIATE_TEST_SUITE_P(Cmd, Readme, harness::rows(kGiven), harness::RowName());

// Wine's console starts at the OEM code page of the locale, as Windows' does
// at the system locale's: C.UTF-8, which every Debian has, gives 437,
// Serbian Latin 852, and a locale that has no code page but UTF-8 gives
// 65001, as Windows' UTF-8 beta setting makes UTF-8 the system locale's.
// Wine reads what it types from glibc's locale, so one other than C.UTF-8
// is built for the test from Debian's locale sources (the locales package),
// into a folder for LOCPATH.
// A test whose row names a locale runs in it: the fixture builds the
// locale, if it needs building, and names it for the command alone.
template <typename Row>
class InLocale : public testing::TestWithParam<Row> {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(harness::is_windows());
		ASSERT_FALSE(locales_.path.empty());
		const Row &row = this->GetParam();
		environment_ = {std::string("LC_ALL=") + row.locale};
		if (row.source != nullptr) {
			const std::string build = "localedef -i " + std::string(row.source) +
			                          " -f UTF-8 " + locales_.path + "/" + row.locale;
			ASSERT_EQ(std::system(build.c_str()), 0) << build;
			environment_.push_back("LOCPATH=" + locales_.path);
		}
	}

	harness::Options in_locale(harness::Options options = {}) const
	{
		options.environment = environment_;
		return options;
	}

private:
	const Folder locales_;
	std::vector<std::string> environment_;
};

struct Start {
	const char *name;
	const char *locale; // LC_ALL
	const char *source; // what localedef -i builds it from; none for C.UTF-8
	const char *code_page;
};

const Start kStarts[] = {
    {"c_starts_at_437", "C.UTF-8", nullptr, "437"},
    {"serbian_latin_starts_at_852", "sr_RS.UTF-8@latin", "sr_RS@latin", "852"},
    {"utf8_alone_starts_at_65001", "hi_IN.UTF-8", "hi_IN", "65001"},
};

class Starts : public InLocale<Start> {};

TEST_P(Starts, AtTheLocalesCodePage)
{
	const Start &row = GetParam();
	const harness::TempFile out;

	const auto t = harness::cmd_shows(std::string("chcp >") + out.path, in_locale());
	EXPECT_FALSE(t.timed_out);
	EXPECT_EQ(harness::escape(out.contents()),
	          harness::escape(std::string("Active code page: ") + row.code_page + "\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Console, Starts, harness::rows(kStarts), harness::RowName());

// Letters typed at the console reach the program as the console's code page
// has them: 437 has no č and hands over c, and ? for a Cyrillic letter; 852
// has č but no Cyrillic.
struct Locale {
	const char *name;
	const char *locale; // LC_ALL
	const char *source; // what localedef -i builds it from; none for C.UTF-8
	std::string result; // chargroup's, for s = the letters and t = x
};

const Locale kLocales[] = {
    {"at_437_letters_arrive_as_their_nearest_or_question_marks", "C.UTF-8", nullptr, "ccszdC??"},
    {"at_852_cyrillic_arrives_as_question_marks", "sr_RS.UTF-8@latin", "sr_RS@latin",
     "\x9f\x86\xe7\xa7\xd0\xac??"},
};

class Typed : public InLocale<Locale> {};

TEST_P(Typed, LettersArriveAsTheConsolesCodePageHasThem)
{
	const Locale &row = GetParam();
	const harness::TempFile file;

	const auto t = harness::console_fed(chargroup, harness::Via::console, "čćšžđČшђ\nx\n",
	                                    in_locale({.stdout_path = file.path}));
	EXPECT_FALSE(t.timed_out);
	EXPECT_EQ(harness::escape(file.contents()),
	          harness::escape(harness::written(chargroup, chargroup.asked() + row.result)));
	EXPECT_EQ(t.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Console, Typed, harness::rows(kLocales), harness::RowName());

} // namespace
