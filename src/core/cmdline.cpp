/*
 * Turns the start-up line into the global start action, run mode and error text. ParseCommandLine
 * splits it at the slashes into names and values and matches both without regard to case, run
 * modes through FindKeywordIndex. It returns nothing: a refusal shows only as gStartAction 0 with
 * gCommandLineError set.
 */
#include "core/cmdline.h"

#include <strings.h>

#include <cstdio>

#include "platform/files.h"

int32_t gStartAction = 1;
std::string gCommandLineError;
int32_t gRunMode = RUN_NO;
int32_t gHandOffKind = 0;
char gHandOffName[68] = "";
char gMprPattern[32] = "";
char gMprSearch[32] = "";

int FindKeywordIndex(const char* text, const char* const* table, int count) {
  if (!text || count < 1) return -1;
  for (int i = 0; i < count; ++i)
    if (strcasecmp(text, table[i]) == 0) return i;
  return -1;
}

void ParseCommandLine(const std::string& line) {
  // The order must follow the RunMode values, because the index found is stored in gRunMode.
  static const char* const kRunModes[] = {"no", "yes", "nogfx", "invisible"};
  if (line.empty()) return;
  if (line[0] != '/') {
    gCommandLineError = "Invalid command line";
    gStartAction = 0;
    return;
  }
  size_t pos = 1;
  while (pos < line.size()) {
    size_t end = line.find_first_of("=/", pos);
    if (end == std::string::npos) break;
    std::string name = line.substr(pos, end - pos);
    pos = end + 1;
    size_t vend = line.find('/', pos);
    // A value ends at the next slash, so "/dedicated=nogfx /host=x" first yields "nogfx ", whose
    // trailing blank must go before the word can match and give 2.
    std::string value = line.substr(pos, vend == std::string::npos ? std::string::npos : vend - pos);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r' || value.back() == '\n')) value.pop_back();
    pos = vend == std::string::npos ? line.size() : vend + 1;
    if (strcasecmp(name.c_str(), "dedicated") == 0) {
      int m = FindKeywordIndex(value.c_str(), kRunModes, 4);
      if (m < 0) {
        gCommandLineError = "Unknown dedicated option";
        gStartAction = 0;
        return;
      }
      gRunMode = m;
    } else if (strcasecmp(name.c_str(), "host") == 0) {
      gStartAction = 2;
    }
  }
}

int TestDataFolderWritable(const char* folder) {
  char path[96];
  std::snprintf(path, sizeof path, "data\\%s\\file.fl", folder);
  if (FILE* f = plat::OpenFile(path, "wb")) {
    std::fclose(f);
    plat::RemoveFile(path);
    return 0;
  }
  // A failed open leaves two cases: the folder exists but refuses files, or it is missing and
  // making it decides the answer.
  std::snprintf(path, sizeof path, "data\\%s", folder);
  // The folder is there but takes no file: that is a failure, not a success.
  if (plat::FolderExists(path)) return 1;
  return plat::MakeFolder(path) ? 0 : 1;
}

int HandOffFileToRunningInstance(bool, const std::string&) { return 1; }
