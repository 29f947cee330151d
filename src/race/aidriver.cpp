#include "race/aidriver.h"

void UpdateAiDriver(AiDriver*, float, bool) {}
