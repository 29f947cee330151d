// Axes as the controls read them: a registered controller axis from its
// calibration record, or the mouse as an axis over the picture.
#pragma once

// Clears the calibration records; with keepAxisFields the axis numbers stay.
void ResetAxisCalibrations(int keepAxisFields);
// A calibration record (0..63) or a mouse axis (-3 x, -2 y) as -1..1
// (centred) or 0..1 (pedal); 0 for any other code.
float ReadAxisCentred(int code);
float ReadAxisPedal(int code);
