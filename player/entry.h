// The player's entry: on Linux argv to the one command text, on Windows the
// real command line's arguments; --help and --version.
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
/// The arguments of a Windows command line (GetCommandLine): what follows
/// the program's name (up to its closing quote when it is quoted, else up to
/// the first blank or tab), without the blanks before it, as typed.
std::string CommandAfterProgram(const char* commandLine);
/// The player's run of one command text (the Parts' limit first); on Windows
/// the command line's arguments as they are, with --help and --version as on
/// Linux.
int PlayerMainCommand(const std::string& command);

}  // namespace player
