// The fixed-field writers that go through DataFile, kept apart so that the
// plain text operations need nothing of the file layer.
#include "base/datafile.h"
#include "base/textutil.h"

#include <string>

void WriteFixedString(DataFile& writer, const char* text, int n) {
  if (n < 1) return;
  if (!text) text = "";
  int i = 0;
  for (; i < n - 1 && text[i]; ++i) writer.WriteU8(static_cast<unsigned char>(text[i]));
  for (; i < n; ++i) writer.WriteU8(0);
}

void WritePlainNameField(DataFile& writer, const char* text, int n) {
  if (n < 1) return;
  std::string field(static_cast<size_t>(n), '\0');
  CopyWithoutColourCodes(field.data(), text, n);
  for (char c : field) writer.WriteU8(static_cast<unsigned char>(c));
}
