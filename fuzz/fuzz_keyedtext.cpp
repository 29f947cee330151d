// The settings reader over arbitrary bytes: a small table of every value form,
// then the whole "cfg.txt" reader with its follow-up steps.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/config.h"
#include "base/keyedtext.h"

#include "base/debuglog.h"

static const bool gVersionBuilt = (BuildVersionString(), true);

namespace {

struct Fields {
  int32_t i, m, p;
  uint8_t b;
  float f;
  char t[4], n[2], secret[16], one[1];
  uint32_t col;
  int32_t four[4];
} gF;

bool Accept() { return gF.i > 0; }

const KeyedTextKey kKeys[] = {
    IntKey("I ", &gF.i, -3, 3, 0),
    ByteKey("B ", &gF.b, 1, 100, 50),
    MaskedKey("M ", &gF.m, 0x5A, 1),
    PlainIntKey("P ", &gF.p, 0),
    FloatKey("F ", &gF.f, -1.0f, 1.0f, 0.0f, 3),
    TextKey("T ", gF.t, "abc"),
    WithAcceptRead(FileNameKey("N ", gF.n, ""), Accept),
    SecretKey("S ", gF.secret),
    TextKey("O ", gF.one, ""),
    ColourKey("C ", &gF.col, 1, 2, 3),
    FourIntsKey("X ", gF.four, 1, 2, 3, 4),
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    // Never touch the user's own key: a key file that cannot exist (nor be
    // made, even by root) makes protected forms unreadable and unwritable,
    // which are paths worth running too.
    ::setenv("VTL_SECRET_KEY_FILE", "/proc/vtl-fuzz-none/secret.key", 1);
    ::setenv("LANG", "sl_SI.UTF-8", 1);
    return true;
  }();
  (void)once;
  KeyedTextFile::SetDefaults(kKeys);
  KeyedTextFile::Parse(data, size, kKeys);
  (void)KeyedTextFile::Format(kKeys);
  ReadConfigText(data, size);
  // Every text field stays terminated.
  for (const KeyedTextKey& k : kConfigKeys)
    if ((k.form == KeyForm::Text || k.form == KeyForm::FileName || k.form == KeyForm::Secret) &&
        std::memchr(k.target, 0, static_cast<size_t>(k.hi)) == nullptr)
      std::abort();
  return 0;
}
