// Screenshots: the back buffer as a BMP file.
#pragma once

#include <cstdint>
#include <string>

// Writes back buffer 0 as a BMP file; the device's result (0 success).
int32_t SaveScreenshot(const std::string& path);
// The screenshot of the Ctrl+S request: "data\shots\vtl_%.8d.bmp" with the
// setting "Next Shot " as the number, which then goes up by one. Returns
// SaveScreenshot's result.
int32_t SaveNumberedScreenshot();
