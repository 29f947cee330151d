// The texture file readers over arbitrary bytes: the DDS container, JPEG
// decoding, file images into every format, the ".raw" loader with each alpha
// file ending, and the vertex-shader assembler. The first byte chooses the
// reader and its options; the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/dds.h"
#include "gfx/texture.h"
#include "gfx/texture_image.h"
#include "gfx/vsasm.h"

namespace {

const TexFormat kFormats[] = {TEXFMT_DXT1, TEXFMT_DXT3,     TEXFMT_R5G6B5,   TEXFMT_A1R5G5B5,
                              TEXFMT_L8,   TEXFMT_A4R4G4B4, TEXFMT_A8R8G8B8, TEXFMT_X8R8G8B8};
const char* const kRawPaths[] = {"fz.raw", "fzATEST.raw", "fzALP15.raw", "fzALP24.raw", "fzALPHA.raw"};

std::string gScratch;

void RemoveScratch() {
  for (const char* p : kRawPaths) std::remove((gScratch + "/" + p).c_str());
  std::remove((gScratch + "/fz.dds").c_str());
  ::rmdir(gScratch.c_str());
}

// A private folder as the working directory, for the file readers.
void EnterScratch() {
  if (!gScratch.empty()) return;
  char tmpl[] = "/tmp/vtlfuzztex.XXXXXX";
  if (!::mkdtemp(tmpl)) std::abort();
  gScratch = tmpl;
  if (::chdir(tmpl) != 0) std::abort();
  std::atexit(RemoveScratch);
}

void Write(const char* path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path, "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  switch (mode & 7) {
    case 0: {
      TexData t;
      std::string err;
      if (DdsRead(body, n, &t, &err)) {
        // What is read writes back to the same bytes it came from.
        std::vector<uint8_t> out;
        if (!DdsWrite(t, &out)) std::abort();
        TexData again;
        if (!DdsRead(out.data(), out.size(), &again, &err) || again.levels != t.levels) std::abort();
      }
      break;
    }
    case 1: {
      RgbaImage img;
      std::string err;
      if (TexDecodeJpeg(body, n, &img, &err) &&
          img.rgba.size() != static_cast<size_t>(img.width) * img.height * 4)
        std::abort();
      break;
    }
    case 2: {
      // Small pictures only: large valid ones take long to convert.
      if (n > 4096) break;
      TexData t;
      std::string err;
      const TexFormat f = kFormats[(mode >> 3) & 7];
      const int levels = (mode & 0x40) ? kTexLevelsFromFile : 0;
      TexFromFileImage(body, n, f, levels, (mode & 0x80) != 0, &t, &err);
      break;
    }
    case 3: {
      // The ".raw" loader without a device: every size and alpha-file check
      // runs, the texture itself cannot be made.
      if (n > (1u << 20)) break;
      EnterScratch();
      const char* path = kRawPaths[(mode >> 3) % 5];
      Write(path, body, n);
      if (mode & 0x40) Write("fz.raw", body, n / 2);
      gTextureCompression = 0;
      NamedTexture* t = nullptr;
      GfxLoadTextureFile("fz", path, &t, 0);
      GfxReleaseTextures(0);
      break;
    }
    default: {
      VsProgram p;
      std::string err;
      std::string text(reinterpret_cast<const char*>(body), n);
      if (VsAssemble(text, &p, &err)) {
        if (VsToGlsl(p, 0xFFFF).empty()) std::abort();
      } else if (err.empty()) {
        std::abort();
      }
      break;
    }
  }
  return 0;
}
