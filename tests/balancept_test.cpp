#include "harness.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

using namespace std::string_literals;
using harness::Case;

namespace {

const std::string kPrompt = programs::balancept.asked();
const std::string kNone = kPrompt + "String nije balansiran\n";

std::string at(int p)
{
	return kPrompt + "Pozicija balansa je: " + std::to_string(p) + "\n";
}

class BalanceptFinds : public testing::TestWithParam<Case> {};

TEST_P(BalanceptFinds, WritesExactBytes)
{
	harness::expect_case(programs::balancept, GetParam());
}

const Case kBalance[] = {
    {"letter_and_digit_on_each_side", "a1b1a\n", at(2)},
    {"mirror_image", "ab1ba\n", at(2)},
    {"pivot_counts_on_neither_side", "abc\n", at(1)},
    {"punctuation_pivot", "a-a\n", at(1)},
    {"digits_balance_too", "x1y2z\n", at(2)},
    {"punctuation_is_not_counted", "aa:aa\n", at(2)},
    {"first_of_two_balance_points_wins", "ab--ab\n", at(2)},
    {"no_candidate_balances", "abcd\n", kNone},
    {"letters_and_digits_compared_apart", "1xa\n", kNone},
    {"empty_sides_are_not_a_balance", "--x--\n", kNone},
    {"one_character_has_no_candidate", "a\n", kNone},
    {"two_characters_have_no_candidate", "ab\n", kNone},
    {"bytes_above_127_are_not_letters", "\xc4xa\n", kNone},
    // a1ča1a: the two bytes of č stand in front of position 4.
    {"two_byte_letter_takes_two_positions",
     "a1\xc4\x8d"
     "a1a\n",
     at(4)},
    // а1б1а: Cyrillic letters are never letters here, only the digits count.
    {"cyrillic_letters_count_as_neither",
     "\xd0\xb0"
     "1\xd0\xb1"
     "1\xd0\xb0\n",
     at(3)},
    {"twenty_nine_characters_fit", "aaaaaaaaaaaaaa1aaaaaaaaaaaaaa\n", at(14)},
    {"last_candidate_of_a_full_string", "a--------------------------xb\n", at(27)},
    {"token_ends_at_white_space", " \t\na1b1a ab1ba\n", at(2)},
    {"token_may_end_at_end_of_input", "abc", at(1)},
};

INSTANTIATE_TEST_SUITE_P(Table, BalanceptFinds, harness::rows(kBalance), harness::RowName());

class BalanceptRejects : public testing::TestWithParam<Case> {};

TEST_P(BalanceptRejects, WithOneLineAndStatusOne)
{
	harness::expect_case(programs::balancept, GetParam());
}

const Case kRejections[] = {
    {"thirty_characters_rejected", "aaaaaaaaaaaaaa1aaaaaaaaaaaaaaa\n", kPrompt,
     "balancept: string je duzi od 29 znakova\n", 1},
    {"nul_in_token_rejected", "a1\0b1a\n"s, kPrompt, "balancept: string sadrzi NUL bajt\n", 1},
    {"empty_input", "", kPrompt, "balancept: string nije unet: ulaz je zavrsen\n", 1},
    {"only_white_space", "\n \n", kPrompt, "balancept: string nije unet: ulaz je zavrsen\n", 1},
};

INSTANTIATE_TEST_SUITE_P(Table, BalanceptRejects, harness::rows(kRejections), harness::RowName());

} // namespace
