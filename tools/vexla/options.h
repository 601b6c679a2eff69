// Command-line options from one table: each option's names, whether it takes
// a value, and what taking it does.  The parser walks the arguments once;
// everything that is not an option is an operand.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"

namespace cli {

struct Option {
  const char* name;                ///< "--rate"
  const char* alias = nullptr;     ///< "-o", or none
  bool takesValue = false;
  /// Takes the option (with its value when it has one); returns "" when it
  /// is good, else what is wrong with it (a usage error).
  std::function<std::string(const std::string& value)> take;
};

/// How a parse ended: kParsed (operands in `operands`), kHelp (--help or -h
/// was given), or kUsage (`error` says what is wrong: an unknown option, a
/// missing value, a value the option refuses).  A value follows its option
/// as the next argument, or after '=' in the same one (--name=value).
enum class Parsed { kParsed, kHelp, kUsage };
Parsed ParseOptions(const Args& args, const std::vector<Option>& table, std::vector<std::string>* operands,
                    std::string* error);

/// An option without a value that sets `*flag`.
Option Flag(const char* name, bool* flag);

/// --max-frame-mib N: the largest frame buffer, in MiB, into `*bytes`.
Option MaxFrameOption(uint64_t* bytes);

/// A decimal number of at most `high` (no sign); false when it is not one.
bool ParseNumber(const std::string& text, unsigned long long high, unsigned long long* out);

}  // namespace cli
