/*
 * Looks a received text up in the reason table; an unmatched text comes back as the caller's own
 * pointer.
 */
#include "net/rejectreasons.h"

#include "base/texts.h"

const char* RejectReasonIndex(const char* text, int32_t* found) {
  const int index = FindReasonIndex(text);
  if (index < 0) return text;
  if (found) *found = 1;
  return ReasonText(index);
}

const char* TranslateReasonText(const char* text) { return RejectReasonIndex(text, nullptr); }
