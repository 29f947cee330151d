// The program's providers, installed over the null objects at the start of
// the program: the interface's reports, the program's own commands, the skin
// holders, the scene, the screens, the input devices, sound, the engine
// files, the plate texts, the track world, the network and its packet
// processors, the force vectors, the car's own steps, the race rules, the
// race session, the computer drivers, the HUD and the in-game screens.
// Remote control, the host's admission and the position batches answer
// through their null objects; the track world installs its body link itself
// when its grid is built.
#pragma once

void InstallProviders();
