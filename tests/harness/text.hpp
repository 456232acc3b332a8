// The rules that say what bytes a program's text becomes: as it writes
// them, as a terminal or wine's console shows them, and as a failing test
// prints them; and the rows of the tables that hold them.
#pragma once

#include "program.hpp"
#include "via.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <concepts>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

// One row of a table: what goes in and exactly what must come out.
struct Case {
	const char *name; // says what the row guards against
	std::string in;
	std::string out;
	std::string err = {};
	int status = 0;
};

// A failing row prints as its name and its escaped bytes.
void PrintTo(const Case &c, std::ostream *os);

// A row with a name. Said with a standard concept, not a requires clause,
// which clang-format 14 and 19 lay out apart.
template <typename Row>
concept Named = std::convertible_to<decltype(Row::name), std::string_view>;

// Any other row of a table prints as its name: a test's own file takes it
// with `using harness::PrintTo;`, where googletest looks for its rows'.
template <Named Row>
void PrintTo(const Row &row, std::ostream *os)
{
	*os << row.name;
}

// C-style escapes for every byte that is not printable ASCII.
std::string escape(std::string_view bytes);

// A row's own name.
struct ByName {
	template <typename Row>
	std::string operator()(const Row &row) const
	{
		return row.name;
	}
};

// Ends the test program, naming name on stdout too, which is all that test
// discovery shows, if a table names two rows so.
void check_row_name(std::set<std::string> &names, const std::string &name);

// The rows of table, each named by naming (the row's `name` unless given)
// once: else the test program ends naming the row, before any test runs.
template <typename Table, typename Naming = ByName>
auto rows(const Table &table, Naming naming = {})
{
	std::set<std::string> names;
	for (const auto &row : table)
		check_row_name(names, naming(row));
	return testing::ValuesIn(std::begin(table), std::end(table));
}

// Names each test of a table after its row, by naming (the row's `name`
// unless given), as rows() checks them.
template <typename Naming = ByName>
class RowName {
public:
	explicit RowName(Naming naming = {}) : naming_(naming)
	{
	}
	template <typename Row>
	std::string operator()(const testing::TestParamInfo<Row> &row) const
	{
		return naming_(row.param);
	}

private:
	Naming naming_;
};

// The rules below take the program, resolved, since the harness's own
// helpers, native on every build, run beside the programs under test.

// text as program writes it.
std::string written(const Program &program, std::string_view text);

// What program reads of input.
std::string_view read_by(const Program &program, std::string_view input);

// text, written by program, as it appears on via: a terminal shows a newline
// as \r\n.
std::string shown(const Program &program, Via via, std::string_view text);

// Whether what program writes on via is drawn by wine's console: a Windows
// program on a terminal. What it shows is then its screen, as screen() reads
// it, and the Enter key's CR is what ends a typed line.
bool drawn(const Program &program, Via via);

// One turn: wait until the program has written `expect` (counted from the
// last turn), then `pause` more, then type `type`.
struct Turn {
	std::string expect;
	std::string type;
	std::chrono::milliseconds pause{0};
};

// A whole conversation as it appears on via. Wine's console echoes what is
// typed as the program reads it, here the first line of each turn's typing;
// what it shows is its screen, as screen() reads it.
std::string conversation_shown(const Program &program, Via via, const std::vector<Turn> &turns);

} // namespace harness
