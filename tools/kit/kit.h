// The content kit: there is no original content, so every content file the
// program reads but never writes has its writer here. The sample data folder
// and the tests' fixtures are both made with these writers.
#pragma once

#include <string>

namespace kit {

// Writes the whole sample data folder under `root` (root/data/...). Returns
// false with a reason in *err when a file cannot be written.
bool WriteSampleData(const std::string& root, std::string* err);

}  // namespace kit
