// Path information bodies over arbitrary bytes: the node count comes from the
// first byte, so both the matching and the refused counts are reached; a
// refused body leaves every sample as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/datafile.h"
#include "world/trackworld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<PathNode> nodes(data[0] % 8);
  DataFile r;
  int32_t version = 0;
  r.OpenMemory(data + 1, size - 1, version);
  if (!r.IsOpen()) return 0;
  if (!ReadPathInfoBody(r, nodes))
    for (const PathNode& n : nodes)
      for (int k = 0; k < 3; ++k)
        if (n.samples[k].value != 0.0f) std::abort();
  return 0;
}
