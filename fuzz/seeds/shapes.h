// The seeds of the fuzz targets that read records, packets and streams of
// the program's own making: written with the program's writers where it has
// them (car states, pit states, position packets, reset requests, race
// records, world objects), else as a few well-formed shapes of the bytes
// each target reads.
// Each goes to written/shapes/<target>/<name> in the working folder, in the
// form its target takes (selector bytes first where the target reads them).
#pragma once

bool WriteShapeSeeds();
