// Each manual page, in English, Serbian Latin and Serbian Cyrillic, renders
// without a warning, as it reads on Linux and as the Windows ZIP carries it
// (-rwindows=1); keeps every literal whole and its spaces single, its header
// whole and its lines within the terminal at any width; tells apart in ASCII
// the letters that lose their marks there; states the limits that its
// program enforces, the messages that it writes and what a closed pipe does;
// and shows examples that the program really writes: a limit, a message or
// an example changed in one place fails here.
#include "harness.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// What a page calls its sections, and how it words a limit.
struct Language {
	const char *name;
	const char *dir; // under man/
	const char *limits;
	const char *diagnostics;
	const char *exit_status;
	const char *at_most;
	const char *bytes; // the unit after the limit
	const char *from;
	const char *to;
	bool hyphenated; // groff has hyphenation patterns for the language
	const char *examples;
	// Of the Windows text's examples: the console's on a Windows in the
	// language, or for English, in Serbian Latin, as the programs speak.
	int code_page;
	const char *see_also;
	const char *text_suffix; // of the Windows text's name in the ZIP's doc
};

const Language kEnglish = {"en",       "",       "LIMITS",   "DIAGNOSTICS", "EXIT STATUS",
                           "at most ", " bytes", "from ",    " to ",        true,
                           "EXAMPLES", 852,      "SEE ALSO", ".en.txt"};
const Language kLatin = {"sr_latin", "sr@latin/", "OGRANIČENJA", "DIJAGNOSTIKA", "IZLAZNO STANJE",
                         "najviše ", " bajtova",  "od ",         " do ",         false,
                         "PRIMERI",  852,         "VIDI TAKOĐE", ".sr-Latn.txt"};
const Language kCyrillic = {"sr",       "sr/",      "ОГРАНИЧЕЊА",  "ДИЈАГНОСТИКА", "ИЗЛАЗНО СТАЊЕ",
                            "највише ", " бајтова", "од ",         " до ",         false,
                            "ПРИМЕРИ",  855,        "ВИДИ ТАКОЂЕ", ".sr-Cyrl.txt"};

struct Page {
	const harness::Program *program;
	const Language *language;
};

std::string text_of(const std::string &path)
{
	std::ifstream in(path);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

std::string page_path(const harness::Program &program, const Language &language)
{
	return std::string(MAN_DIR "/") + language.dir + program.name + ".1";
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

// A groff \- is a minus sign, \(aq an apostrophe, \e a backslash, \~ a
// blank that no line breaks at, and \% and \& print nothing.
std::string unescape(std::string text)
{
	for (size_t at; (at = text.find("\\~")) != std::string::npos;)
		text.replace(at, 2, 1, ' ');
	for (size_t at; (at = text.find("\\(aq")) != std::string::npos;)
		text.replace(at, 4, 1, '\'');
	for (size_t at = 0; (at = text.find("\\e", at)) != std::string::npos; at++)
		text.erase(at + 1, 1);
	for (const char *escape : {"\\-", "\\%", "\\&"})
		for (size_t at; (at = text.find(escape)) != std::string::npos;)
			text.erase(at, escape[1] == '-' ? 1 : 2);
	return text;
}

// The page's source as groff reads it with the windows register set or not:
// a paragraph that differs on Windows is an ".ie \n[windows] \{\" block, then
// an ".el \{\" block, each ending in ".\}"; one for Windows alone is an
// ".if \n[windows] \{\" block.
std::string variant(const std::string &page, bool windows)
{
	std::string kept;
	std::istringstream lines(page);
	enum { both, on_windows, on_linux } in = both;
	for (std::string line; std::getline(lines, line);) {
		if (line == ".ie \\n[windows] \\{\\" || line == ".if \\n[windows] \\{\\")
			in = on_windows;
		else if (line == ".el \\{\\")
			in = on_linux;
		else if (line == ".\\}")
			in = both;
		else if (in == both || (in == on_windows) == windows)
			kept += line + "\n";
	}
	return kept;
}

// How many columns a line of UTF-8 takes on a terminal: one per character.
size_t columns(const std::string &line)
{
	size_t n = 0;
	for (const char ch : line)
		n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
	return n;
}

// The lines of the text, blanks trimmed at both ends, joined by one blank:
// a literal wrapped at a blank still matches, one whose blanks were padded
// does not.
std::string joined(const std::string &text)
{
	std::string s;
	std::istringstream lines(text);
	for (std::string line; std::getline(lines, line);) {
		const size_t begin = line.find_first_not_of(' ');
		if (begin == std::string::npos)
			continue;
		const size_t end = line.find_last_not_of(' ');
		if (!s.empty())
			s += ' ';
		s.append(line, begin, end + 1 - begin);
	}
	return s;
}

// Every run of white space made one blank, so that a literal wrapped at a
// blank still matches and one broken inside a word does not.
std::string squeeze(const std::string &text)
{
	std::string s;
	for (const char ch : text) {
		const bool blank = ch == ' ' || ch == '\n' || ch == '\t';
		if (!blank)
			s += ch;
		else if (!s.empty() && s.back() != ' ')
			s += ' ';
	}
	return s;
}

// What a shell command writes on stdout, and its status, within the
// harness's deadline.
std::string output_of(const std::string &command, int &status)
{
	harness::Result r = harness::run_shell(command);
	status = r.status;
	return std::move(r.out);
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

// Every program's page in each edition.
const std::vector<Page> kPages = [] {
	std::vector<Page> pages;
	for (const Language *language : {&kEnglish, &kLatin, &kCyrillic})
		for (const harness::Program *program : programs::all)
			pages.push_back({program, language});
	return pages;
}();

const std::map<std::string, const harness::Program *> kPrograms = [] {
	std::map<std::string, const harness::Program *> by_name;
	for (const harness::Program *program : programs::all)
		by_name.emplace(program->name, program);
	return by_name;
}();

// The words of a request line after its name: quoted or not.
std::vector<std::string> arguments(const std::string &line)
{
	std::vector<std::string> args;
	size_t at = line.find(' ');
	while (at != std::string::npos &&
	       (at = line.find_first_not_of(' ', at)) != std::string::npos) {
		const bool quoted = line[at] == '"';
		const size_t begin = at + (quoted ? 1 : 0);
		const size_t end = line.find(quoted ? '"' : ' ', begin);
		args.push_back(line.substr(begin, end == std::string::npos ? end : end - begin));
		at = end == std::string::npos ? end : end + 1;
	}
	return args;
}

// Everything the page sets in bold: the program's names, prompts, messages
// and what is typed, which a reader may copy and must find whole.
std::vector<std::string> literals(const std::string &page)
{
	std::vector<std::string> found;
	std::istringstream lines(page);
	for (std::string line; std::getline(lines, line);) {
		const std::vector<std::string> args = arguments(line);
		if ((line.rfind(".B ", 0) == 0 || line.rfind(".BR ", 0) == 0) && !args.empty())
			found.push_back(args[0]);
		if (line.rfind(".RB ", 0) == 0 && args.size() > 1)
			found.push_back(args[1]);
		for (size_t at = 0; (at = line.find("\\fB", at)) != std::string::npos;) {
			const size_t end = line.find("\\fP", at);
			found.push_back(line.substr(at + 3, end - at - 3));
			at = end;
		}
	}
	for (std::string &literal : found)
		literal = squeeze(unescape(literal));
	return found;
}

// One command of a page's examples: what it types, and what a terminal shows.
struct Example {
	std::string program;
	std::string input;
	std::string shown; // stdout, then stderr
};

// The transcripts in the .EX blocks. A command is "$ \fBPROGRAM\fP", after
// which each line in bold is what the person types, or
// "$ \fBecho WORDS | PROGRAM\fP"; a bare "$" is the shell's prompt after the
// last output. Any other command fails the test, so no example goes untried.
std::vector<Example> examples_of(const std::string &page)
{
	std::string blocks;
	std::istringstream lines(page);
	bool in = false;
	for (std::string line; std::getline(lines, line);) {
		if (line == ".EE")
			blocks += "$ \\fB\\fP\n"; // ends the block's last command
		in = (in || line == ".EX") && line != ".EE";
		if (in && line != ".EX")
			blocks += unescape(line) + "\n";
	}
	std::vector<Example> examples;
	const std::string start = "$ \\fB", stop = "\\fP\n";
	for (size_t at = blocks.find(start); at != std::string::npos;) {
		const size_t end = blocks.find(stop, at);
		const std::string command =
		    blocks.substr(at + start.size(), end - at - start.size());
		const size_t next = blocks.find(start, end);
		std::string region = blocks.substr(end + stop.size(), next - end - stop.size());
		at = next;
		if (command.empty())
			continue;
		if (region.size() >= 2 && region.compare(region.size() - 2, 2, "$\n") == 0)
			region.resize(region.size() - 2);
		Example e;
		const size_t bar = command.find(" | ");
		e.program = bar == std::string::npos ? command : command.substr(bar + 3);
		if (bar != std::string::npos) {
			EXPECT_EQ(command.rfind("echo ", 0), 0U)
			    << "an example not tried: " << command;
			e.input = command.substr(5, bar - 5) + "\n";
		}
		std::istringstream shown(region);
		for (std::string line; std::getline(shown, line);) {
			const bool typed = line.rfind("\\fB", 0) == 0 && line.size() >= 6 &&
			                   line.compare(line.size() - 3, 3, "\\fP") == 0;
			if (typed && bar == std::string::npos)
				e.input += line.substr(3, line.size() - 6) + "\n";
			else
				e.shown += line + (shown.eof() ? "" : "\n");
		}
		examples.push_back(e);
	}
	return examples;
}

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
	*os << page.program->name << " (" << page.language->name << ")";
}

// The page as man shows it on a terminal of width + 2 columns (man sets
// both lengths so), as plain text; "windows" as the Windows ZIP has it.
std::string rendered(const std::string &path, int width, bool windows)
{
	const std::string length = std::to_string(width) + "n";
	int status;
	const std::string said = output_of(
	    "preconv " + path + " | groff -man -Tutf8 -rLL=" + length + " -rLT=" + length +
	        (windows ? " -rwindows=1" : "") + " -P-cbou 2>/dev/null",
	    status);
	EXPECT_EQ(status, 0) << path;
	return said;
}

class ManualPage : public testing::TestWithParam<Page> {
protected:
	std::string path() const
	{
		return page_path(*GetParam().program, *GetParam().language);
	}
	std::string text() const
	{
		return text_of(path());
	}
};

// In UTF-8, and an English page also in ASCII, which is what man uses in
// the C locale: a letter without a glyph there would be lost.
TEST_P(ManualPage, RendersWithoutWarnings)
{
	std::vector<std::string> devices = {"utf8"};
	if (GetParam().language == &kEnglish)
		devices.push_back("ascii");
	for (const std::string &device : devices)
		for (const char *windows : {"", " -rwindows=1"}) {
			int status;
			const std::string said =
			    output_of("preconv " + path() + " | groff -man -T" + device + windows +
			                  " -ww -z 2>&1",
			              status);
			EXPECT_EQ(status, 0) << device << windows << ": " << said;
			EXPECT_EQ(said, "") << device << windows;
		}
}

// A hyphen that groff adds inside a message or a name is a byte the program
// never writes; groff has no Serbian patterns, so a Serbian page is not
// hyphenated at all. A blank that adjustment widens inside a message is
// one the program never writes either.
TEST_P(ManualPage, KeepsEveryLiteralWholeAtAnyWidth)
{
	for (const bool windows : {false, true}) {
		const std::vector<std::string> bold = literals(variant(text(), windows));
		ASSERT_FALSE(bold.empty());
		for (int width = 40; width <= 100; width++) {
			int status;
			const std::string rendered =
			    output_of("preconv " + path() + " | groff -man -Tutf8 -rLL=" +
			                  std::to_string(width) + "n" +
			                  (windows ? " -rwindows=1" : "") + " -P-cbou 2>/dev/null",
			              status);
			ASSERT_EQ(status, 0);
			const std::string flat = squeeze(rendered);
			const std::string lines = joined(rendered);
			for (const std::string &literal : bold) {
				EXPECT_NE(flat.find(literal), std::string::npos)
				    << "\"" << literal << "\" broken at " << width << " columns"
				    << (windows ? " (windows)" : "");
				EXPECT_TRUE(flat.find(literal) == std::string::npos ||
				            lines.find(literal) != std::string::npos)
				    << "\"" << literal << "\" spaced out at " << width << " columns"
				    << (windows ? " (windows)" : "");
			}
			// The hyphen that groff's UTF-8 output adds where it breaks a word.
			if (!GetParam().language->hyphenated) {
				EXPECT_EQ(rendered.find("\u2010"), std::string::npos)
				    << "hyphenated at " << width << " columns";
			}
		}
	}
}

// What the terminal shows at man's width, MANWIDTH=40 and wider: the header
// holds both titles and, where it fits between them with a blank on each
// side, the manual's name; the footer holds the source, the date and the
// title; and no line is wider than the terminal unless it is one word, which
// nothing could break.
TEST_P(ManualPage, KeepsItsHeaderAndLinesWithinTheTerminalAtAnyWidth)
{
	const std::string page = text();
	std::vector<std::string> th;
	std::string manual;
	std::istringstream source(page);
	for (std::string line; std::getline(source, line);) {
		if (line.rfind(".TH ", 0) == 0)
			th = arguments(line);
		if (line.rfind(".ds manual ", 0) == 0)
			manual = line.substr(11);
	}
	ASSERT_EQ(th.size(), 5U) << path();
	if (th[4] != "\\*[manual]")
		manual = th[4];
	ASSERT_NE(manual, "") << path();
	const std::string title = th[0] + "(" + th[1] + ")";
	// The text between the two fields at the ends of a line, blanks trimmed;
	// "?" if the line does not begin and end with them, blank between.
	const auto middle = [](const std::string &line, const std::string &left,
	                       const std::string &right) -> std::string {
		if (line.size() < left.size() + right.size() + 1 ||
		    line.rfind(left + " ", 0) != 0 ||
		    line.compare(line.size() - right.size() - 1, right.size() + 1, " " + right) !=
		        0)
			return "?";
		const std::string inner =
		    line.substr(left.size(), line.size() - left.size() - right.size());
		const size_t begin = inner.find_first_not_of(' ');
		return begin == std::string::npos
		           ? ""
		           : inner.substr(begin, inner.find_last_not_of(' ') + 1 - begin);
	};
	for (const bool windows : {false, true})
		for (int width = 38; width <= 100; width++) {
			const std::string shown = rendered(path(), width, windows);
			std::vector<std::string> lines;
			std::istringstream in(shown);
			for (std::string line; std::getline(in, line);)
				lines.push_back(line);
			ASSERT_GE(lines.size(), 2U);
			const std::string at = " at " + std::to_string(width) + " columns" +
			                       (windows ? " (windows)" : "") + ": ";
			const size_t fits = 2 * columns(title) + columns(manual) + 2;
			EXPECT_EQ(middle(lines.front(), title, title),
			          fits <= static_cast<size_t>(width) ? manual : "")
			    << "header" << at << lines.front();
			EXPECT_EQ(middle(lines.back(), th[3], title), th[2])
			    << "footer" << at << lines.back();
			for (const std::string &line : lines)
				EXPECT_TRUE(columns(line) <= static_cast<size_t>(width) + 2 ||
				            line.find(' ', line.find_first_not_of(' ')) ==
				                std::string::npos)
				    << "wider than the terminal" << at << line;
		}
}

// Where ASCII has no glyph for a letter (man in the C locale), the page
// shows it without its mark (".fchar \[u010D] c"), and č and ć both print
// as c. Each word that holds such a letter is followed by a parenthesis
// that names it, by code point or bytes, and no two words that differ in
// UTF-8 look the same in ASCII with the same name beside them.
// The pages that give a letter a plain ASCII stand-in, which man shows in
// the C locale.
class MarkedLetters : public ManualPage {};

std::vector<Page> pages_with_stand_ins()
{
	std::vector<Page> found;
	for (const Page &page : kPages)
		if (text_of(page_path(*page.program, *page.language)).find(".fchar \\[u") !=
		    std::string::npos)
			found.push_back(page);
	return found;
}

TEST_P(MarkedLetters, StayToldApartInAscii)
{
	std::map<std::string, std::string> plain; // a letter in UTF-8, and in ASCII
	std::istringstream source(text());
	for (std::string line; std::getline(source, line);) {
		const size_t at = line.find(".fchar \\[u");
		if (at == std::string::npos)
			continue;
		const unsigned long code = std::stoul(line.substr(at + 10, 4), nullptr, 16);
		std::string letter;
		if (code >= 0x80 && code < 0x800) {
			letter += static_cast<char>(0xC0 | (code >> 6));
			letter += static_cast<char>(0x80 | (code & 0x3F));
		}
		if (!letter.empty())
			plain[letter] = line.substr(line.find("] ", at) + 2);
	}
	ASSERT_FALSE(plain.empty()) << "no stand-in of a two-byte letter";
	// Words that groff hyphenated at a line's end, joined again.
	std::string shown = rendered(path(), 78, false);
	for (size_t at; (at = shown.find("\u2010\n")) != std::string::npos;)
		shown.erase(at, shown.find_first_not_of(' ', at + 4) - at);
	std::vector<std::string> words;
	std::istringstream in(squeeze(shown));
	for (std::string word; in >> word;)
		words.push_back(word);
	std::map<std::string, std::set<std::string>> looks; // ASCII and name: UTF-8
	for (size_t i = 0; i < words.size(); i++) {
		std::string word = words[i], ascii = word;
		bool marked = false;
		for (const auto &[letter, fallback] : plain)
			for (size_t at; (at = ascii.find(letter)) != std::string::npos;
			     marked = true)
				ascii.replace(at, letter.size(), fallback);
		if (!marked)
			continue;
		std::string name;
		for (size_t j = i + 1; j < words.size() && (j == i + 1 ? words[j][0] == '(' : true);
		     j++) {
			if (!name.empty())
				name += ' ';
			name += words[j];
			if (words[j].find_first_of("),") != std::string::npos)
				break;
		}
		EXPECT_NE(name, "") << word << " is not named: in ASCII it reads " << ascii;
		if (name.empty())
			continue;
		name = name.substr(1, name.find_first_of("),") - 1);
		looks[ascii + " (" + name + ")"].insert(word);
	}
	ASSERT_FALSE(looks.empty()) << path();
	for (const auto &[ascii, words_in_utf8] : looks)
		EXPECT_EQ(words_in_utf8.size(), 1U)
		    << "in ASCII, " << ascii << " is more than one word";
}

// Each transcript, fed to its program, comes back byte for byte.
TEST_P(ManualPage, ExamplesAreWhatTheProgramWrites)
{
	const std::vector<Example> examples = examples_of(variant(text(), false));
	ASSERT_FALSE(examples.empty()) << path();
	for (const Example &e : examples) {
		const auto program = kPrograms.find(e.program);
		ASSERT_NE(program, kPrograms.end()) << "an example not tried: " << e.program;
		const harness::Result r = harness::run(*program->second, e.input);
		EXPECT_EQ(harness::escape(r.out + r.err),
		          harness::escape(harness::written(*program->second, e.shown)))
		    << "input \"" << harness::escape(e.input) << "\"";
	}
}

// One command of the Windows text's examples, one to an .EX block: cmd's
// prompt "C:\>" and in bold the program, after which each line in bold is
// what the person types, or "echo WORDS| PROGRAM.exe"; then each line that
// the window shows after it, and whether it was typed.
struct CmdExample {
	std::string command;
	std::vector<std::pair<std::string, bool>> lines;
};

std::vector<CmdExample> cmd_examples_of(const std::string &examples)
{
	std::vector<CmdExample> found;
	const std::string prompt = "C:\\>\\fB", bold = "\\fB", roman = "\\fP";
	std::istringstream lines(examples);
	bool in = false;
	for (std::string line; std::getline(lines, line);) {
		if (line == ".EX" || line == ".EE") {
			in = line == ".EX";
			if (in)
				found.emplace_back();
			continue;
		}
		if (!in)
			continue;
		line = unescape(line);
		const bool typed = line.starts_with(bold) && line.ends_with(roman) &&
		                   line.size() >= bold.size() + roman.size();
		const std::string plain =
		    typed ? line.substr(bold.size(), line.size() - bold.size() - roman.size())
		          : line;
		if (found.back().command.empty()) {
			EXPECT_TRUE(line.starts_with(prompt) && line.ends_with(roman))
			    << "an example that does not start at cmd's prompt: " << line;
			found.back().command =
			    line.substr(prompt.size(), line.find(roman) - prompt.size());
		} else {
			found.back().lines.emplace_back(plain, typed);
		}
	}
	return found;
}

// The text's lines, each ended by the newline it stands for, without the
// last one's: whether the result ends its line, the page does not show.
std::string lines_of(const std::vector<std::pair<std::string, bool>> &lines,
                     const std::string &newline)
{
	std::string text;
	for (const auto &[line, typed] : lines) {
		if (!text.empty())
			text += newline;
		text += line;
	}
	return text;
}

std::string without_last_newline(std::string text, const std::string &newline)
{
	if (text.ends_with(newline))
		text.resize(text.size() - newline.size());
	return text;
}

// Each example of the Windows text is what cmd's window shows: one typed
// at the console, run by cmd /c on wine's console, as its screen; one piped,
// run under wine's cmd at the code page that the text names, where cmd's
// echo hands the program the letters in that code page's bytes, and what
// the program writes there, read in that code page. Wine's console draws
// the bytes of a program's output in a code page of its own, not the
// console's: the bytes are what a Windows console draws.
class WindowsPage : public ManualPage {};

TEST_P(WindowsPage, ExamplesAreWhatCmdShows)
{
	const Page &page = GetParam();
	const std::string examples = section(variant(text(), true), page.language->examples);
	const std::string code_page = std::to_string(page.language->code_page);
	EXPECT_NE(examples.find(" " + code_page + ","), std::string::npos)
	    << "the examples do not name their code page, " << code_page;
	const std::vector<CmdExample> found = cmd_examples_of(examples);
	ASSERT_FALSE(found.empty()) << path();
	for (const CmdExample &e : found) {
		const size_t bar = e.command.find("| ");
		const std::string exe =
		    bar == std::string::npos ? e.command : e.command.substr(bar + 2);
		ASSERT_TRUE(exe.ends_with(".exe")) << "an example not tried: " << e.command;
		const auto program = kPrograms.find(exe.substr(0, exe.size() - 4));
		ASSERT_NE(program, kPrograms.end()) << "an example not tried: " << e.command;
		if (bar == std::string::npos) {
			// What appears before each typed line, and then the last lines.
			std::vector<harness::Turn> turns(1);
			for (const auto &[line, typed] : e.lines) {
				if (typed)
					turns.back().type = line + "\n";
				else
					turns.back().expect += line + "\n";
				if (typed)
					turns.emplace_back();
			}
			turns.back().expect = without_last_newline(turns.back().expect, "\n");
			const auto t =
			    harness::converse(*program->second, harness::Via::terminal, turns);
			EXPECT_FALSE(t.timed_out) << e.command;
			EXPECT_EQ(harness::escape(without_last_newline(t.out, "\r\n")),
			          harness::escape(lines_of(e.lines, "\r\n")))
			    << e.command;
			continue;
		}
		ASSERT_TRUE(e.command.starts_with("echo "))
		    << "an example not tried: " << e.command;
		const harness::TempFile out;
		const auto t = harness::cmd_shows(
		    "chcp " + code_page + ">nul& " + e.command.substr(0, bar + 2) +
		    program->second->path + " >" + out.path + " 2>&1");
		EXPECT_FALSE(t.timed_out) << e.command;
		EXPECT_EQ(t.out, "") << e.command;
		int status;
		std::string shown =
		    output_of("iconv -f CP" + code_page + " -t UTF-8 " + out.path, status);
		EXPECT_EQ(status, 0);
		for (size_t at; (at = shown.find("\r\n")) != std::string::npos;)
			shown.erase(at, 1);
		EXPECT_EQ(harness::escape(without_last_newline(shown, "\n")),
		          harness::escape(lines_of(e.lines, "\n")))
		    << e.command << " at code page " << code_page;
	}
}

// What cmd shows needs the Windows programs, in a Windows build alone.
const std::vector<Page> kWindowsPages = harness::is_windows() ? kPages : std::vector<Page>();

// Only the Windows text tells what only Windows does: the note that the
// program writes after a double-click, and the wait; Ctrl+Z then Enter to
// end typed input; and, for further reading, the other programs' texts in
// its language and the ZIP's README.txt, where the Linux page names the
// other manual pages.
TEST_P(ManualPage, OnlyTheWindowsTextTellsOfTheWindowsConsole)
{
	const Page &page = GetParam();
	for (const bool windows : {false, true}) {
		const std::string told_all = squeeze(unescape(variant(text(), windows)));
		const std::string see_also =
		    squeeze(unescape(section(variant(text(), windows), page.language->see_also)));
		ASSERT_NE(see_also, "") << path();
		for (const char *told : {"Pritisnite Enter za kraj", "Ctrl+Z"})
			EXPECT_EQ(told_all.find(told) != std::string::npos, windows)
			    << told << (windows ? " (windows)" : "");
		for (const auto &[other, program_path] : kPrograms) {
			if (other == page.program->name)
				continue;
			const std::string named =
			    windows ? other + page.language->text_suffix : other + " (1)";
			EXPECT_NE(see_also.find(named), std::string::npos) << see_also;
		}
		EXPECT_EQ(see_also.find("README.txt") != std::string::npos, windows) << see_also;
		EXPECT_EQ(see_also.find("(1)") != std::string::npos, !windows) << see_also;
	}
}

TEST_P(ManualPage, StatesTheLimitsItsProgramEnforces)
{
	const Page &page = GetParam();
	const std::string limits = unescape(section(text(), page.language->limits));
	ASSERT_NE(limits, "") << path();
	if (page.program->name == "digitmax") {
		const long long low = -stated(limits, std::string(page.language->from) + "-");
		const long long high = stated(limits, std::to_string(low) + page.language->to);
		ASSERT_LT(low, 0);
		ASSERT_GT(high, 0);
		EXPECT_EQ(harness::run(*page.program, std::to_string(low) + "\n").status, 0);
		EXPECT_EQ(harness::run(*page.program, std::to_string(high) + "\n").status, 0);
		EXPECT_EQ(harness::run(*page.program, std::to_string(low - 1) + "\n").status, 1);
		EXPECT_EQ(harness::run(*page.program, std::to_string(high + 1) + "\n").status, 1);
		return;
	}
	const long long n = stated(limits, page.language->at_most);
	ASSERT_GT(n, 0);
	EXPECT_NE(limits.find(page.language->at_most + std::to_string(n) + page.language->bytes),
	          std::string::npos)
	    << "the limit is not stated in bytes";
	const std::string longest(static_cast<size_t>(n), 'a');
	// chargroup reads two strings, and each must hold the limit.
	const bool two = page.program->name == "chargroup";
	const auto typed = [two](const std::string &s, const std::string &t) {
		return two ? s + " " + t + "\n" : s + "\n";
	};
	EXPECT_EQ(harness::run(*page.program, typed(longest, longest)).status, 0);
	EXPECT_EQ(harness::run(*page.program, typed(longest + "a", "b")).status, 1);
	if (two) {
		EXPECT_EQ(harness::run(*page.program, typed("b", longest + "a")).status, 1);
	}
}

TEST_P(ManualPage, ListsExactlyTheMessagesItsProgramWrites)
{
	const Page &page = GetParam();
	std::set<std::string> listed;
	std::istringstream lines(section(text(), page.language->diagnostics));
	for (std::string line; std::getline(lines, line);)
		if (line.rfind(".B \"", 0) == 0 && line.size() > 5)
			listed.insert(harness::written(
			    *page.program, unescape(line.substr(4, line.size() - 5)) + "\n"));

	std::set<std::string> written;
	std::vector<harness::Result> runs;
	for (const std::string &in : faults_of(page.program->name))
		runs.push_back(harness::run(*page.program, in));
	runs.push_back(harness::run(*page.program, "", {.stdin_path = "/"}));
	runs.push_back(harness::run(*page.program, "", {.stdout_path = "/dev/full"}));
	for (const harness::Result &r : runs) {
		EXPECT_EQ(r.status, 1) << r.err;
		written.insert(r.err);
	}
	EXPECT_EQ(listed, written) << path();
}

// What the page says of a pipe whose reader has gone is what a run shows:
// the reader ("true") has exited long before the input comes, so the
// program's prompt or its result meets a closed pipe. On Linux the signal
// ends the program, unless the shell that starts it ignores the signal; the
// Windows programs, run here under wine, fail as on any other write.
TEST_P(ManualPage, SaysWhatAPipeWithoutAReaderDoes)
{
	const Page &page = GetParam();
	const bool windows = harness::is_windows();
	// Wine and Node ignore SIGPIPE: the write fails and the program says so,
	// as after the trap. QEMU passes the signal on to the program it runs.
	const bool sigpipe_ends_it = !windows && !harness::is_web();
	const std::string message = page.program->name + ": greska pri pisanju izlaza";
	const std::string said =
	    squeeze(unescape(section(variant(text(), windows), page.language->exit_status)));
	EXPECT_NE(said.find(message), std::string::npos) << said;
	EXPECT_EQ(said.find("141") != std::string::npos, !windows) << said;
	EXPECT_EQ(said.find("SIGPIPE") != std::string::npos, !windows) << said;

	// The program's status, then what it wrote on stderr.
	const std::string typed = page.program->name == "chargroup" ? "abc b" : "352";
	const auto run = [&](const std::string &shell) {
		const harness::Result r = harness::run_shell(
		    "exec 3>&1; " + shell + "(sleep 1; echo " + typed + ") 2>/dev/null | { " +
		    harness::command_line(*page.program) + " 2>&3; echo $? >&3; } | true");
		EXPECT_EQ(r.status, 0);
		return r.out;
	};
	const std::string written = harness::written(*page.program, message + "\n");
	if (sigpipe_ends_it)
		EXPECT_EQ(run(""), "141\n");
	else
		EXPECT_EQ(harness::escape(run("")), harness::escape(written + "1\n"));
	EXPECT_EQ(harness::escape(run("trap '' PIPE; ")), harness::escape(written + "1\n"));
}

std::string page_name(const Page &page)
{
	return page.program->name + "_" + page.language->name;
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualPage, harness::rows(kPages, page_name),
                         harness::RowName(page_name));
INSTANTIATE_TEST_SUITE_P(Pages, WindowsPage, harness::rows(kWindowsPages, page_name),
                         harness::RowName(page_name));
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WindowsPage);
INSTANTIATE_TEST_SUITE_P(Pages, MarkedLetters, harness::rows(pages_with_stand_ins(), page_name),
                         harness::RowName(page_name));

} // namespace
