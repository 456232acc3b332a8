// Wine's console as a person reads it on a terminal, and text as a
// Windows console lays it out.
#pragma once

#include <string>
#include <string_view>

namespace harness {

// The text that wine's console shows once it has drawn `drawn` on a
// terminal of 80 columns: each row without its trailing blanks, the rows
// up to the cursor's joined by \r\n. It draws with control sequences
// (cursor hidden and shown around each change, a blank as "erase the rest
// of the row, one column on", the window title), which a comparison of
// bytes would have to restate; the screen is what a person reads. A
// sequence it is not known to use is kept as it came, so that it shows.
std::string screen(std::string_view drawn);

// The same for text written on a Windows console of 80 columns, which
// goes to the next row as soon as the last column is written.
std::string laid_out(std::string_view text);

} // namespace harness
