#include "platform/cmdline.h"

namespace plat {

namespace {

std::string Join(int first, int argc, const char* const* argv) {
  std::string out;
  bool any = false;
  for (int i = first; argv && i < argc; ++i) {
    if (!argv[i]) continue;
    if (any) out += ' ';
    out += argv[i];
    any = true;
  }
  return out;
}

}  // namespace

std::string CommandLineText(int argc, const char* const* argv) { return Join(1, argc, argv); }
std::string FullCommandLineText(int argc, const char* const* argv) { return Join(0, argc, argv); }

}  // namespace plat
