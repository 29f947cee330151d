// The texture and shader tests on the GL screen of 64 x 64, with the
// shader constants they draw with, and a scratch folder as the working
// directory so that program paths ("data\pic\x.raw") land in it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "gfx/device.h"
#include "gfx/material.h"
#include "gfx/shader.h"
#include "gfx/states.h"
#include "gfx/texture.h"
#include "platform/files.h"
#include "platform/gldevice.h"
#include "support/gfx/gl_screen.h"
#include "support/test_support.h"

class TextureDeviceTest : public testsupport::GlScreenTest<64, 64> {
 protected:
  static void SetUpTestSuite() {
    GlScreenTest::SetUpTestSuite();
    ASSERT_NE(gD3DDevice, nullptr);
    const float c93[4] = {0.5f, 0.5f, 0.5f, 1.0f}, c95[4] = {0, 0, 0, 0}, c92[4] = {1, 1, 1, 1};
    gD3DDevice->SetVertexShaderConstant(93, c93, 1);
    gD3DDevice->SetVertexShaderConstant(95, c95, 1);
    gD3DDevice->SetVertexShaderConstant(92, c92, 1);
  }

  void SetUp() override {
    GlScreenTest::SetUp();
    char buf[4096];
    ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
    oldCwd_ = buf;
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    for (const char* d : {"data", "data\\pic", "data\\dds", "data\\skins", "data\\skins_dds", "data\\skins_x"})
      ASSERT_TRUE(plat::MakeFolder(d));
    gTextureQuality = 0;
    gTextureCompression = 0;
    gNoMipmaps = 0;
    gForce32BitTextures = 0;
    gRawImageInMemory = nullptr;
    gRawImageInMemorySize = 0;
    gDownloadedImage = nullptr;
    gDownloadedImageBytes = 0;
    gCompressedTexturesSupported = 1;
    gMaxTextureSize = 4096;
    gConfig.halfTexRes = 0;
    gMipBias = 0.0f;
  }
  void TearDown() override {
    GfxReleaseMaterials(1);
    GfxReleaseTextures(1);
    ASSERT_EQ(::chdir(oldCwd_.c_str()), 0);
  }

  static plat::Device& dev() { return *gD3DDevice; }

  static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(plat::WriteWholeFile(path, bytes.data(), bytes.size())) << path;
  }

  // The back buffer as R, G, B, A bytes, row 0 at the top.
  static std::vector<uint8_t> Frame() { return testsupport::BackBufferRgba(dev()); }
  static const uint8_t* Pixel(const std::vector<uint8_t>& px, int x, int y) {
    return px.data() + (static_cast<size_t>(y) * kW + x) * 4;
  }

  testsupport::TempDir dir_;
  std::string oldCwd_;
};
