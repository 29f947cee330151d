#include "base/secret.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kKeyBytes = crypto_secretbox_KEYBYTES;
constexpr size_t kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr size_t kMacBytes = crypto_secretbox_MACBYTES;
// No settings value is anywhere near this long; longer forms are refused.
constexpr size_t kMaxPlainBytes = 1024;
constexpr int kB64Variant = sodium_base64_VARIANT_ORIGINAL_NO_PADDING;

const char* EnvOrNull(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

// Makes every missing folder above `path` (mode 0700).
bool MakeParentFolders(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    std::string dir = path.substr(0, i);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool WriteAll(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Reads the key from an existing key file. A file that is not a regular file
// of this user with no rights for group and others, or not exactly one key
// long, is refused.
enum class KeyLoad { Ok, Missing, Refused };

KeyLoad LoadKey(const std::string& path, unsigned char key[kKeyBytes]) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? KeyLoad::Missing : KeyLoad::Refused;
  struct stat st;
  KeyLoad result = KeyLoad::Refused;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
      st.st_size == static_cast<off_t>(kKeyBytes)) {
    size_t got = 0;
    while (got < kKeyBytes) {
      ssize_t r = ::read(fd, key + got, kKeyBytes - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    if (got == kKeyBytes) result = KeyLoad::Ok;
  }
  ::close(fd);
  if (result != KeyLoad::Ok) sodium_memzero(key, kKeyBytes);
  return result;
}

// Makes a new key file. The key is written to a private temporary file first
// and linked into place, so another copy of the program starting at the same
// moment never reads a half-written key; when it wins the race, its key is
// used.
bool CreateKey(const std::string& path, unsigned char key[kKeyBytes]) {
  if (!MakeParentFolders(path)) return false;
  std::string tmp = path + ".XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back(0);
  int fd = ::mkstemp(name.data());  // mode 0600
  if (fd < 0) return false;
  randombytes_buf(key, kKeyBytes);
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, key, kKeyBytes) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  bool linked = ok && ::link(name.data(), path.c_str()) == 0;
  int linkErr = errno;
  ::unlink(name.data());
  if (linked) return true;
  sodium_memzero(key, kKeyBytes);
  if (ok && linkErr == EEXIST) return LoadKey(path, key) == KeyLoad::Ok;
  return false;
}

bool GetKey(bool create, unsigned char key[kKeyBytes]) {
  if (sodium_init() < 0) return false;
  std::string path = SecretKeyFilePath();
  if (path.empty()) return false;
  KeyLoad r = LoadKey(path, key);
  if (r == KeyLoad::Ok) return true;
  if (r == KeyLoad::Missing && create) return CreateKey(path, key);
  return false;
}

}  // namespace

std::string SecretKeyFilePath() {
  if (const char* f = EnvOrNull("VTL_SECRET_KEY_FILE")) return f;
  if (const char* x = EnvOrNull("XDG_CONFIG_HOME"); x && x[0] == '/')
    return std::string(x) + "/vantrel/secret.key";
  const char* home = EnvOrNull("HOME");
  if (!home) {
    if (const passwd* pw = ::getpwuid(::geteuid())) home = pw->pw_dir;
  }
  if (!home || !*home) return {};
  return std::string(home) + "/.config/vantrel/secret.key";
}

bool IsProtectedText(const std::string& text) {
  return text.compare(0, sizeof kProtectedPrefix - 1, kProtectedPrefix) == 0;
}

bool ProtectText(const std::string& plain, size_t padTo, std::string& out) {
  out.clear();
  if (plain.size() > kMaxPlainBytes || padTo > kMaxPlainBytes) return false;
  unsigned char key[kKeyBytes];
  if (!GetKey(true, key)) return false;
  std::vector<unsigned char> msg(plain.begin(), plain.end());
  if (msg.size() < padTo) msg.resize(padTo, 0);
  std::vector<unsigned char> box(kNonceBytes + kMacBytes + msg.size());
  randombytes_buf(box.data(), kNonceBytes);
  crypto_secretbox_easy(box.data() + kNonceBytes, msg.data(), msg.size(), box.data(), key);
  sodium_memzero(key, sizeof key);
  sodium_memzero(msg.data(), msg.size());
  std::vector<char> b64(sodium_base64_ENCODED_LEN(box.size(), kB64Variant));
  sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(), kB64Variant);
  out = kProtectedPrefix;
  out += b64.data();
  return true;
}

bool UnprotectText(const std::string& text, std::string& plain) {
  plain.clear();
  if (!IsProtectedText(text)) return false;
  const char* b64 = text.c_str() + sizeof kProtectedPrefix - 1;
  size_t b64len = text.size() - (sizeof kProtectedPrefix - 1);
  if (b64len == 0) return true;  // an empty sealed value: no password
  std::vector<unsigned char> box(b64len);  // never longer than its text
  size_t boxLen = 0;
  const char* end = nullptr;
  if (sodium_init() < 0 ||
      sodium_base642bin(box.data(), box.size(), b64, b64len, nullptr, &boxLen, &end, kB64Variant) != 0 ||
      end != b64 + b64len || boxLen < kNonceBytes + kMacBytes || boxLen - kNonceBytes - kMacBytes > kMaxPlainBytes)
    return false;
  unsigned char key[kKeyBytes];
  if (!GetKey(false, key)) return false;
  size_t msgLen = boxLen - kNonceBytes - kMacBytes;
  std::vector<unsigned char> msg(msgLen + 1);
  int rc = crypto_secretbox_open_easy(msg.data(), box.data() + kNonceBytes, boxLen - kNonceBytes, box.data(), key);
  sodium_memzero(key, sizeof key);
  if (rc != 0) return false;
  msg[msgLen] = 0;
  plain.assign(reinterpret_cast<const char*>(msg.data()));  // up to the padding
  sodium_memzero(msg.data(), msg.size());
  return true;
}
