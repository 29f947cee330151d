// The hand-off of a replay, setup or layout file named on the command line:
// the file is copied into the data folder and, when another copy of the
// program runs, announced to it (setups and layouts) or handed to it to play
// (replays) over the per-user instance socket.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/cmdline.h"
#include "app/messages.h"
#include "base/containers.h"
#include "base/debuglog.h"
#include "base/textsafe.h"
#include "base/textutil.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/msgbox.h"

namespace {

struct FileKind {
  const char* name;
  const char* magic;
  const char* folder;
};
// Index = the hand-off kind.
const FileKind kKinds[5] = {
    {"", "", ""},
    {"SPR", "VTLSPR", "spr"},
    {"MPR", "VTLMPR", "mpr"},
    {"SET", "QMSETT", "setups"},
    {"LYT", "VTLLYT", "layout"},
};

bool Fail(const char* format, const char* kindName = "") {
  char text[160];
  std::snprintf(text, sizeof text, format, kindName);
  ShowFatalError(text);
  return false;
}

// The kind from the last three letters of the line (other characters skipped).
HandOffKind KindOf(const std::string& line) {
  char letters[3];
  int n = 0;
  for (size_t i = line.size(); i > 0 && n < 3; --i) {
    const char c = line[i - 1];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) letters[2 - n++] = static_cast<char>(c & ~0x20);
  }
  if (n < 3) return HandOffKind::kNone;
  for (int k = 1; k <= 4; ++k)
    if (std::memcmp(letters, kKinds[k].name, 3) == 0) return static_cast<HandOffKind>(k);
  return HandOffKind::kNone;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string CurrentFolder() {
  char cwd[PATH_MAX];
  return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
}

std::string ExecutablePath() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

bool HoldsDataFolder(const std::string& folder) {
  struct stat st;
  return !folder.empty() && ::stat((folder + "/data").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

HandOffEnvironment CurrentHandOffEnvironment() {
  HandOffEnvironment env;
  env.socketPath = plat::DefaultInstanceSocketPath();
  env.workingFolder = CurrentFolder();
  env.executablePath = ExecutablePath();
  return env;
}

int HandOffFileToRunningInstance(bool otherInstance, const std::string& commandLine) {
  if (commandLine.empty() || IsOptionList(commandLine)) return 1;
  return HandOffFileToRunningInstance(otherInstance, commandLine, CurrentHandOffEnvironment());
}

int HandOffFileToRunningInstance(bool otherInstance, const std::string& line, const HandOffEnvironment& env) {
  // Nothing, or an option list that is parsed later. A line that starts
  // with a slash but is no run of options is a path.
  if (line.empty() || IsOptionList(line)) return 1;
  // The kind.
  const HandOffKind kind = KindOf(line);
  if (kind == HandOffKind::kNone) return 1;
  gHandOffKind = kind;
  const FileKind& k = kKinds[static_cast<int>(kind)];

  // The file itself.
  if (line.size() > 255) return Fail("%s file name is too long", k.name);
  std::string path;
  for (char c : line)
    if (c != '"') path += c;
  {
    FILE* f = plat::OpenFile(path, "rb");
    if (!f) return Fail("Could not open %s file", k.name);
    unsigned char head[8];
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got < sizeof head) return Fail("%s file is too short", k.name);
    if (std::memcmp(head, k.magic, 6) != 0) return Fail("%s file of unknown format", k.name);
  }
  // The path was given relative to the folder the program was started in;
  // it must still name the file once the program's folder is current.
  if (!path.empty() && path[0] != '/' && !env.workingFolder.empty())
    path = env.workingFolder + "/" + plat::HostPath(path);

  // The program's folder is the one that holds the data folder: the
  // working folder when it has one, else the folder of the program file.
  std::string folder;
  if (HoldsDataFolder(env.workingFolder)) {
    folder = env.workingFolder;
  } else {
    const size_t sep = env.executablePath.rfind('/');
    if (sep == std::string::npos) return Fail("VTL folder error");
    folder = sep == 0 ? std::string("/") : env.executablePath.substr(0, sep);
    if (folder.size() > 255) return Fail("Path is too long");
    if (!HoldsDataFolder(folder)) return Fail("VTL folder error");
  }
  if (folder != env.workingFolder && ::chdir(folder.c_str()) != 0) return Fail("Could not change to VTL folder");

  // The destination in the data folder.
  size_t slash = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i)
    if (IsSeparator(path[i])) slash = i;
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 67) return Fail("%s file name is too long", k.name);
  const std::string dest = std::string("data\\") + k.folder + "\\" + name;

  // A file of that name already there.
  bool copy = true;
  if (plat::FileExists(dest)) {
    const int32_t same = CompareFiles(path, dest);
    if (same == 1) {
      if (!IsReplayHandOff(kind)) {
        plat::ShowMessageBox("No need to save", "The same file already exists", plat::kBoxOk | plat::kBoxIconInformation);
        return 0;
      }
      copy = false;
    } else if (same == 2) {
      const int answer = plat::ShowMessageBox("A different file with the same name already exists",
                                              "Overwrite the existing file?", plat::kBoxYesNo | plat::kBoxIconQuestion);
      if (answer != plat::kBoxAnswerYes) return 0;
    } else {
      return Fail("Error checking files");
    }
  }
  // The copy (the data sub-folder may not exist on a first run).
  if (copy) {
    plat::MakeFolder(std::string("data\\") + k.folder);
    if (!CopyFileBytes(path, dest)) return Fail("Error copying file");
  }

  // A setup or a layout: the running copy's garage rescans its files.
  if (!IsReplayHandOff(kind)) {
    if (otherInstance) plat::SendHandOff(env.socketPath, static_cast<int32_t>(kind), "");
    plat::ShowMessageBox("Copied file", dest.c_str(), plat::kBoxOk | plat::kBoxIconInformation);
    return 0;
  }

  // A replay: this copy plays it, or the running one does.
  std::memset(gHandOffName, 0, sizeof gHandOffName);
  CopyToField(gHandOffName, name.substr(0, name.size() >= 4 ? name.size() - 4 : 0).c_str(), sizeof gHandOffName);
  if (!otherInstance) return 1;
  const plat::InstanceClientResult r = plat::SendHandOff(env.socketPath, static_cast<int32_t>(kind), gHandOffName);
  if (!r.delivered) return Fail("Could not process message");
  switch (r.answer) {
    case 1: plat::SendBringToFront(env.socketPath); return 0;
    case 2: return Fail("VTL is already playing a replay");
    case 3: return Fail("VTL is not in the entry screen");
    case 4: return Fail("Atom error");
    default: return Fail("Could not process message");
  }
}

int32_t AcceptHandOff(int32_t kind, const std::string& name) {
  if (kind < 1 || kind > 4) return 4;
  const auto fileKind = static_cast<HandOffKind>(kind);
  const bool replay = IsReplayHandOff(fileKind);
  // Only a file name of this copy's data folder is taken, never a path.
  if (name.find('\0') != std::string::npos) return 4;
  if (replay ? !IsPlainFileName(name.c_str(), kHandOffNameSize - 1)
             : !(name.empty() || IsPlainFileName(name.c_str(), kHandOffNameSize - 1)))
    return 4;
  return DeliverHandOff(fileKind, name.c_str());
}
