// The player-profile and small-settings services now live in their own
// files; this header only forwards to them until its last includer moves.
#pragma once

#include "core/profile.h"
#include "core/smallfiles.h"
