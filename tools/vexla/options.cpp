/*
 * Turns a command's arguments into option callbacks and operands, driven by a table the command
 * supplies. ParseOptions matches each argument by name or alias and hands its value to the entry's
 * `take`, whose non-empty result is the error message. Flag and MaxFrameOption build ready-made
 * entries that write through a caller's pointer, so the target must outlive the table. ParseNumber
 * is the strict conversion behind the numeric one.
 */
#include "options.h"

#include "movie_check.h"

#include <cerrno>
#include <cstdlib>

namespace cli {

// Stops at the first help request or error, by which time earlier options have already taken
// effect and earlier operands have been added.
Parsed ParseOptions(const Args& args, const std::vector<Option>& table, std::vector<std::string>* operands,
                    std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") return Parsed::kHelp;
    // A lone "-" or an empty argument counts as an operand.
    if (a.size() < 2 || a[0] != '-') {
      operands->push_back(a);
      continue;
    }
    // --name=value gives a value-taking option its value in one argument.
    const size_t equals = a.compare(0, 2, "--") == 0 ? a.find('=') : std::string::npos;
    const std::string name = equals == std::string::npos ? a : a.substr(0, equals);
    const Option* found = nullptr;
    // The search runs to the end, so the last of several matching entries would win.
    for (const Option& o : table)
      if (name == o.name || (o.alias && name == o.alias)) found = &o;
    // A flag written with "=value" is refused as unknown.
    if (!found || (equals != std::string::npos && !found->takesValue)) {
      *error = "unknown option '" + a + "'";
      return Parsed::kUsage;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = a.substr(equals + 1);
    } else if (found->takesValue) {
      if (i + 1 >= args.size()) {
        *error = a + " needs a value";
        // The option's own words say what value, when it has them.
        if (std::string why = found->take(""); !why.empty()) *error = why;
        return Parsed::kUsage;
      }
      // The next argument is taken as the value even if it begins with a dash.
      value = args[++i];
    }
    if (std::string why = found->take(value); !why.empty()) {
      *error = why;
      return Parsed::kUsage;
    }
  }
  return Parsed::kParsed;
}

Option Flag(const char* name, bool* flag) {
  return Option{name, nullptr, false, [flag](const std::string&) {
                  *flag = true;
                  return std::string();
                }};
}

Option MaxFrameOption(uint64_t* bytes) {
  return Option{kMaxFrameOption, nullptr, true, [bytes](const std::string& v) {
                  unsigned long long mib = 0;
                  if (v.empty()) return std::string(kMaxFrameOption) + " needs a number of MiB";
                  if (!ParseNumber(v, uint64_t{1} << 40, &mib) || mib == 0)
                    return std::string(kMaxFrameOption) + ": '" + v + "' is not a number of MiB";
                  *bytes = static_cast<uint64_t>(mib) << 20;
                  return std::string();
                }};
}

// Accepts a whole decimal number up to `high`; signs are refused up front because strtoull would
// take them. `*out` is written only on success.
bool ParseNumber(const std::string& text, unsigned long long high, unsigned long long* out) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (errno || *end || v > high) return false;
  *out = v;
  return true;
}

}  // namespace cli
