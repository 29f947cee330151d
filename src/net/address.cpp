/*
 * Tests a dotted IPv4 text for the loopback address and the private ranges.
 */
#include "net/address.h"

#include <cstdio>
#include <initializer_list>

bool IsLanAddress(const char* text) {
  if (!text) return false;
  int a, b, c, d;
  char tail;
  // Text after the fourth number fills tail and makes the count 5.
  if (std::sscanf(text, "%d.%d.%d.%d%c", &a, &b, &c, &d, &tail) != 4) return false;
  for (int v : {a, b, c, d})
    if (v < 0 || v > 255) return false;
  if (a == 10) return true;
  if (a == 127 && b == 0 && c == 0 && d == 1) return true;
  if (a == 172 && b >= 16 && b <= 31) return true;
  return a == 192 && b == 168;
}
