#pragma once
#include <string>

// The directory holding the running executable, without a trailing separator; empty when the
// system does not say.
std::string ExecutableDirectory();
