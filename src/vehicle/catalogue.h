// The car catalogue: the 20 cars the program knows and the 13 body models
// whose meshes start-up loads. The names and codes are this program's own.
#pragma once

constexpr int kCarCount = 20;
constexpr int kBodyModelCount = 13;

// Full names (at most 16 characters) and three-letter codes, in catalogue
// order; car i is bit i of the 20-bit car masks.
extern const char* const gCarNames[kCarCount];
extern const char* const gCarCodes[kCarCount];
// Two-letter body-model codes; model i is loaded from "data\veh\<code>.vob".
extern const char* const gBodyModelCodes[kBodyModelCount];

// Index 0..19 of the car with that full name / code, without regard to case;
// -1 when none.
int CarIndexByName(const char* name);
int CarIndexByCode(const char* code);
// The code of the car with that full name, null when none.
const char* CarCodeByName(const char* name);
