// Test names of parameterised suites made from file names: GoogleTest takes
// only letters, digits and underscores.
#pragma once

#include <cctype>
#include <string>

namespace movmeta::test {

inline std::string AsTestName(std::string name) {
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

}  // namespace movmeta::test
