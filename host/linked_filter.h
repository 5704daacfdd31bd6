// The filter's entry points as a FilterApi when the filter is linked into
// the host (the test, bench and fuzz hosts) instead of loaded, so that they
// drive it through the same DriveInstance as the tool.
#pragma once

#include "host/filter_loader.h"
#include "movmeta/abi.h"

namespace movmeta::host {

inline FilterApi LinkedFilterApi() {
    FilterApi api;
    api.GetInfo = &VwGetInfo;
    api.AllocProc = &VwAllocProc;
    api.FreeProc = &VwFreeProc;
    api.SetUser = &VwSetUser;
    api.SetSoRtn = &VwSetSoRtn;
    api.LocalUp = &VwLocalUp;
    api.LocalDown = &VwLocalDown;
    api.GetData = &VwGetData;
    api.SetData = &VwSetData;
    api.StreamOpen = &VwStreamOpen;
    api.StreamSection = &VwStreamSection;
    api.StreamRead = &VwStreamRead;
    api.StreamClose = &VwStreamClose;
    api.SetGlobalOption = &UTSetGlobalOption;
    return api;
}

}  // namespace movmeta::host
