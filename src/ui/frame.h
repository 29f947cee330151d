// The frame as the interface draws it. The main loop hands the frame's times
// and the picture's scales over once a frame, before the screen's frame
// function runs (and once before start-up, for the texts start-up shows);
// message lines, boxes, the caret and every text size read them from here,
// so the whole interface sees one "now" a frame.
#pragma once

#include "base/frame.h"

void BeginInterfaceFrame(const FrameTimes& times, const ViewScale& scale);
const FrameTimes& InterfaceTimes();
const ViewScale& InterfaceScale();
