// digitmax: print the digits of a three-digit number from the units up, then
// the largest number that those digits form.
#include <cctype>
#include <cstdio>
#include <cstring>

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

// Reads an integer as "%d" does (white space, an optional sign, digits up to
// the first non-digit), but rejects a value outside int's range at the first
// digit that leaves it, so no number is too long to refuse and none overflows.
bool read_number(int *M)
{
	int c;

	while ((c = std::getchar()) != EOF && std::isspace(c))
		;
	const bool sign = c == '+' || c == '-';
	const bool negative = c == '-';
	if (sign)
		c = std::getchar();
	if (!std::isdigit(c)) {
		if (std::ferror(stdin))
			return fail("greska pri citanju ulaza");
		if (c == EOF && !sign)
			return fail("broj M nije unet: ulaz je zavrsen");
		return fail("M nije ceo broj");
	}
	// The magnitude of INT_MIN is one more than INT_MAX.
	const long long limit = negative ? 2147483648LL : 2147483647LL;
	long long v = 0;
	for (; std::isdigit(c); c = std::getchar()) {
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
