// What a Windows program does as Windows programs do: its input ends at a
// Ctrl-Z byte, and a line typed at the console, which ends in CR LF, reads as
// any other line. The tables run the rest.
#include "harness.hpp"

#include <gtest/gtest.h>

using harness::Case;

namespace {

struct Row {
	const char *program;
	Case c;
};

class Windows : public testing::TestWithParam<Row> {};

TEST_P(Windows, ReadsAsWindowsDoes)
{
	ASSERT_TRUE(harness::is_windows(GetParam().program));
	harness::expect_case(GetParam().program, GetParam().c);
}

const Row kRows[] = {
    {CHARGROUP,
     {"chargroup_ctrl_z_ends_input_before_t", "ab \x1a b\n", "Unesite string s\nUnesite string t\n",
      "chargroup: string t nije unet: ulaz je zavrsen\n", 1}},
    {CHARGROUP,
     {"chargroup_ctrl_z_ends_a_token",
      "ab\x1a"
      "cd b\n",
      "Unesite string s\nUnesite string t\n", "chargroup: string t nije unet: ulaz je zavrsen\n",
      1}},
    {BALANCEPT,
     {"balancept_ctrl_z_alone_is_no_string",
      "\x1a"
      "a1b1a\n",
      "Unesite string S\n", "balancept: string nije unet: ulaz je zavrsen\n", 1}},
    {DIGITMAX,
     {"digitmax_ctrl_z_ends_the_number",
      "35\x1a"
      "2\n",
      "Unesite prirodan trocifren broj M\n5 3 0\n530"}},
    {CHARGROUP,
     {"chargroup_console_lines", "abcabc\r\nb\r\n", "Unesite string s\nUnesite string t\nbbacac"}},
    {BALANCEPT,
     {"balancept_console_line", "a1b1a\r\n", "Unesite string S\nPozicija balansa je: 2\n"}},
    {DIGITMAX,
     {"digitmax_console_line", "352\r\n", "Unesite prirodan trocifren broj M\n2 5 3\n532"}},
};

void PrintTo(const Row &row, std::ostream *os)
{
	harness::PrintTo(row.c, os);
}

INSTANTIATE_TEST_SUITE_P(Console, Windows, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row> &row) { return row.param.c.name; });

} // namespace
