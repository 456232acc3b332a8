#include "harness.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

using namespace std::string_literals;
using harness::Case;

namespace {

const std::string kPrompts = programs::chargroup.asked();
const std::string &kPromptS = programs::chargroup.prompts[0];

class ChargroupRegroups : public testing::TestWithParam<Case> {};

TEST_P(ChargroupRegroups, WritesExactBytes)
{
	harness::expect_case(programs::chargroup, GetParam());
}

// The result is written with no newline after it.
const Case kRegrouping[] = {
    {"repeats_of_a_found_character_all_move", "abcabc\nb\n", kPrompts + "bbacac"},
    {"each_group_keeps_its_order", "programiranje\nram\n", kPrompts + "rramrapoginje"},
    {"nothing_found_leaves_s_unchanged", "abc\nxyz\n", kPrompts + "abc"},
    {"order_of_t_does_not_matter", "abc\ncba\n", kPrompts + "abc"},
    {"case_matters", "Aa\na\n", kPrompts + "aA"},
    {"digits_are_characters_too", "a1b2\n12\n", kPrompts + "12ab"},
    {"single_character", "x\nx\n", kPrompts + "x"},
    {"repeats_in_t_change_nothing", "banana\naaaa\n", kPrompts + "aaabnn"},
    {"both_tokens_on_one_line", "abc xyz\n", kPrompts + "abc"},
    {"any_white_space_separates", "\n\t ab\v\f\rb \r\n", kPrompts + "ba"},
    {"last_token_may_end_at_end_of_input", "ab b", kPrompts + "ba"},
    {"rest_of_the_line_is_left_unread", "ab b extra words\n", kPrompts + "ba"},
    {"nineteen_characters_fit", "abcdefghijklmnopqrs\nsa\n", kPrompts + "asbcdefghijklmnopqr"},
    // Every byte in the second group, which is then as full as s.
    {"nineteen_characters_none_found", "abcdefghijklmnopqrs\nz\n",
     kPrompts + "abcdefghijklmnopqrs"},
    {"nineteen_characters_fit_in_t", "yz\nabcdefghijklmnopqrz\n", kPrompts + "zy"},
    {"percent_signs_are_text_not_format", "%s%n%d\n%\n", kPrompts + "%%%snd"},
    {"bytes_above_127_compare_by_value", "\xc3\xa9\xc3\xa8x\n\xa9\n",
     kPrompts + "\xa9\xc3\xc3\xa8x"},
    // čaša by ćao: č and ć share their first byte, which moves alone.
    {"a_letter_of_two_bytes_may_be_split",
     "\xc4\x8d"
     "a\xc5\xa1"
     "a \xc4\x87"
     "ao\n",
     kPrompts + "\xc4"
                "aa\x8d\xc5\xa1"},
    {"byte_255_is_not_end_of_input",
     "\xff"
     "a\n\xff\n",
     kPrompts + "\xff"
                "a"},
};

INSTANTIATE_TEST_SUITE_P(Table, ChargroupRegroups, harness::rows(kRegrouping), harness::RowName());

class ChargroupRejects : public testing::TestWithParam<Case> {};

TEST_P(ChargroupRejects, WithOneLineAndStatusOne)
{
	harness::expect_case(programs::chargroup, GetParam());
}

const Case kRejections[] = {
    {"overlong_s_rejected_before_second_prompt", "abcdefghijklmnopqrst\nx\n", kPromptS,
     "chargroup: string s je duzi od 19 znakova\n", 1},
    {"overlong_s_at_end_of_input", "abcdefghijklmnopqrst", kPromptS,
     "chargroup: string s je duzi od 19 znakova\n", 1},
    {"overlong_t_rejected", "abc\nabcdefghijklmnopqrst\n", kPrompts,
     "chargroup: string t je duzi od 19 znakova\n", 1},
    {"nul_in_s_rejected", "a\0b\nb\n"s, kPromptS, "chargroup: string s sadrzi NUL bajt\n", 1},
    {"nul_at_start_of_t_rejected", "ab\n\0b\n"s, kPrompts, "chargroup: string t sadrzi NUL bajt\n",
     1},
    {"nul_past_the_limit_is_too_long", "abcdefghijklmnopqrs\0\n"s, kPromptS,
     "chargroup: string s je duzi od 19 znakova\n", 1},
    {"empty_input", "", kPromptS, "chargroup: string s nije unet: ulaz je zavrsen\n", 1},
    {"only_white_space", " \n\t\n", kPromptS, "chargroup: string s nije unet: ulaz je zavrsen\n",
     1},
    {"input_ends_before_t", "abc\n", kPrompts, "chargroup: string t nije unet: ulaz je zavrsen\n",
     1},
};

INSTANTIATE_TEST_SUITE_P(Table, ChargroupRejects, harness::rows(kRejections), harness::RowName());

} // namespace
