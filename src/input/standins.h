// Controller, calibration, head-tracker and controls services the spine
// calls before they exist. Stand-ins with the least behaviour: no devices,
// the built-in assignments, nothing saved.
#pragma once

void InitControllers();
void FreeControllers();
void SetDefaultAssignments();
void ResetAxisCalibrations(int keepAxisFields);
void SaveControllerCalibration();
void SaveControls();
void InitTrackIR();
void ReleaseTrackIR();
bool TrackIRInUse();
void BuildGripCurveTables();
