// Marks the filter's entry points for export. On ELF only these names have
// default visibility (the rest of the library is built hidden); on Windows the
// module-definition file names the exports.
#pragma once

#if defined(_WIN32)
#define MOVMETA_EXPORT
#else
#define MOVMETA_EXPORT __attribute__((visibility("default")))
#endif
