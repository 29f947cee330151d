#include "race/gamesession.h"

GameSession* gGameSession = nullptr;
