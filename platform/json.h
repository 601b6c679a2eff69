// JSON strings: the one writer of them for the whole project (the message
// box records of VEXLA_MESSAGES, `vexla info --json`), so that every JSON
// text the project writes is valid whatever bytes a string holds.
#pragma once

#include <string>

#include "platform/platform.h"

namespace plat {

/// `text` as a JSON string, quotes included.  Printable ASCII and valid
/// UTF-8 stay as they are; the quote and the backslash are escaped, newline,
/// return and tab written as \n, \r and \t, every other control byte and
/// DEL as \u00XX; a byte that is not part of valid UTF-8 (a Latin-1 file
/// name, say) becomes \u00XX of its Latin-1 meaning, so the text reads back
/// as the characters it meant.
PLAT_API std::string JsonString(const std::string& text);

}  // namespace plat
