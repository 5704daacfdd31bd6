// Where this library's own code lies: the folder of the shared library
// (or of the program that linked it statically), to find the filter beside it.
#pragma once

#include <string>

namespace movmeta::read {

// The folder, UTF-8, without a trailing separator; empty when unknown.
std::string OwnFolder();

}  // namespace movmeta::read
