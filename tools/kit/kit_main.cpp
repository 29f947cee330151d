// vtlkit <folder>: writes the sample data folder (data/ and all it holds)
// into <folder>, creating it when needed.
#include <cstdio>

#include "kit/kit.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vtlkit <folder>\n");
    return 2;
  }
  std::string err;
  if (!kit::WriteSampleData(argv[1], &err)) {
    std::fprintf(stderr, "vtlkit: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
