#include "vehicle/catalogue.h"

#include <strings.h>

const char* const gCarNames[kCarCount] = {
    "Ardent Hatch",   "Bramble Coupe", "Cinder Tourer", "Dune Roadster", "Eskar Sedan",
    "Flint XR",       "Gavel Sport",   "Heron Kart",    "Iridel GT",     "Jorvel Rally",
    "Koril Open",     "Lumen Sprint",  "Merrow Racer",  "Nolen Formula", "Oprey Classic",
    "Pellar Turbo",   "Quarry Buggy",  "Rasko Proto",   "Sylvan Estate", "Tarrow Special",
};

const char* const gCarCodes[kCarCount] = {
    "ARH", "BRC", "CIT", "DUR", "ESK", "FXR", "GAV", "HRK", "IRG", "JRV",
    "KOR", "LUS", "MRW", "NOL", "OPC", "PLT", "QRB", "RSK", "SYE", "TAR",
};

const char* const gBodyModelCodes[kBodyModelCount] = {
    "HA", "CP", "TR", "RD", "SD", "XR", "SP", "KT", "GT", "RL", "OW", "FO", "PR",
};

int CarIndexByName(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kCarCount; ++i)
    if (strcasecmp(gCarNames[i], name) == 0) return i;
  return -1;
}

int CarIndexByCode(const char* code) {
  if (!code) return -1;
  for (int i = 0; i < kCarCount; ++i)
    if (strcasecmp(gCarCodes[i], code) == 0) return i;
  return -1;
}

const char* CarCodeByName(const char* name) {
  int i = CarIndexByName(name);
  return i < 0 ? nullptr : gCarCodes[i];
}
