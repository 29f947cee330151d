// The providers this build has, installed over the null objects at the start
// of the program: the interface's reports, the program's own commands, and
// the screens layer's first screen. Every other service answers through its
// null object.
#pragma once

void InstallProviders();
