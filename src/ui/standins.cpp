#include "ui/standins.h"

#include <cstdio>

#include "platform/files.h"
