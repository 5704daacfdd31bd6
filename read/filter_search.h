// Where a reader finds the filter when its options name none (read.h,
// filter_path): the file an environment variable names, else beside the
// image that holds this library, else beside the program or in the library
// folder of its prefix. Nothing is compiled in as an absolute path, so that
// an installed prefix works wherever it is moved.
#pragma once

#include <string>
#include <vector>

namespace movmeta::read {

// The environment variable that names the filter library.
inline constexpr char kFilterVariable[] = "MOVMETA_FILTER_LIBRARY";

struct FilterSearch {
    std::string path;                 // the filter to load; empty when no place holds one
    std::vector<std::string> looked;  // the places tried, in order
    bool from_variable = false;       // path is kFilterVariable's value
};

FilterSearch FindFilter();

}  // namespace movmeta::read
