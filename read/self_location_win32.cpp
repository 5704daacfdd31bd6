/*
 * Asks Windows which loaded module contains this code, then cuts that module's path, converted to
 * UTF-8, at its last separator.
 */
#include <windows.h>

#include "read/self_location.h"

namespace movmeta::read {

std::string OwnFolder() {
    HMODULE module = nullptr;
    // The unchanged-refcount flag takes no reference on the module, so no FreeLibrary is owed.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&OwnFolder), &module))
        return {};
    wchar_t buf[32768];
    const DWORD n = GetModuleFileNameW(module, buf, sizeof buf / sizeof buf[0]);
    // A result equal to the buffer size means a truncated path, treated as unknown.
    if (n == 0 || n >= sizeof buf / sizeof buf[0]) return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string path(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), path.data(), bytes, nullptr, nullptr);
    // C:\app\f.dll gives C:\app.
    const size_t sep = path.find_last_of("\\/");
    return sep == std::string::npos ? std::string(".") : path.substr(0, sep);
}

}  // namespace movmeta::read
