// The car definitions of the content kit: "data\veh\<code>.veh" for the 20
// catalogue cars, five kinds of car (front-drive hatch, rear-drive GT,
// four-wheel-drive rally car, hire kart, formula car) on the kit bodies,
// varied in mass, engine and gearing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

enum CarKind { kHatch, kGrandTourer, kRally, kKart, kFormula };

CarKind KitCarKind(int car);
// The body model index (catalogue order) of the car.
int KitCarBody(int car);
// The grey of the kit skins' light base.
inline constexpr uint8_t kKitSkinBase = 235;
// The car's own colour (R, G, B), one for each car round the colour wheel:
// the stripe of its skin and the paint of its first colour set.
void KitCarColour(int car, uint8_t rgb[3]);

// The definition image of car 0..19: the 8-byte header (six zero bytes and
// the version high byte first) and the stream.
std::vector<uint8_t> MakeCarDefinitionImage(int car);
// The image into a file; false when it cannot be written.
bool WriteCarDefinitionFile(int car, const std::string& path);
// data/veh/<code>.veh for every car under `data`.
bool WriteCarDefinitions(const std::string& data, std::string* err);

}  // namespace kit
