// The computer driver of a race slot as the race state runs it.
#pragma once

class AiDriver;

// One step of dt seconds of the driver; isGivenCar: its car is the one the
// racing-line display follows. The computer drivers are not built yet: a
// driver does nothing.
void UpdateAiDriver(AiDriver* driver, float dt, bool isGivenCar);
