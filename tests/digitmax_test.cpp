#include "harness.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

using harness::Case;

namespace {

const std::string kPrompt = programs::digitmax.asked();
const std::string kNotANumber = "digitmax: M nije ceo broj\n";
const std::string kMissing = "digitmax: broj M nije unet: ulaz je zavrsen\n";
const std::string kOutOfRange = "digitmax: M je van opsega od -2147483648 do 2147483647\n";

class DigitmaxSorts : public testing::TestWithParam<Case> {};

TEST_P(DigitmaxSorts, WritesExactBytes)
{
	harness::expect_case(programs::digitmax, GetParam());
}

// The first line holds the units, the tens and what stands above them; the
// largest number follows with no newline after it.
const Case kDigits[] = {
    {"three_different_digits", "352\n", kPrompt + "2 5 3\n532"},
    {"ascending_digits", "123\n", kPrompt + "3 2 1\n321"},
    {"already_largest", "321\n", kPrompt + "1 2 3\n321"},
    {"zeros_go_last", "100\n", kPrompt + "0 0 1\n100"},
    {"zero_in_the_middle", "909\n", kPrompt + "9 0 9\n990"},
    {"zero_first", "990\n", kPrompt + "0 9 9\n990"},
    {"all_digits_equal", "777\n", kPrompt + "7 7 7\n777"},
    {"two_digits_are_not_rejected", "42\n", kPrompt + "2 4 0\n420"},
    {"one_digit_is_not_rejected", "5\n", kPrompt + "5 0 0\n500"},
    {"zero", "0\n", kPrompt + "0 0 0\n0"},
    {"negative_digits_sort_as_numbers", "-123\n", kPrompt + "-3 -2 -1\n-123"},
    {"negative_one_digit", "-5\n", kPrompt + "-5 0 0\n-5"},
    {"four_or_more_digits_keep_the_rest_whole", "12345\n", kPrompt + "5 4 123\n12354"},
    {"negative_five_digits_sort_the_rest_last", "-12345\n", kPrompt + "-5 -4 -123\n-573"},
    {"largest_int_gives_a_result_past_32_bits", "2147483647\n",
     kPrompt + "7 4 21474836\n2147483674"},
    {"smallest_int", "-2147483648\n", kPrompt + "-8 -4 -21474836\n-21475316"},
    {"plus_sign", "+352\n", kPrompt + "2 5 3\n532"},
    {"minus_zero", "-0\n", kPrompt + "0 0 0\n0"},
    {"leading_zero", "0352\n", kPrompt + "2 5 3\n532"},
    {"many_leading_zeros", "000000000000000000000000000000352\n", kPrompt + "2 5 3\n532"},
    {"leading_white_space_and_newlines", " \t\n\n 352\n", kPrompt + "2 5 3\n532"},
    {"text_after_the_digits_is_not_read", "352abc\n", kPrompt + "2 5 3\n532"},
    {"number_may_end_at_end_of_input", "352", kPrompt + "2 5 3\n532"},
};

INSTANTIATE_TEST_SUITE_P(Table, DigitmaxSorts, harness::rows(kDigits), harness::RowName());

class DigitmaxRejects : public testing::TestWithParam<Case> {};

TEST_P(DigitmaxRejects, WithOneLineAndStatusOne)
{
	harness::expect_case(programs::digitmax, GetParam());
}

const Case kRejections[] = {
    {"letters", "abc\n", kPrompt, kNotANumber, 1},
    {"sign_alone", "-\n", kPrompt, kNotANumber, 1},
    {"sign_alone_at_end_of_input", "+", kPrompt, kNotANumber, 1},
    {"space_after_sign", "- 5\n", kPrompt, kNotANumber, 1},
    {"two_signs", "+-5\n", kPrompt, kNotANumber, 1},
    {"decimal_point_first", ".5\n", kPrompt, kNotANumber, 1},
    {"empty_input", "", kPrompt, kMissing, 1},
    {"only_white_space", " \n\t\n", kPrompt, kMissing, 1},
    {"one_past_the_largest_int", "2147483648\n", kPrompt, kOutOfRange, 1},
    {"one_below_the_smallest_int", "-2147483649\n", kPrompt, kOutOfRange, 1},
    {"eleven_digits", "10000000000\n", kPrompt, kOutOfRange, 1},
    {"a_hundred_nines", std::string(100, '9') + "\n", kPrompt, kOutOfRange, 1},
};

INSTANTIATE_TEST_SUITE_P(Table, DigitmaxRejects, harness::rows(kRejections), harness::RowName());

} // namespace
