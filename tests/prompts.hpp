// What each program asks before it reads, for every test that expects it:
// each prompt is written here alone.
#pragma once

#include <string>

namespace prompts {

inline const std::string kChargroupS = "Unesite string s\n";
inline const std::string kChargroupT = "Unesite string t\n";
inline const std::string kChargroup = kChargroupS + kChargroupT; // both, before its result
inline const std::string kBalancept = "Unesite string S\n";
inline const std::string kDigitmax = "Unesite prirodan trocifren broj M\n";

} // namespace prompts
