// The car catalogue: the 20 cars the program knows and the 13 body models
// whose meshes start-up loads. The names, codes and per-car bytes are this
// program's own content.
#pragma once

#include <cstdint>

struct QmeObject;

constexpr int kCarCount = 20;
constexpr int kBodyModelCount = 13;

// Full names (at most 16 characters) and three-letter codes, in catalogue
// order; car i is bit i of the 20-bit car masks.
extern const char* const gCarNames[kCarCount];
extern const char* const gCarCodes[kCarCount];
// The gearbox type of each car (1 H-pattern, 2 motorbike, 3 sequential,
// 4 sequential with ignition cut, 5 paddle shift).
extern const uint8_t gCarGearboxTypes[kCarCount];
// 1 when computer drivers may take the car to a rallycross track.
extern const uint8_t gCarAiRallycross[kCarCount];
// The order car lists show the cars in: entry k is the car shown k-th (a
// permutation of 0..19).
extern const uint8_t gCarDisplayOrder[kCarCount];

// Two-letter body-model codes; model i is loaded from "data\veh\<code>.vob"
// into gBodyObjects[i] (null while not loaded).
extern const char* const gBodyModelCodes[kBodyModelCount];
extern QmeObject* gBodyObjects[kBodyModelCount];

// Index 0..19 of the car with that full name / code, without regard to case;
// -1 when none.
int CarIndexByName(const char* name);
int CarIndexByCode(const char* code);
// The code of the car with that full name, null when none.
const char* CarCodeByName(const char* name);
// The gearbox type / AI-on-rallycross byte of the car with that full name;
// 0 when none.
uint8_t CarGearboxTypeByName(const char* name);
uint8_t CarRallycrossAllowedByName(const char* name);

// The body mesh of the model whose code equals the text exactly (letter case
// counts); null when none or not loaded.
QmeObject* FindBodyModel(const char* modelCode);

// The model lists of the car loader, compared without regard to case: a car
// whose model is not one of the four plain-drawn models gets definition flag
// 0x1; a definition older than the current stream gets the old mesh fixes
// unless its model is one of the two that never needed them.
bool IsPlainDrawnModel(const char* modelCode);
bool ModelSkipsOldMeshFixes(const char* modelCode);

// The built-in car data of car 0..19: the bytes of "data\veh\<code>.veh"
// (eight header bytes, six zero magic bytes and the version high byte first,
// then the definition stream), read on the first request and kept for the
// rest of the run. Any other index, or a car whose file cannot be read,
// gives a null pointer and size 0.
void GetCarDataBlob(int index, const uint8_t** data, uint32_t* size);
// Forgets the kept car data (the next request reads the file again).
void FreeCarDataBlobs();
