// Sorvel: loads one language resource module at a time and serves its strings.
//
// The six functions below are the library's whole interface. They keep one
// process-wide state and are meant for a single thread, like the program that
// ships them.
#pragma once

#include <cstdint>

// 32-bit Windows callers expect stdcall; elsewhere the convention does not exist.
#if defined(_WIN32) && !defined(_WIN64)
#define SORVEL_CALL __stdcall
#else
#define SORVEL_CALL
#endif

// On Windows the names are exported through sorvel.def, which keeps them
// undecorated; elsewhere the build hides every symbol except these.
#if !defined(_WIN32) && defined(SORVEL_BUILDING)
#define SORVEL_API __attribute__((visibility("default")))
#else
#define SORVEL_API
#endif

// Windows string resources are UTF-16; wchar_t is that type only on Windows.
#if defined(_WIN32)
using SorvelWideChar = wchar_t;
#else
using SorvelWideChar = char16_t;
#endif

extern "C" {

// 1 on an NT-family Windows of version 5 or later, 0 everywhere else.
SORVEL_API std::int32_t SORVEL_CALL fnKrellon_OsSupportsUnicode();

// Loads the module for the primary language of langId from folder (empty or
// null: the library search path). 0 on success, 1 on failure.
SORVEL_API std::int32_t SORVEL_CALL fnKrellon_LoadLanguage(std::int32_t langId, const char* folder);

// 1 when folder holds the module for langId and it reports that language.
// The loaded module is left as it is.
SORVEL_API std::int32_t SORVEL_CALL fnKrellon_FindLanguage(std::int32_t langId, const char* folder);

// Releases the loaded module, if any. Always 0.
SORVEL_API std::int32_t SORVEL_CALL fnKrellon_CloseLanguage();

// Reads string id of an ANSI-served module (at most 199 characters) and returns
// its length; copies it with its terminator only when the length is less than
// the low 16 bits of size. 0 when no module is loaded or it is served wide.
SORVEL_API std::int32_t SORVEL_CALL fnKrellon_LoadStringA(std::int32_t id, char* buffer, std::int32_t size);

// Reads string id of a wide-served module (at most 199 characters) and returns
// its length; a non-empty string is copied with its terminator. size is not
// used: buffer must hold 200 wide characters, and no more is ever written.
SORVEL_API std::int32_t SORVEL_CALL fnKrellon_LoadStringW(std::int32_t id, SorvelWideChar* buffer,
                                                          std::int32_t size);

}  // extern "C"
