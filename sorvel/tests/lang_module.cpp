// A language module for the loader tests, following the string convention of
// sorvel/README.md. Built once per language from compile definitions:
//   TEST_LANG_PRIMARY   the primary language "fnKrellon_ModuleLang" reports
//   TEST_LANG_NO_EXPORT leave "fnKrellon_ModuleLang" out
// Every module carries both string forms, so a test can tell when the loader
// serves the form it must not.
//   1  the language's own name (ANSI: an ASCII stand-in for wide languages)
//   2  150 digits "0123456789..."
//   3  250 digits, longer than the loader's 200-character buffers
#include <cstddef>
#include <cstdint>

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

#if TEST_LANG_PRIMARY == 4
constexpr const char* kNameA = "Chinese";
constexpr const char16_t* kNameW = u"\u4E2D\u6587";
#elif TEST_LANG_PRIMARY == 7
constexpr const char* kNameA = "Deutsch";
constexpr const char16_t* kNameW = u"Deutsch (wide)";
#elif TEST_LANG_PRIMARY == 9
constexpr const char* kNameA = "English";
constexpr const char16_t* kNameW = u"English (wide)";
#elif TEST_LANG_PRIMARY == 18
constexpr const char* kNameA = "Korean";
constexpr const char16_t* kNameW = u"\uD55C\uAD6D\uC5B4";
#else
#error "unknown TEST_LANG_PRIMARY"
#endif

template <typename Char, std::size_t N>
struct Digits {
    Char text[N + 1] = {};
    constexpr Digits() {
        for (std::size_t i = 0; i < N; ++i) {
            text[i] = static_cast<Char>('0' + i % 10);
        }
    }
};

constexpr Digits<char, 150> kMediumA;
constexpr Digits<char, 250> kLongA;
constexpr Digits<char16_t, 150> kMediumW;
constexpr Digits<char16_t, 250> kLongW;

template <typename Char>
const Char* Select(std::uint32_t id, const Char* name, const Char* medium, const Char* longText) {
    switch (id) {
        case 1:
            return name;
        case 2:
            return medium;
        case 3:
            return longText;
        default:
            return nullptr;
    }
}

}  // namespace

#ifndef TEST_LANG_NO_EXPORT
MODULE_EXPORT std::uint16_t fnKrellon_ModuleLang() {
    return TEST_LANG_PRIMARY;
}
#endif

MODULE_EXPORT const char* fnKrellon_ModuleStringA(std::uint32_t id) {
    return Select(id, kNameA, kMediumA.text, kLongA.text);
}

MODULE_EXPORT const char16_t* fnKrellon_ModuleStringW(std::uint32_t id) {
    return Select(id, kNameW, kMediumW.text, kLongW.text);
}
