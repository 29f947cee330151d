// The setup reader over arbitrary bytes: the first byte picks the file
// version (248..251) the body is read as, the rest is the body of a named
// setup as a car definition carries it. Whatever it reads, the record must
// come out validated (validating it again changes nothing).
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/datafile.h"
#include "vehicle/setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t version = 248 + (data[0] & 3);
  std::vector<uint8_t> image = {'Q', 'M', 'S', 'E', 'T', 'T', 0, static_cast<uint8_t>(version)};
  image.insert(image.end(), data + 1, data + size);
  DataFile f;
  int32_t v = 0;
  f.OpenMemory(image.data(), image.size(), v);
  NamedSetup named;
  std::memset(&named, 0x5A, sizeof named);
  const NamedSetup before = named;
  if (NamedSetup::Read(&named, f, v)) {
    CarSetup again = named.setup;
    CarSetup::Validate(&again);
    if (CarSetup::Differs(&again, &named.setup)) __builtin_trap();
    if (!(named.setup.flags & SETUP_CURRENT_FORMAT)) __builtin_trap();
  } else if (CarSetup::Differs(&named.setup, &before.setup)) {
    __builtin_trap();  // a refused body leaves the record as it was
  }
  f.Close();
  return 0;
}
