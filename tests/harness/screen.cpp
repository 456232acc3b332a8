#include "screen.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace harness {

namespace {

// The rows that `drawn` leaves, as screen() says. A terminal writes the last
// column and waits: the next character starts a row, a CR or newline does
// not. A Windows console goes to the next row at once (eager), so that a
// line of exactly 80 characters and a newline leave a blank row between.
std::string render(std::string_view drawn, bool eager)
{
	constexpr size_t kColumns = 80;
	std::vector<std::string> rows(1);
	size_t row = 0;
	size_t col = 0;
	bool wrap = false; // the last column is written: the next character starts a row
	const auto down = [&] {
		if (++row == rows.size())
			rows.emplace_back();
	};
	const auto put = [&](char ch) {
		if (wrap) {
			down();
			col = 0;
			wrap = false;
		}
		if (rows[row].size() <= col)
			rows[row].resize(col + 1, ' ');
		rows[row][col] = ch;
		if (col + 1 < kColumns) {
			col++;
		} else if (eager) {
			down();
			col = 0;
		} else {
			wrap = true;
		}
	};
	for (size_t i = 0; i < drawn.size(); i++) {
		const char ch = drawn[i];
		const std::string_view rest = drawn.substr(i);
		if (rest.starts_with("\x1b[")) {
			const size_t end = rest.find_first_not_of("0123456789;?", 2);
			if (end == std::string_view::npos)
				break; // the rest of it is still to come
			const std::string_view params = rest.substr(2, end - 2);
			const size_t n =
			    params.empty() ? 1
			                   : std::strtoul(std::string(params).c_str(), nullptr, 10);
			const char op = rest[end];
			if (op == 'K' && params.empty()) { // erase to the end of the row
				if (rows[row].size() > col)
					rows[row].resize(col);
			} else if (op == 'C') { // cursor forward
				col = std::min(col + n, kColumns - 1);
				wrap = false;
			} else if ((op == 'h' || op == 'l') && params == "?25") {
				// The cursor shown or hidden: nothing on the screen.
			} else {
				for (const char c : rest.substr(0, end + 1))
					put(c);
			}
			i += end;
		} else if (rest.starts_with("\x1b]")) {
			// The window's title, up to BEL.
			const size_t end = rest.find('\a');
			if (end == std::string_view::npos)
				break;
			i += end;
		} else if (ch == '\r') {
			col = 0;
			wrap = false;
		} else if (ch == '\n') {
			down();
			wrap = false;
		} else {
			put(ch);
		}
	}
	std::string text;
	for (size_t r = 0; r <= row; r++) {
		if (r > 0)
			text += "\r\n";
		text += rows[r].substr(0, rows[r].find_last_not_of(' ') + 1);
	}
	return text;
}

} // namespace

std::string screen(std::string_view drawn)
{
	return render(drawn, false);
}

std::string laid_out(std::string_view text)
{
	return render(text, true);
}

} // namespace harness
