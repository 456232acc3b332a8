#include "via.hpp"

namespace harness {

const char *name(Via via)
{
	static const char *const names[] = {"pipe", "file", "terminal", "console"};
	return names[static_cast<int>(via)];
}

void PrintTo(Via via, std::ostream *os)
{
	*os << name(via);
}

bool on_terminal(Via via)
{
	return via == Via::terminal || via == Via::console;
}

} // namespace harness
