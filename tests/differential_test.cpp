// Thousands of generated inputs, each run through a program and compared with
// a model written here in another way: std::stable_partition for the
// regrouping, prefix counts for the balance point, std::sort for the digits,
// and string searches for how input is read and rejected. Seeds are fixed,
// so a failure repeats.
#include "harness.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Model = harness::Result (*)(std::string_view);

constexpr std::string_view kSpace = " \t\n\v\f\r";
constexpr size_t kRuns = 1500;

// How reading a token ends, as the programs must see it.
struct Token {
	enum Kind { ok, missing, too_long, nul } kind;
	std::string text;
	size_t end = 0; // where the next read starts
};

Token next_token(std::string_view in, size_t from, size_t room)
{
	const size_t begin = in.find_first_not_of(kSpace, from);
	if (begin == std::string_view::npos)
		return {Token::missing, {}};
	const size_t end = std::min(in.find_first_of(kSpace, begin), in.size());
	const std::string_view text = in.substr(begin, end - begin);
	// The program meets whichever comes first: a NUL, or a byte past the room.
	if (text.find('\0') < room)
		return {Token::nul, {}};
	if (text.size() > room)
		return {Token::too_long, {}};
	return {Token::ok, std::string(text), end};
}

harness::Result rejected(harness::Result r, const std::string &message)
{
	r.err = message + "\n";
	r.status = 1;
	return r;
}

harness::Result chargroup_model(std::string_view in)
{
	static const char *const why[] = {"", "nije unet: ulaz je zavrsen", "je duzi od 19 znakova",
	                                  "sadrzi NUL bajt"};
	harness::Result r;
	r.status = 0;
	r.out = programs::chargroup.prompts[0];
	const Token s = next_token(in, 0, 19);
	if (s.kind != Token::ok)
		return rejected(r, std::string("chargroup: string s ") + why[s.kind]);
	r.out += programs::chargroup.prompts[1];
	const Token t = next_token(in, s.end, 19);
	if (t.kind != Token::ok)
		return rejected(r, std::string("chargroup: string t ") + why[t.kind]);
	std::string result = s.text;
	std::stable_partition(result.begin(), result.end(),
	                      [&](char c) { return t.text.find(c) != std::string::npos; });
	r.out += result;
	return r;
}

harness::Result balancept_model(std::string_view in)
{
	static const char *const why[] = {"", "string nije unet: ulaz je zavrsen",
	                                  "string je duzi od 29 znakova", "string sadrzi NUL bajt"};
	harness::Result r;
	r.status = 0;
	r.out = programs::balancept.asked();
	const Token s = next_token(in, 0, 29);
	if (s.kind != Token::ok)
		return rejected(r, std::string("balancept: ") + why[s.kind]);

	// letters[i] and digits[i] count what stands before position i.
	const std::string_view text = s.text;
	const size_t n = text.size();
	std::vector<int> letters(n + 1), digits(n + 1);
	constexpr std::string_view kLetters =
	    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
	constexpr std::string_view kDigits = "0123456789";
	for (size_t i = 0; i < n; i++) {
		letters[i + 1] = letters[i] + (kLetters.find(text[i]) != std::string_view::npos);
		digits[i + 1] = digits[i] + (kDigits.find(text[i]) != std::string_view::npos);
	}
	for (size_t i = 1; i + 1 < n; i++) {
		const int left_letters = letters[i], left_digits = digits[i];
		const int right_letters = letters[n] - letters[i + 1];
		const int right_digits = digits[n] - digits[i + 1];
		if (left_letters == right_letters && left_digits == right_digits &&
		    left_letters + left_digits > 0) {
			r.out += "Pozicija balansa je: " + std::to_string(i) + "\n";
			return r;
		}
	}
	r.out += "String nije balansiran\n";
	return r;
}

harness::Result digitmax_model(std::string_view in)
{
	harness::Result r;
	r.status = 0;
	r.out = programs::digitmax.asked();
	size_t i = in.find_first_not_of(kSpace);
	if (i == std::string_view::npos)
		return rejected(r, "digitmax: broj M nije unet: ulaz je zavrsen");
	const bool negative = in[i] == '-';
	if (in[i] == '-' || in[i] == '+')
		i++;
	const size_t end = std::min(in.find_first_not_of("0123456789", i), in.size());
	std::string_view digits = in.substr(i, end - i);
	if (digits.empty())
		return rejected(r, "digitmax: M nije ceo broj");
	digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));
	long long m = digits.size() > 10 ? LLONG_MAX : std::stoll(std::string(digits));
	if (negative)
		m = -m;
	if (m < INT_MIN || m > INT_MAX)
		return rejected(r, "digitmax: M je van opsega od -2147483648 do 2147483647");

	long long c[3] = {m % 10, m / 10 % 10, m / 100};
	r.out +=
	    std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
	std::sort(std::begin(c), std::end(c), std::greater<>());
	r.out += std::to_string(c[0] * 100 + c[1] * 10 + c[2]);
	return r;
}

class Generator {
public:
	explicit Generator(unsigned seed) : rng_(seed)
	{
	}

	size_t below(size_t n)
	{
		return std::uniform_int_distribution<size_t>(0, n - 1)(rng_);
	}

	std::string pick(std::string_view pool, size_t count)
	{
		std::string s;
		while (count-- > 0)
			s += pool[below(pool.size())];
		return s;
	}

	// Tokens of up to max_len + 3 bytes from pool, between runs of white space.
	std::string tokens(std::string_view pool, size_t count, size_t max_len)
	{
		std::string s = pick(kSpace, below(3));
		for (size_t i = 0; i < count; i++) {
			s += pick(pool, below(max_len + 4));
			s += pick(kSpace, 1 + below(2));
		}
		if (count > 0 && below(3) == 0)
			s.pop_back(); // the last token may end the input
		return s;
	}

	// Anything at all, weighted toward the bytes that matter.
	std::string bytes(size_t max_len)
	{
		static const std::string pool =
		    std::string(" \t\n\v\f\r\0+-0123456789aZ%\x80\xc3\xff", 23);
		return pick(pool, below(max_len + 1));
	}

	long long number()
	{
		switch (below(4)) {
		case 0:
			return static_cast<long long>(below(1000));
		case 1:
			return std::uniform_int_distribution<long long>(INT_MIN, INT_MAX)(rng_);
		case 2: // near the edges of int, on both sides
			return (below(2) != 0 ? INT_MAX : INT_MIN) +
			       static_cast<long long>(below(41)) - 20;
		default:
			return std::uniform_int_distribution<long long>(-99999999999LL,
			                                                99999999999LL)(rng_);
		}
	}

private:
	std::mt19937 rng_;
};

// Runs kRuns inputs from make, seeded with seed, through program and model,
// and stops at the first mismatch.
template <typename Make>
void compare(const harness::Program &program, Model model, unsigned seed, Make make)
{
	Generator g(seed);
	for (size_t i = 0; i < kRuns; i++) {
		const std::string in = make(g);
		const harness::Result want = model(harness::read_by(program, in));
		const harness::Result got = harness::run(program, in);
		SCOPED_TRACE("input \"" + harness::escape(in) + "\"");
		ASSERT_FALSE(got.timed_out);
		EXPECT_EQ(harness::escape(got.out),
		          harness::escape(harness::written(program, want.out)));
		EXPECT_EQ(harness::escape(got.err),
		          harness::escape(harness::written(program, want.err)));
		EXPECT_EQ(got.status, want.status);
		if (testing::Test::HasFailure())
			return;
	}
}

// Characters that repeat, so that s and t share some of them.
constexpr std::string_view kTokenBytes = "abcAB12%-\xc3\xa9\xff";

TEST(Differential, ChargroupOnTokens)
{
	compare(programs::chargroup, chargroup_model, 1, [](Generator &g) {
		return g.tokens(kTokenBytes.substr(0, 3 + g.below(10)), g.below(4), 19);
	});
}

TEST(Differential, ChargroupOnArbitraryBytes)
{
	compare(programs::chargroup, chargroup_model, 2, [](Generator &g) { return g.bytes(50); });
}

TEST(Differential, BalanceptOnTokens)
{
	compare(programs::balancept, balancept_model, 3, [](Generator &g) {
		return g.tokens(kTokenBytes.substr(0, 3 + g.below(10)), g.below(3), 29);
	});
}

TEST(Differential, BalanceptOnArbitraryBytes)
{
	compare(programs::balancept, balancept_model, 4, [](Generator &g) { return g.bytes(40); });
}

TEST(Differential, DigitmaxOnNumbers)
{
	compare(programs::digitmax, digitmax_model, 5, [](Generator &g) {
		const long long m = g.number();
		const std::string sign = m < 0 ? "-" : g.below(4) == 0 ? "+" : "";
		const std::string zeros = g.pick("0", g.below(3) == 0 ? g.below(15) : 0);
		return g.pick(kSpace, g.below(3)) + sign + zeros + std::to_string(m < 0 ? -m : m) +
		       g.pick(" \n9x-", g.below(3));
	});
}

TEST(Differential, DigitmaxOnArbitraryBytes)
{
	compare(programs::digitmax, digitmax_model, 6, [](Generator &g) { return g.bytes(14); });
}

} // namespace
