// The language loader library ships beside the program. The program only
// declares its entry point for loading a language and does not call it, so it
// neither links nor loads the library.
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define TARVEX_SORVEL_CALL __stdcall
#else
#define TARVEX_SORVEL_CALL
#endif

extern "C" std::int32_t TARVEX_SORVEL_CALL fnKrellon_LoadLanguage(std::int32_t langId, const char* folder);
