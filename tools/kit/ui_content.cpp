/*
 * Writes the button frames and the text files of the user interface below one root folder. The
 * frames are plain white, their whole shape lying in the alpha that FrameAlpha computes for each
 * pixel, while the texts are constants copied out byte for byte. WriteUiContent creates data/pic
 * alone, so root/data and root/data/language must be there beforehand. WriteSampleTextures also
 * writes SMLB and BUTT at the same sizes, so on a shared root the later call decides how they
 * look.
 */
#include "kit/ui_content.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kit/textures.h"

namespace kit {

namespace {

// The help topics the program opens, in plain English.
const char kHelpText[] =
    "\\agreement\n"
    "Welcome to Vantrel.\n"
    "\n"
    "This program is offered as it is, without any warranty. You may use it\n"
    "for your own enjoyment and share recordings of your races.\n"
    "\n"
    "Please drive fairly when you race online: do not crash into other\n"
    "drivers on purpose, do not block the track, and be polite in chat.\n"
    "Hosts may remove players who do not follow their rules.\n"
    "\n"
    "Choose OK to accept these terms and go on.\n"
    "\\master_help\n"
    "The list of online games could not be fetched.\n"
    "\n"
    "Check that your computer is connected to the internet and that no\n"
    "firewall blocks this program. The game list server may also be busy\n"
    "or down for maintenance: try again in a few minutes.\n"
    "\n"
    "You can still join a game directly when you know the host's address.\n"
    "\\skin_info\n"
    "Skins are the paint schemes of the cars.\n"
    "\n"
    "Put your own skin pictures in the folder data\\skins and choose them\n"
    "on the car selection page. Other players see your skin when they have\n"
    "the same file, or when they allow skins to be downloaded.\n"
    "\\row_name\n"
    "Your name as other drivers see it on the track and in chat.\n"
    "\\row_units\n"
    "Choose whether speeds and distances are shown in metric or imperial units.\n"
    "\\row_opacity\n"
    "How strongly the boxes behind buttons and labels cover the picture.\n"
    "0 makes them invisible, 1 makes them solid.\n"
    "\\row_message_size\n"
    "The height of the message lines at the left of the screen.\n"
    "\\row_mouse\n"
    "Drag a slider with the left mouse button, or click it with the right\n"
    "button to type a value. Ctrl and the right button copy a value, Shift\n"
    "and the right button paste it.\n";

// The sample host files beside cfg.txt: the welcome text a host sends its
// joiners (at most 199 characters, 9 lines of 64), and the tracks a guest's
// track request may choose: every Westmoor configuration, and Ashvale on its
// Grand Prix layout only.
const char kWelcomeText[] =
    "Welcome to this Vantrel host.\n"
    "Race clean, give room at the start\n"
    "and keep the chat friendly.\n";
const char kTracksText[] =
    "WE1\n"
    "WE1R\n"
    "WE2\n"
    "WE3\n"
    "WE3R\n"
    "AS1\n";

bool WriteText(const std::string& path, const char* text, std::string* err) {
  // Binary mode keeps each line end as the single byte in the string, whatever the platform.
  FILE* f = std::fopen(path.c_str(), "wb");
  const size_t n = std::strlen(text);
  // The test of f comes first so that fwrite never gets a null file.
  const bool ok = f && std::fwrite(text, 1, n, f) == n;
  if (f && std::fclose(f) != 0) return false;
  if (!ok && err) *err = "cannot write " + path;
  return ok;
}

bool WriteFrame(const std::string& base, int n, std::string* err) {
  // Both lengths must match what the raw writers expect for n, or they refuse the buffer.
  std::vector<uint8_t> rgb(static_cast<size_t>(n) * n * 3, 255), alpha(static_cast<size_t>(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) alpha[static_cast<size_t>(y) * n + x] = FrameAlpha(n, x, y);
  if (!WriteRawColour(base + ".raw", n, rgb) || !WriteRawAlpha(base + "ALPHA.raw", n, alpha)) {
    if (err) *err = "cannot write " + base + ".raw";
    return false;
  }
  return true;
}

}  // namespace

uint8_t FrameAlpha(int n, int x, int y) {
  // Pixel centres make the frame symmetric: columns x and n - 1 - x have the same distance from
  // the middle.
  const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(n);
  const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(n);
  // Distance beyond a small inner square, so that the corners are round.
  const float qx = std::max(std::fabs(u - 0.5f) - 0.05f, 0.0f);
  const float qy = std::max(std::fabs(v - 0.5f) - 0.05f, 0.0f);
  const float d = std::sqrt(qx * qx + qy * qy);
  float a = 1.0f - (d - 0.2f) / 0.25f;  // opaque to 0.25 from the middle, clear at the edge
  // The clamp must precede the smoothing, which only works within 0..1. In the middle d is 0 and a
  // is 1.8, which the cubic would turn into about -1.94. Further out, d 0.2625 gives 0.75,
  // smoothed to 0.844 and stored as 215.
  a = std::clamp(a, 0.0f, 1.0f);
  a = a * a * (3.0f - 2.0f * a);
  return static_cast<uint8_t>(std::lround(a * 255.0f));
}

bool WriteUiContent(const std::string& root, std::string* err) {
  const std::string pic = root + "/data/pic";
  // A folder that already exists is accepted, so the content can be written again over an earlier
  // run.
  if (::mkdir(pic.c_str(), 0777) != 0 && errno != EEXIST) {
    if (err) *err = "cannot create " + pic;
    return false;
  }
  // The chain stops at the first failure: later files are not attempted, and those already written
  // stay.
  return WriteFrame(pic + "/SMLB", 64, err) && WriteFrame(pic + "/BUTT", 128, err) &&
         WriteText(root + "/data/language/help.txt", kHelpText, err) &&
         WriteText(root + "/welcome.txt", kWelcomeText, err) && WriteText(root + "/tracks.txt", kTracksText, err);
}

}  // namespace kit
