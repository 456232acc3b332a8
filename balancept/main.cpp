// balancept: print the first inner position of a string whose two sides hold
// equally many letters and equally many digits, or say that there is none.
#include <cstdio>
#include <cstring>
#if defined(_WIN32)
#include <cstdlib>
#include <windows.h>
#endif

namespace {

// Room for a string of 29 characters and its NUL.
constexpr int kSize = 30;

// One line in one write, stderr being unbuffered.
bool fail(const char *msg)
{
	char line[80] = "balancept: ";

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

// The C locale's white space, which "%s" skips: six bytes, tested here
// rather than by a call of isspace for every byte.
bool is_space(int c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads one token as "%s" does, but stops at the first character that does
// not fit, so an overlong token is rejected after kSize bytes whatever its
// length. A NUL would hide the rest of the token from strlen.
bool read_token(char *buf)
{
	int c;
	int n = 0;

	while ((c = next_byte()) != EOF && is_space(c))
		;
	for (; c != EOF && !is_space(c); c = next_byte()) {
		if (n == kSize - 1)
			return fail("string je duzi od 29 znakova");
		if (c == '\0')
			return fail("string sadrzi NUL bajt");
		buf[n++] = static_cast<char>(c);
	}
	if (std::ferror(stdin))
		return fail("greska pri citanju ulaza");
	if (n == 0)
		return fail("string nije unet: ulaz je zavrsen");
	buf[n] = '\0';
	return true;
}

// By byte value: no locale, and bytes above 127 are neither.
bool is_letter(char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

int tackaBalansa(const char *s)
{
	const int N = static_cast<int>(std::strlen(s));

	// The ends are never candidates: each side must be able to hold something.
	for (int i = 1; i < N - 1; i++) {
		int brs1 = 0;
		int brc1 = 0;
		int brs2 = 0;
		int brc2 = 0;
		// The character at i is the pivot and counts on neither side.
		for (int j = 0; j < i; j++) {
			brs1 += is_letter(s[j]);
			brc1 += is_digit(s[j]);
		}
		for (int j = i + 1; j < N; j++) {
			brs2 += is_letter(s[j]);
			brc2 += is_digit(s[j]);
		}
		// Two sides with nothing countable are not a balance.
		if (brs1 == brs2 && brc1 == brc2 && brs1 + brc1 != 0)
			return i;
	}
	return -1;
}

} // namespace

int main()
{
	char s[kSize];
	// A terminal hands over a typed line in one read of at most 4096 bytes: a
	// buffer that size takes it whole and leaves none of it to the shell.
	// Static: stdio uses both buffers until exit, and its own are on the heap.
	static char in[4096];
	static char out[BUFSIZ];
	std::setvbuf(stdin, in, _IOFBF, sizeof in);
	std::setvbuf(stdout, out, _IOFBF, sizeof out);

	if (!prompt("Unesite string S") || !read_token(s))
		return 1;
	const int p = tackaBalansa(s);
	if (p == -1)
		std::puts("String nije balansiran");
	else
		std::printf("Pozicija balansa je: %d\n", p);
	if (std::fflush(stdout) == EOF || std::ferror(stdout)) {
		fail("greska pri pisanju izlaza");
		return 1;
	}
	return 0;
}
