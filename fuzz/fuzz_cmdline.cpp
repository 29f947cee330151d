// The command line over arbitrary bytes: the first byte picks the way in
// (0 the line itself, 1 a host configuration file named by "/cfg=", 2 a
// file handed over by another copy, its kind from the second byte), the
// rest is the line, the file or the name. The option-list test and the
// parser run in a scratch folder; whatever they take, every text field they
// fill ends inside it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/cmdline.h"
#include "base/config.h"
#include "base/debuglog.h"
#include "scratch_folder.h"

namespace {

using fuzzscratch::InScratchFolder;

template <size_t N>
void CheckEnds(const char (&field)[N]) {
  if (!std::memchr(field, 0, N)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzscratch::Enter({"/data"});
  if (size < 1) return 0;
  const int way = data[0] % 3;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  InScratchFolder in;
  if (way == 2) {
    if (text.empty()) return 0;
    const int32_t kind = static_cast<int8_t>(text[0]);
    const int32_t answer = AcceptHandOff(kind, text.substr(1));
    if (answer != 0 && answer != 4) std::abort();
    return 0;
  }
  SetConfigDefaults();
  gStartAction = StartAction::kNormal;
  gCommandLineError.clear();
  gLogFileName[0] = 0;
  if (way == 1) {
    if (!plat::WriteWholeFile("fz.cfg", data + 1, size - 1)) return 0;
    text = "/cfg=fz.cfg";
  }
  (void)IsOptionList(text);
  ParseCommandLine(text);
  if (gStartAction == StartAction::kRefused && gCommandLineError.empty()) std::abort();
  CheckEnds(gHandOffName);
  CheckEnds(gTracksFileName);
  CheckEnds(gMprPattern);
  CheckEnds(gMprSearch);
  CheckEnds(gLogFileName);
  const ConfigBlock& c = gConfig;
  CheckEnds(c.plyName);
  CheckEnds(c.serverIp);
  CheckEnds(c.serverName);
  CheckEnds(c.serverPort);
  CheckEnds(c.serverPass);
  CheckEnds(c.gameName);
  CheckEnds(c.gameIp);
  CheckEnds(c.gamePort);
  CheckEnds(c.gamePass);
  CheckEnds(c.gameAdmin);
  gLogFileName[0] = 0;
  plat::RemoveFile("fz.cfg");
  return 0;
}
