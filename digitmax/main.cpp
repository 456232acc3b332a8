// digitmax: print the digits of a three-digit number from the units up, then
// the largest number that those digits form.
#include <cstdio>
#include <cstring>
#if defined(_WIN32)
#include <cstdlib>
#include <windows.h>
#endif

namespace {

// One line in one write, stderr being unbuffered.
bool fail(const char *msg)
{
	char line[80] = "digitmax: ";

	std::strcat(line, msg);
	std::strcat(line, "\n");
	std::fputs(line, stderr);
	return false;
}

bool prompt(const char *text)
{
	if (std::puts(text) == EOF || std::fflush(stdout) == EOF)
		return fail("greska pri pisanju izlaza");
	return true;
}

// One byte of stdin. With one thread, a lock for every byte buys nothing:
// the unlocked read where the C library has one, plain getc elsewhere.
int next_byte()
{
#if defined(_WIN32)
	return _getc_nolock(stdin);
#elif defined(__unix__) || defined(__APPLE__)
	return getc_unlocked(stdin);
#else
	return std::getc(stdin);
#endif
}

// Alone on its console, as after a double-click, the window closes with the
// program: so it asks for Enter there and waits. With a pipe, a file, a shell
// or no console, nobody would answer, and it does not wait.
#if defined(_WIN32)
bool is_console(DWORD stream)
{
	DWORD mode;
	return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

void hold_console()
{
	DWORD pid;
	DWORD n;
	char line[64];
	const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
	const DWORD access = GENERIC_READ | GENERIC_WRITE;
	CONSOLE_SCREEN_BUFFER_INFO screen;

	if (GetConsoleProcessList(&pid, 1) != 1 || !is_console(STD_INPUT_HANDLE) ||
	    !is_console(STD_OUTPUT_HANDLE))
		return;
	HANDLE out = CreateFileA("CONOUT$", access, share, nullptr, OPEN_EXISTING, 0, nullptr);
	HANDLE in = CreateFileA("CONIN$", access, share, nullptr, OPEN_EXISTING, 0, nullptr);
	// An Enter typed ahead, or within half a second of the note (a key held or
	// pressed twice), came before anyone read the result: it does not count.
	FlushConsoleInputBuffer(in);
	const ULONGLONG asked = GetTickCount64();
	if (GetConsoleScreenBufferInfo(out, &screen) && screen.dwCursorPosition.X != 0)
		WriteConsoleA(out, "\r\n", 2, &n, nullptr);
	WriteConsoleA(out, "Pritisnite Enter za kraj\r\n", 26, &n, nullptr);
	while (ReadConsoleA(in, line, sizeof line, &n, nullptr) && n > 0 &&
	       (line[n - 1] != '\n' || GetTickCount64() - asked < 500))
		;
}

// Registered before main runs, so that every way out of main passes here.
[[maybe_unused]] const int held = std::atexit(hold_console);
#endif

// The C locale's white space, which "%d" skips: six bytes, tested here
// rather than by a call of isspace for every byte.
bool is_space(int c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(int c)
{
	return c >= '0' && c <= '9';
}

// Reads an integer as "%d" does (white space, an optional sign, digits up to
// the first non-digit), but rejects a value outside int's range at the first
// digit that leaves it, so no number is too long to refuse and none overflows.
bool read_number(int *M)
{
	int c;

	while ((c = next_byte()) != EOF && is_space(c))
		;
	const bool sign = c == '+' || c == '-';
	const bool negative = c == '-';
	if (sign)
		c = next_byte();
	if (!is_digit(c)) {
		if (std::ferror(stdin))
			return fail("greska pri citanju ulaza");
		if (c == EOF && !sign)
			return fail("broj M nije unet: ulaz je zavrsen");
		return fail("M nije ceo broj");
	}
	// The magnitude of INT_MIN is one more than INT_MAX.
	const long long limit = negative ? 2147483648LL : 2147483647LL;
	// Leading zeros add nothing; a loop of their own keeps a long run cheap.
	while (c == '0')
		c = next_byte();
	long long v = 0;
	for (; is_digit(c); c = next_byte()) {
		v = v * 10 + (c - '0');
		if (v > limit)
			return fail("M je van opsega od -2147483648 do 2147483647");
	}
	if (std::ferror(stdin))
		return fail("greska pri citanju ulaza");
	*M = static_cast<int>(negative ? -v : v);
	return true;
}

} // namespace

int main()
{
	int M = 0;
	// A terminal hands over a typed line in one read of at most 4096 bytes: a
	// buffer that size takes it whole and leaves none of it to the shell.
	// Static: stdio uses both buffers until exit, and its own are on the heap.
	static char in[4096];
	static char out[BUFSIZ];
	std::setvbuf(stdin, in, _IOFBF, sizeof in);
	std::setvbuf(stdout, out, _IOFBF, sizeof out);

	if (!prompt("Unesite prirodan trocifren broj M") || !read_number(&M))
		return 1;
	// Truncating division: for a number of four or more digits c3 is all
	// that stands above the tens, and it is sorted like a digit.
	int c1 = M % 10;
	M = M / 10;
	int c2 = M % 10;
	int c3 = M / 10;
	std::printf("%d %d %d\n", c1, c2, c3);

	int pom;
	if (c2 > c1) {
		pom = c1;
		c1 = c2;
		c2 = pom;
	}
	if (c3 > c1) {
		pom = c1;
		c1 = c3;
		c3 = pom;
	}
	if (c3 > c2) {
		pom = c2;
		c2 = c3;
		c3 = pom;
	}
	// Wider than int: near the top of the range B does not fit in 32 bits.
	const long long B = c1 * 100LL + c2 * 10LL + c3;
	std::printf("%lld", B);
	if (std::fflush(stdout) == EOF || std::ferror(stdout)) {
		fail("greska pri pisanju izlaza");
		return 1;
	}
	return 0;
}
