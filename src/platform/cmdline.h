// The command line as one text. The program's parsers read a single line:
// here the arguments after the program name are joined by single blanks, the
// way the line reached the program on the system it was first written for.
#pragma once

#include <string>

namespace plat {

// argv[1..argc-1] joined by single blanks; "" when there are none. Null
// entries are skipped.
std::string CommandLineText(int argc, const char* const* argv);
// The same with the program name (argv[0]) in front, separated by a blank.
std::string FullCommandLineText(int argc, const char* const* argv);

}  // namespace plat
