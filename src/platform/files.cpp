#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>

namespace plat {

namespace {

bool SameNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// Finds `name` in folder `dir` (host path, "" for the working directory) with
// the exact spelling first and then without regard to case.
std::string ResolveComponent(const std::string& dir, const std::string& name) {
  std::string exact = dir.empty() ? name : dir + "/" + name;
  struct stat st;
  if (::lstat(exact.c_str(), &st) == 0) return name;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return name;
  std::string found;
  std::vector<std::string> matches;
  while (dirent* e = ::readdir(d))
    if (SameNoCase(e->d_name, name.c_str())) matches.emplace_back(e->d_name);
  ::closedir(d);
  if (matches.empty()) return name;
  std::sort(matches.begin(), matches.end());  // the choice must not depend on directory order
  return matches.front();
}

}  // namespace

std::string HostPath(const std::string& programPath) {
  std::string p = programPath;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.empty()) return p;
  std::string out;
  size_t pos = 0;
  if (p[0] == '/') {
    out = "/";
    pos = 1;
  }
  bool resolving = true;
  while (pos <= p.size()) {
    size_t next = p.find('/', pos);
    if (next == std::string::npos) next = p.size();
    std::string comp = p.substr(pos, next - pos);
    pos = next + 1;
    if (comp.empty()) continue;
    if (comp == "." || comp == "..") {
      out += (out.empty() || out.back() == '/') ? comp : "/" + comp;
      continue;
    }
    std::string dir = out;
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::string name = resolving ? ResolveComponent(dir, comp) : comp;
    if (resolving) {
      struct stat st;
      std::string full = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
      if (::stat(full.c_str(), &st) != 0) resolving = false;  // the rest is not on disk yet
    }
    if (out.empty() || out.back() == '/')
      out += name;
    else
      out += "/" + name;
  }
  return out;
}

FILE* OpenFile(const std::string& programPath, const char* mode) {
  char m[8];
  size_t n = 0;
  for (const char* c = mode; *c && n < sizeof m - 1; ++c)
    if (*c != 't') m[n++] = *c;
  m[n] = 0;
  return std::fopen(HostPath(programPath).c_str(), m);
}

bool FileExists(const std::string& programPath) {
  struct stat st;
  return ::stat(HostPath(programPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& programPath) {
  struct stat st;
  return ::stat(HostPath(programPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const std::string& programPath) {
  std::string h = HostPath(programPath);
  if (::mkdir(h.c_str(), 0777) == 0) return true;
  return FolderExists(programPath);
}

bool RemoveFile(const std::string& programPath) { return ::unlink(HostPath(programPath).c_str()) == 0; }

int LockFolderForLife(const std::string& programFolder, bool* heldElsewhere) {
  if (heldElsewhere) *heldElsewhere = false;
  const std::string host = programFolder.empty() ? std::string(".") : HostPath(programFolder);
  const int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (heldElsewhere) *heldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return -1;
  }
  return fd;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return std::rename(HostPath(from).c_str(), HostPath(to).c_str()) == 0;
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::vector<uint8_t> data;
  if (!ReadWholeFile(from, data)) return false;
  return WriteWholeFile(to, data.data(), data.size());
}

int64_t FileSize(const std::string& programPath) {
  struct stat st;
  if (::stat(HostPath(programPath).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool ReadWholeFile(const std::string& programPath, std::vector<uint8_t>& out) {
  out.clear();
  FILE* f = OpenFile(programPath, "rb");
  if (!f) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool IsReadOnlyFile(const std::string& programPath) {
  const std::string host = HostPath(programPath);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // No write bit at all counts even for a user whom the system would let
  // write anyway: the file was made read-only on purpose.
  return (st.st_mode & 0222) == 0 || ::access(host.c_str(), W_OK) != 0;
}

bool WriteWholeFile(const std::string& programPath, const void* data, size_t size) {
  if (IsReadOnlyFile(programPath)) return false;
  struct stat old;
  const bool replacing = ::stat(HostPath(programPath).c_str(), &old) == 0 && S_ISREG(old.st_mode);
  std::string tmp = programPath + ".tmp";
  FILE* f = OpenFile(tmp, "wb");
  if (!f) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // The new file takes the place of the old one with the old one's mode.
  if (replacing) ok = ::fchmod(::fileno(f), old.st_mode & 07777) == 0 && ok;
  ok = (std::fflush(f) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = RenameFile(tmp, programPath);
  if (!ok) RemoveFile(tmp);
  return ok;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  bool any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    any = true;
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      any = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  if (any) lines.push_back(cur);
  return lines;
}

// Seconds from 1601-01-01 to 1970-01-01.
static constexpr int64_t kEpochDelta1601 = 11644473600LL;

uint64_t UnixToMinutes1601(int64_t unixSeconds) {
  int64_t s = unixSeconds + kEpochDelta1601;
  return s < 0 ? 0 : static_cast<uint64_t>(s / 60);
}

uint64_t FileTimeMinutes(const std::string& programPath) {
  struct stat st;
  if (::stat(HostPath(programPath).c_str(), &st) != 0) return 0;
  return UnixToMinutes1601(static_cast<int64_t>(st.st_mtime));
}

bool WildcardMatch(const char* pattern, const char* name) {
  // Iterative match with one backtrack point: linear in practice, never recursive.
  const char* starP = nullptr;
  const char* starN = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starP = pattern++;
      starN = name;
    } else if (*pattern == '?' ||
               std::tolower(static_cast<unsigned char>(*pattern)) == std::tolower(static_cast<unsigned char>(*name))) {
      ++pattern;
      ++name;
    } else if (starP) {
      pattern = starP + 1;
      name = ++starN;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // "*.*" matches names without a dot, as on the systems the data came from.
  if (pattern[0] == '.' && pattern[1] == '*' && pattern[2] == 0) return true;
  return *pattern == 0;
}

std::vector<FolderEntry> ListFolder(const std::string& programFolder, const std::string& pattern) {
  std::vector<FolderEntry> out;
  std::string h = HostPath(programFolder);
  DIR* d = ::opendir(h.empty() ? "." : h.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    if (!WildcardMatch(pattern.c_str(), e->d_name)) continue;
    FolderEntry fe;
    fe.name = e->d_name;
    struct stat st;
    std::string full = (h.empty() ? std::string(".") : h) + "/" + fe.name;
    if (::stat(full.c_str(), &st) == 0) {
      fe.isFolder = S_ISDIR(st.st_mode);
      fe.unixTime = static_cast<int64_t>(st.st_mtim.tv_sec);
      fe.nanoseconds = static_cast<int32_t>(st.st_mtim.tv_nsec);
      fe.timeMinutes = UnixToMinutes1601(fe.unixTime);
      fe.size = static_cast<int64_t>(st.st_size);
    }
    out.push_back(std::move(fe));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return out;
}

}  // namespace plat
