#include "race/rafwriter.h"

int32_t RafWriter::Open(Car& /*car*/) { return 0; }
void RafWriter::WriteFrame(Car& /*car*/) {}
void RafWriter::Close(Car& /*car*/) {}
