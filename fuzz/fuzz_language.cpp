// The language-file reader over arbitrary bytes: applying a file must leave
// every slot on a text shorter than its entry's limit, either the English
// text or one inside the loaded buffer, and reading the header must keep the
// display name inside its field.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetTexts();
  TextsMessages messages;
  ApplyLanguageData(data, size, &messages);
  const char* begin = gLanguageBuffer.data();
  const char* end = begin + gLanguageBuffer.size();
  for (const TranslatedText& entry : gTranslations) {
    const char* text = *entry.slot;
    const bool inBuffer = text >= begin && text < end;
    if (!inBuffer && text != entry.english) abort();
    if (strlen(text) >= entry.maxLength) abort();
  }
  for (const TextsMessage& m : messages) {
    if (m.text.size() > 127) abort();
  }

  const uint16_t codePages[] = {1252, 1250, 1254, 1257, 932, 1251, 1253};
  char name[kLanguageNameSize + 1];
  memset(name, 0x5A, sizeof name);
  if (ParseLanguageHeader(data, size, name, codePages, 7)) {
    if (strnlen(name, kLanguageNameSize) >= static_cast<size_t>(kLanguageNameSize)) abort();
  }
  if (name[kLanguageNameSize] != 0x5A) abort();

  ResetTexts();
  return 0;
}
