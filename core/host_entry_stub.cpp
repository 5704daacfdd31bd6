// The host's platform layer also holds the tool's entry point, main(),
// which calls movmeta::host::Main. This library compiles that layer with
// main renamed (core/CMakeLists.txt) and answers the call here, so that
// neither the shared nor the static library carries a main of its own.
#include "host/cli.h"

namespace movmeta::host {

int Main(int, char **) { return 2; }

}  // namespace movmeta::host
