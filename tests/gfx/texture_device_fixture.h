// A graphics device for the texture and shader tests: headless GL
// (SDL_VIDEODRIVER=offscreen), the layer's state cache, the default texture
// and material, and a scratch folder as the working directory so that
// program paths ("data\pic\x.raw") land in it.
#pragma once

#include <SDL.h>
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
#include "platform/window.h"
#include "support/test_support.h"

class TextureDeviceTest : public ::testing::Test {
 public:
  static constexpr uint32_t kW = 64, kH = 64;

 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string err;
    d3d_ = plat::Direct3D::Create(&err);
    ASSERT_NE(d3d_, nullptr) << err;
    window_ = plat::OpenWindow("texture test", 0, 0, kW, kH, plat::kWindowOpenGl | plat::kWindowHidden, &err);
    ASSERT_NE(window_, nullptr) << err;
    plat::PresentParams pp;
    pp.backBufferWidth = kW;
    pp.backBufferHeight = kH;
    pp.backBufferFormat = plat::kFmtX8R8G8B8;
    pp.windowed = 1;
    pp.enableAutoDepthStencil = 1;
    pp.autoDepthStencilFormat = plat::kFmtD24X8;
    ASSERT_EQ(d3d_->CreateDevice(0, plat::SdlWindow(window_), plat::kCreateMixedVertexProcessing, &pp, &device_),
              plat::kOk);
    gD3DDevice = device_;
    GfxInitStateCache();
    GfxSendInitialStates();
    GfxFlushStates();
    const float c93[4] = {0.5f, 0.5f, 0.5f, 1.0f}, c95[4] = {0, 0, 0, 0}, c92[4] = {1, 1, 1, 1};
    device_->SetVertexShaderConstant(93, c93, 1);
    device_->SetVertexShaderConstant(95, c95, 1);
    device_->SetVertexShaderConstant(92, c92, 1);
    GfxCreateDefaultTextures();
    GfxCreateDefaultMaterial();
  }
  static void TearDownTestSuite() {
    GfxReleaseVertexShaders();
    GfxReleaseMaterials(0);
    GfxReleaseTextures(0);
    GfxReleaseStateCache();
    GfxForgetVertexShader();
    gD3DDevice = nullptr;
    if (device_) device_->Release();
    device_ = nullptr;
    plat::CloseWindow(window_);
    window_ = nullptr;
    if (d3d_) d3d_->Release();
    d3d_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(device_, nullptr);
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

  static plat::Device& dev() { return *device_; }

  static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(plat::WriteWholeFile(path, bytes.data(), bytes.size())) << path;
  }

  // The back buffer as R, G, B, A bytes, row 0 at the top.
  static std::vector<uint8_t> Frame() {
    return testsupport::BackBufferRgba(dev());
  }
  static const uint8_t* Pixel(const std::vector<uint8_t>& px, int x, int y) {
    return px.data() + (static_cast<size_t>(y) * kW + x) * 4;
  }

  testsupport::TempDir dir_;
  std::string oldCwd_;

  static plat::Direct3D* d3d_;
  static plat::Window* window_;
  static plat::Device* device_;
};

inline plat::Direct3D* TextureDeviceTest::d3d_ = nullptr;
inline plat::Window* TextureDeviceTest::window_ = nullptr;
inline plat::Device* TextureDeviceTest::device_ = nullptr;
