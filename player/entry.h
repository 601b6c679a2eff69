// The player's entry on Linux: argv to the one command text, --help and
// --version.
#pragma once

#include <string>
#include <vector>

namespace player {

/// An argument that names an existing file (a regular one or not; not a
/// folder), or one that does with ".Vxl"
/// added (letter case aside), in the system's form: slashes as backslashes,
/// in double quotes when it holds a blank.  Any other argument as it stands.
std::string CommandArgument(const std::string& argument);
/// The command text: the arguments joined by blanks.
std::string CommandText(const std::vector<std::string>& arguments);
/// The version line of --version.
std::string VersionLine();
/// main's work: answers the exit code.
int PlayerMain(int argc, char** argv);

}  // namespace player
