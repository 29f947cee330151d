// Every reader mode of DataFile over arbitrary bytes, and the readers of the
// shared containers on top of it. The input is split into a script of read
// operations and a file image; the same script runs over the image in memory,
// over the image loaded from a file and over the image streamed from that
// file, and all three must read the same values.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/containers.h"
#include "base/datafile.h"

namespace {

// Runs the script over an open reader; every value read goes into `trace`.
void RunScript(DataFile& f, int32_t version, const uint8_t* ops, size_t opCount, std::vector<uint32_t>& trace) {
  for (size_t i = 0; i < opCount; ++i) {
    uint8_t op = ops[i];
    uint32_t arg = op >> 3;
    trace.push_back(static_cast<uint32_t>(f.BytesLeft()));
    switch (op & 7) {
      case 0: trace.push_back(static_cast<uint32_t>(f.ReadU8())); break;
      case 1: trace.push_back(static_cast<uint32_t>(f.ReadI16())); break;
      case 2: trace.push_back(f.ReadU32()); break;
      case 3: {
        float v = f.ReadF32Clamped(-1.0f, static_cast<float>(arg));
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        trace.push_back(bits);
        break;
      }
      case 4: {
        uint8_t buf[40];
        std::memset(buf, 0xA5, sizeof buf);
        if (op & 0x80)
          f.ReadBlock(buf, arg & 31);
        else
          f.ReadBytes(buf, arg & 31);
        for (uint8_t b : buf) trace.push_back(b);
        break;
      }
      case 5: {
        char text[33];
        f.ReadString(text, (arg & 31) + 1);
        if (std::strlen(text) > (arg & 31)) std::abort();
        trace.push_back(static_cast<uint32_t>(std::strlen(text)));
        break;
      }
      case 6: {
        IdList list;
        trace.push_back(list.Read(f, arg & 1 ? 227 : version));
        trace.push_back(list.count);
        for (uint32_t k = 0; k < list.count; ++k) trace.push_back(list.entries[k].id | (list.entries[k].flags << 16));
        list.Add(1);
        list.Remove(static_cast<uint16_t>(arg));
        list.SwapIds(0, static_cast<uint16_t>(arg));
        list.ReverseFlagBits();
        break;
      }
      case 7: {
        FloatPairTable table;
        trace.push_back(table.Read(f, version));
        trace.push_back(table.count);
        for (uint32_t k = 0; k < table.count; ++k) {
          uint32_t bits[2];
          std::memcpy(bits, &table.pairs[k], 8);
          trace.push_back(bits[0]);
          trace.push_back(bits[1]);
        }
        break;
      }
    }
  }
}

// One scratch file a process, removed when the fuzzer exits.
struct ScratchFile {
  std::string path;
  ScratchFile() {
    const char* base = std::getenv("TMPDIR");
    path = std::string(base && *base ? base : "/tmp") + "/fuzz_datafile_" + std::to_string(::getpid()) + ".bin";
  }
  ~ScratchFile() { std::remove(path.c_str()); }
};

const std::string& ScratchPath() {
  static const ScratchFile file;
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t opCount = data[0] % 32;
  if (size < 1 + opCount) return 0;
  const uint8_t* ops = data + 1;
  // The image gets its own heap block so that reads past its end are caught.
  std::vector<uint8_t> image(data + 1 + opCount, data + size);

  std::vector<uint32_t> fromMemory;
  int32_t memVersion = -1;
  {
    DataFile f;
    f.OpenMemory(image.data(), image.size(), memVersion);
    if (f.IsOpen() != (image.size() >= 8)) std::abort();
    if (f.IsOpen()) {
      if (f.ImageLength() != image.size()) std::abort();
      RunScript(f, memVersion, ops, opCount, fromMemory);
    }
    f.Close();
  }

  FILE* out = std::fopen(ScratchPath().c_str(), "wb");
  if (!out) return 0;
  if (!image.empty()) std::fwrite(image.data(), 1, image.size(), out);
  std::fclose(out);

  // The file's own first six bytes as the magic, so that most inputs pass the
  // header check; a magic byte of 0 makes the text shorter and is refused.
  char magic[7] = {};
  if (image.size() >= 6) std::memcpy(magic, image.data(), 6);
  int32_t maxVersion = opCount & 1 ? 0xFFFF : 0x7FFF;
  for (bool stream : {false, true}) {
    DataFile f;
    int32_t version = -1;
    f.OpenRead(nullptr, ScratchPath(), magic, version, maxVersion, stream);
    bool shouldOpen = image.size() >= 8 && std::strlen(magic) == 6 && memVersion <= maxVersion;
    if (f.IsOpen() != shouldOpen) std::abort();
    if (!f.IsOpen()) continue;
    if (version != memVersion) std::abort();
    std::vector<uint32_t> trace;
    RunScript(f, version, ops, opCount, trace);
    if (trace != fromMemory) std::abort();  // every mode reads the same values
    f.Close();
  }
  return 0;
}
