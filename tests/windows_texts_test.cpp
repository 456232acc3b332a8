// README.txt's lines for a file given in cmd, typed as it shows them in the
// programs' folder, under wine's cmd: > takes the prompt with the result,
// 2> the message alone, and a file saved as UTF-16 is read as its bytes.
#include "harness.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

// What Notepad saves as UTF-16: its BOM, FF FE, then each UTF-16 unit with
// its low byte first.
std::string utf16(std::u16string_view text)
{
	std::string s = "\xff\xfe";
	for (const char16_t unit : text) {
		s += static_cast<char>(unit & 0xff);
		s += static_cast<char>(unit >> 8);
	}
	return s;
}

struct Given {
	const char *name;
	const char *program; // copied into the folder as the .exe that the line names
	std::string file;    // ulaz.txt
	const char *line;    // typed at cmd's prompt in that folder
	std::string out;     // izlaz.txt, as the program writes it elsewhere
	std::string err;     // greske.txt
	int status;
};

// README.txt shows the UTF-16 line without the redirections; they keep
// what it writes for the test to read.
const Given kGiven[] = {
    {"prompt_and_result_go_to_izlaz", DIGITMAX, "352\r\n",
     "digitmax.exe < ulaz.txt > izlaz.txt 2> greske.txt",
     "Unesite prirodan trocifren broj M\n2 5 3\n532", "", 0},
    {"prompt_goes_to_izlaz_and_the_message_to_greske", DIGITMAX, "abc\r\n",
     "digitmax.exe < ulaz.txt > izlaz.txt 2> greske.txt", "Unesite prirodan trocifren broj M\n",
     "digitmax: M nije ceo broj\n", 1},
    // č is 0D 01 in UTF-16, and 0D, a carriage return, ends the string.
    {"utf16_c_caron_leaves_only_its_bom", BALANCEPT, utf16(u"\u010d1a1\u010d\r\n"),
     "balancept.exe < ulaz.txt > izlaz.txt 2> greske.txt",
     "Unesite string S\nString nije balansiran\n", "", 0},
};

void PrintTo(const Given &row, std::ostream *os)
{
	*os << row.name;
}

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
	const fs::path program = row.program;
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

INSTANTIATE_TEST_SUITE_P(Cmd, Readme, testing::ValuesIn(kGiven), harness::RowName());

} // namespace
