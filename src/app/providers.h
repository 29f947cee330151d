// The providers this build has, installed over the null objects at the start
// of the program: the interface's reports, the program's own commands, the
// screens layer's first screen, and the input layer's controllers and head
// tracker. Every other service answers through its null object.
#pragma once

void InstallProviders();
