// chargroup: print s with its characters that occur in t first, then the
// others, each group in the order it has in s.
#include <cstdio>
#include <cstring>
#if defined(_WIN32)
#include <cstdlib>
#include <windows.h>
#endif

namespace {

// Room for a string of 19 characters and its NUL, in s, t and both groups.
constexpr int kSize = 20;

// "chargroup: [string NAME ]WHAT" as one line in one write, stderr being
// unbuffered. No printf: nothing else here uses it, and paging its code in
// would make a rejection cost more memory than a result.
bool fail(const char *what, const char *name = nullptr)
{
	char line[80] = "chargroup: ";

	if (name != nullptr) {
		std::strcat(line, "string ");
		std::strcat(line, name);
		std::strcat(line, " ");
	}
	std::strcat(line, what);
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
// length. A NUL would hide the rest of the token from the string functions.
bool read_token(char *buf, const char *name)
{
	int c;
	int n = 0;

	while ((c = next_byte()) != EOF && is_space(c))
		;
	for (; c != EOF && !is_space(c); c = next_byte()) {
		if (n == kSize - 1)
			return fail("je duzi od 19 znakova", name);
		if (c == '\0')
			return fail("sadrzi NUL bajt", name);
		buf[n++] = static_cast<char>(c);
	}
	if (std::ferror(stdin))
		return fail("greska pri citanju ulaza");
	if (n == 0)
		return fail("nije unet: ulaz je zavrsen", name);
	buf[n] = '\0';
	return true;
}

// Stable in both groups. s holds at most kSize - 1 characters.
void preuredi(char *s, const char *t)
{
	char s1[kSize];
	char s2[kSize];
	int k = 0;
	int l = 0;
	const int slen = static_cast<int>(std::strlen(s));
	const int tlen = static_cast<int>(std::strlen(t));

	for (int i = 0; i < slen; i++) {
		int ind = 0;
		for (int j = 0; j < tlen; j++) {
			if (s[i] == t[j]) {
				ind = 1;
				break;
			}
		}
		if (ind == 1)
			s1[k++] = s[i];
		else
			s2[l++] = s[i];
	}
	s1[k] = '\0';
	s2[l] = '\0';
	std::strcat(s1, s2);
	std::strcpy(s, s1);
}

} // namespace

int main()
{
	char s[kSize];
	char t[kSize];
	// A terminal hands over a typed line in one read of at most 4096 bytes: a
	// buffer that size takes it whole and leaves none of it to the shell.
	// Static: stdio uses both buffers until exit, and its own are on the heap.
	static char in[4096];
	static char out[BUFSIZ];
	std::setvbuf(stdin, in, _IOFBF, sizeof in);
	std::setvbuf(stdout, out, _IOFBF, sizeof out);

	if (!prompt("Unesite string s") || !read_token(s, "s"))
		return 1;
	if (!prompt("Unesite string t") || !read_token(t, "t"))
		return 1;
	preuredi(s, t);
	std::fputs(s, stdout);
	if (std::fflush(stdout) == EOF || std::ferror(stdout)) {
		fail("greska pri pisanju izlaza");
		return 1;
	}
	return 0;
}
