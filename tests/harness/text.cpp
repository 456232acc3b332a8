#include "text.hpp"

#include "screen.hpp"

#include <cstdlib>
#include <iostream>
#include <set>
#include <string>

namespace harness {

namespace {

// What wine's console echoes of a turn's typing: the first line, which the
// program reads; a line typed ahead waits unseen in the console's buffer.
std::string echoed(std::string_view typed)
{
	std::string s;
	for (const char ch : typed.substr(0, typed.find('\n') + 1))
		s += ch == '\n' ? "\r\n" : std::string(1, ch);
	return s;
}

} // namespace

std::string escape(std::string_view bytes)
{
	static const char hex[] = "0123456789abcdef";
	std::string s;
	for (const char ch : bytes) {
		const auto b = static_cast<unsigned char>(ch);
		switch (b) {
		case '\n':
			s += "\\n";
			break;
		case '\r':
			s += "\\r";
			break;
		case '\t':
			s += "\\t";
			break;
		case '\\':
			s += "\\\\";
			break;
		case '"':
			s += "\\\"";
			break;
		default:
			if (b >= 0x20 && b < 0x7f) {
				s += ch;
			} else {
				s += "\\x";
				s += hex[b >> 4];
				s += hex[b & 15];
			}
		}
	}
	return s;
}

void PrintTo(const Case &c, std::ostream *os)
{
	*os << c.name << ": in \"" << escape(c.in) << "\", out \"" << escape(c.out) << "\", err \""
	    << escape(c.err) << "\", status " << c.status;
}

void check_row_name(std::set<std::string> &names, const std::string &name)
{
	if (!names.insert(name).second) {
		for (std::ostream *os : {&std::cout, &std::cerr})
			*os << "a table names two rows " << name << std::endl;
		std::abort();
	}
}

std::string written(const Program &program, std::string_view text)
{
	return shown(program, Via::pipe, text);
}

std::string_view read_by(const Program &program, std::string_view input)
{
	return program.windows ? input.substr(0, input.find('\x1a')) : input;
}

std::string shown(const Program &program, Via via, std::string_view text)
{
	std::string s;
	for (const char ch : text) {
		// Text mode, or what a terminal's default output processing
		// (ONLCR) makes of a newline.
		if (ch == '\n' && (on_terminal(via) || program.windows))
			s += '\r';
		s += ch;
	}
	return s;
}

bool drawn(const Program &program, Via via)
{
	return program.windows && on_terminal(via);
}

std::string conversation_shown(const Program &program, Via via, const std::vector<Turn> &turns)
{
	std::string text;
	for (const Turn &turn : turns) {
		text += shown(program, via, turn.expect);
		if (drawn(program, via))
			text += echoed(turn.type);
	}
	return drawn(program, via) ? laid_out(text) : text;
}

} // namespace harness
