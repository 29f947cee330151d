/*
 * Gives the controller, calibration and head-tracker calls empty bodies, so callers run without
 * any device support.
 */
#include "input/standins.h"

void InitControllers() {}
void FreeControllers() {}
void SetDefaultAssignments() {}
void ResetAxisCalibrations(int) {}
void SaveControllerCalibration() {}
void SaveControls() {}
void InitTrackIR() {}
void ReleaseTrackIR() {}
bool TrackIRInUse() { return false; }
void BuildGripCurveTables() {}
