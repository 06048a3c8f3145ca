// Drives the loader through its exports, loaded at run time as any caller
// would, against the test language modules built beside this test.
#include "sorvel.h"

// The program's own declaration must agree with the library's: a conflicting
// C declaration fails to compile here.
#include "Sorvel.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The module folders come from a macro set when the test is built. Each subfolder is passed to the
// loader as its folder argument.
const std::string kModulesDir = SORVEL_MODULES_DIR;
const std::string kLangDir = kModulesDir + "/lang";
const std::string kWrongDir = kModulesDir + "/wrong";        // German.dll reporting English
const std::string kNoExportDir = kModulesDir + "/noexport";  // English.dll without fnKrellon_ModuleLang

// Windows language ids, in which the primary language is the low 10 bits: 0x0407 & 0x3FF is 0x007.
// The loader picks a module by that part alone.
constexpr std::int32_t kGerman = 0x0407;
constexpr std::int32_t kEnglish = 0x0409;
constexpr std::int32_t kChinese = 0x0804;
constexpr std::int32_t kKorean = 0x0412;
constexpr std::int32_t kFrench = 0x040C;

// String numbers of the test modules (lang_module.cpp).
constexpr std::int32_t kNameId = 1;
// Strings 2 and 3 hold 150 and 250 digits in the pattern Digits produces. String 99 is absent from
// every module.
constexpr std::int32_t kDigits150Id = 2;
constexpr std::int32_t kDigits250Id = 3;
constexpr std::int32_t kMissingId = 99;

// The four modules kept in kLangDir, scanned to check that exactly the expected one is mapped.
const std::vector<std::string> kLangFiles = {"German.dll", "English.dll", "Chinese.dll", "Korean.dll"};

// With RTLD_NOLOAD, dlopen only returns a handle for an object that is already mapped and never
// loads one. That handle adds a reference, so dlclose is needed to leave the count where the
// loader left it.
bool IsLoaded(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

// Builds a repeating 0-9 pattern, for example a count of 12 gives "012345678901", which lets a cut
// string be compared exactly.
template <typename Char>
std::basic_string<Char> Digits(std::size_t count) {
    std::basic_string<Char> text;
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(static_cast<Char>('0' + i % 10));
    }
    return text;
}

// The read buffers are prefilled with these values, so every byte the library writes shows up,
// including a terminator.
constexpr char kSentinel = '#';
constexpr char16_t kWideSentinel = u'#';

class SorvelTest : public testing::Test {
protected:
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so each export is reached
    // only through dlsym. If a Bind assertion fails, gtest skips the test body.
    void SetUp() override {
        // A fresh load per test, so each starts from an attached library's state.
        library_ = dlopen(SORVEL_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        Bind(osSupportsUnicode, "fnKrellon_OsSupportsUnicode");
        Bind(loadLanguage, "fnKrellon_LoadLanguage");
        Bind(findLanguage, "fnKrellon_FindLanguage");
        Bind(closeLanguage, "fnKrellon_CloseLanguage");
        Bind(loadStringA, "fnKrellon_LoadStringA");
        Bind(loadStringW, "fnKrellon_LoadStringW");
    }

    // The language is closed before the library is unloaded, so its module is released by the
    // library itself. The null checks cover a SetUp that failed before binding.
    void TearDown() override {
        if (library_ != nullptr) {
            if (closeLanguage != nullptr) {
                closeLanguage();
            }
            dlclose(library_);
        }
    }

    // Reads string id through the ANSI export into a sentinel-filled buffer.
    struct AnsiRead {
        std::int32_t length;
        std::vector<char> buffer;
    };
    // The buffer always holds 300 characters, whatever size is passed. This lets tests claim sizes
    // such as 0x10000 + 151 while any write past the claimed size stays visible in the surplus
    // sentinels.
    AnsiRead ReadA(std::int32_t id, std::int32_t size = 256) {
        AnsiRead read{0, std::vector<char>(300, kSentinel)};
        read.length = loadStringA(id, read.buffer.data(), size);
        return read;
    }

    struct WideRead {
        std::int32_t length;
        std::vector<char16_t> buffer;
    };
    // The default of 200 matches the 200-character buffer that the wide export assumes.
    WideRead ReadW(std::int32_t id, std::int32_t size = 200) {
        WideRead read{0, std::vector<char16_t>(300, kWideSentinel)};
        read.length = loadStringW(id, read.buffer.data(), size);
        return read;
    }

    // True only when the library wrote nothing, not even a terminator.
    static bool Untouched(const AnsiRead& read) {
        return std::all_of(read.buffer.begin(), read.buffer.end(), [](char c) { return c == kSentinel; });
    }
    static bool Untouched(const WideRead& read) {
        return std::all_of(read.buffer.begin(), read.buffer.end(),
                           [](char16_t c) { return c == kWideSentinel; });
    }

    // The text up to the terminator, or the whole buffer when there is none.
    static std::string Text(const AnsiRead& read) { return std::string(read.buffer.data()); }
    static std::u16string Text(const WideRead& read) { return std::u16string(read.buffer.data()); }

    // Each pointer takes its type from the declaration in sorvel.h, so calls are checked against
    // the header's signatures. They stay null until Bind sets them.
    decltype(&fnKrellon_OsSupportsUnicode) osSupportsUnicode = nullptr;
    decltype(&fnKrellon_LoadLanguage) loadLanguage = nullptr;
    decltype(&fnKrellon_FindLanguage) findLanguage = nullptr;
    decltype(&fnKrellon_CloseLanguage) closeLanguage = nullptr;
    decltype(&fnKrellon_LoadStringA) loadStringA = nullptr;
    decltype(&fnKrellon_LoadStringW) loadStringW = nullptr;

private:
    // Looks up the export by name and casts it to the declared pointer type. The assertion stops
    // with the export's name when it is missing.
    template <typename Fn>
    void Bind(Fn& function, const char* name) {
        function = reinterpret_cast<Fn>(dlsym(library_, name));
        ASSERT_NE(function, nullptr) << name;
    }

    void* library_ = nullptr;
};

// With nothing loaded, both readers return 0 and write nothing, and closing still returns 0.
TEST_F(SorvelTest, ServesNothingBeforeALanguageIsLoaded) {
    EXPECT_EQ(osSupportsUnicode(), 0);  // not a Windows NT system

    const AnsiRead ansi = ReadA(kNameId);
    EXPECT_EQ(ansi.length, 0);
    EXPECT_TRUE(Untouched(ansi));
    const WideRead wide = ReadW(kNameId);
    EXPECT_EQ(wide.length, 0);
    EXPECT_TRUE(Untouched(wide));
    EXPECT_EQ(closeLanguage(), 0);
}

// An empty or null folder makes the loader fall back to dlopen's own search, so the test needs
// kLangDir on LD_LIBRARY_PATH. After each close the module must be unmapped and reads must return
// 0. The loop covers both folder forms.
TEST_F(SorvelTest, EmptyFolderLoadsThroughTheLibrarySearchPath) {
    const char* searchPath = std::getenv("LD_LIBRARY_PATH");
    ASSERT_TRUE(searchPath != nullptr && std::string(searchPath).find(kLangDir) != std::string::npos)
        << "run through ctest, which puts " << kLangDir << " on LD_LIBRARY_PATH";

    // The cast gives both elements the type const char*, so the braced list deduces a single
    // element type.
    for (const char* folder : {"", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(folder == nullptr ? "null folder" : "empty folder");
        ASSERT_EQ(loadLanguage(kGerman, folder), 0);
        EXPECT_EQ(Text(ReadA(kNameId)), "Deutsch");
        EXPECT_TRUE(IsLoaded(kLangDir + "/German.dll"));

        EXPECT_EQ(closeLanguage(), 0);
        EXPECT_FALSE(IsLoaded(kLangDir + "/German.dll"));
        EXPECT_EQ(ReadA(kNameId).length, 0);
    }
    // FindLanguage returns 1 when the module is found, here through the search path with no
    // language loaded.
    EXPECT_EQ(findLanguage(kGerman, ""), 1);
    EXPECT_EQ(findLanguage(kKorean, ""), 1);
}

// German and English modules are served through the ANSI export and Chinese and Korean through the
// wide one. The export of the other form returns 0 and leaves its buffer untouched.
TEST_F(SorvelTest, LoadsEachLanguageByPrimaryLanguageAndServesItsForm) {
    struct Case {
        std::int32_t langId;
        const char* file;
        bool wide;
        const char* nameA;
        std::u16string nameW;
    };
    // Each case needs a different file from the one before, so every load has to unload the
    // previous module. Only the primary bits count: 0x0C07 & 0x3FF and 0x0407 & 0x3FF are both
    // 0x007, 0x0404 matches 0x0804, and 0x7FFF0412 & 0x3FF is 0x012, as for 0x0412.
    const Case cases[] = {
        {kGerman, "German.dll", false, "Deutsch", u""},
        {kKorean, "Korean.dll", true, "", u"\uD55C\uAD6D\uC5B4"},
        {0x0C07, "German.dll", false, "Deutsch", u""},  // German (Austria)
        {kChinese, "Chinese.dll", true, "", u"\u4E2D\u6587"},
        {kEnglish, "English.dll", false, "English", u""},
        {0x0404, "Chinese.dll", true, "", u"\u4E2D\u6587"},  // Chinese (Taiwan)
        {0x0809, "English.dll", false, "English", u""},      // English (United Kingdom)
        {0x7FFF0412, "Korean.dll", true, "", u"\uD55C\uAD6D\uC5B4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "langId 0x" << std::hex << c.langId);
        ASSERT_EQ(loadLanguage(c.langId, kLangDir.c_str()), 0);

        // The module replaced the previous one.
        for (const std::string& file : kLangFiles) {
            // Exactly one of the four modules is mapped, namely the one named by the case.
            EXPECT_EQ(IsLoaded(kLangDir + "/" + file), file == c.file) << file;
        }

        const AnsiRead ansi = ReadA(kNameId);
        const WideRead wide = ReadW(kNameId);
        if (c.wide) {
            EXPECT_EQ(ansi.length, 0);
            EXPECT_TRUE(Untouched(ansi));
            EXPECT_EQ(wide.length, static_cast<std::int32_t>(c.nameW.size()));
            EXPECT_EQ(Text(wide), c.nameW);
        } else {
            EXPECT_EQ(ansi.length, static_cast<std::int32_t>(std::string(c.nameA).size()));
            EXPECT_EQ(Text(ansi), c.nameA);
            EXPECT_EQ(wide.length, 0);
            EXPECT_TRUE(Untouched(wide));
        }
    }
}

// A refused load returns 1. When the language is known but its module is bad or absent, the
// previous module is released too and reads return 0. An unknown language leaves the previous
// module loaded. Neither a refused load nor the FindLanguage that follows it may leave the refused
// file mapped.
TEST_F(SorvelTest, RefusedLoadReleasesEveryModule) {
    struct Case {
        const char* what;
        std::int32_t langId;
        std::string folder;
        std::string refusedFile;  // empty: no file to load
        bool keepsPrevious;
    };
    const Case cases[] = {
        {"module reporting another language", kGerman, kWrongDir, kWrongDir + "/German.dll", false},
        {"module without the language export", kEnglish, kNoExportDir, kNoExportDir + "/English.dll", false},
        {"no such module", kGerman, kNoExportDir, "", false},
        // Bits 8 and 9 belong to the primary language: 0x207 is not German.
        {"unknown language", 0x0207, kLangDir, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with German loaded, so it can check whether the previous module is
        // released or kept.
        ASSERT_EQ(loadLanguage(kGerman, kLangDir.c_str()), 0);

        EXPECT_EQ(loadLanguage(c.langId, c.folder.c_str()), 1);
        if (!c.refusedFile.empty()) {
            EXPECT_FALSE(IsLoaded(c.refusedFile));
        }
        EXPECT_EQ(IsLoaded(kLangDir + "/German.dll"), c.keepsPrevious);
        // 7 is the length of "Deutsch".
        EXPECT_EQ(ReadA(kNameId).length, c.keepsPrevious ? 7 : 0);

        EXPECT_EQ(findLanguage(c.langId, c.folder.c_str()), 0);
        if (!c.refusedFile.empty()) {
            EXPECT_FALSE(IsLoaded(c.refusedFile));
        }
    }
}

// A refused unknown language keeps the loaded module but clears its wide flag. A wide module is
// then served only through ANSI, which yields its ANSI name.
TEST_F(SorvelTest, UnknownLanguageOnlyClearsTheWideFlag) {
    ASSERT_EQ(loadLanguage(kKorean, kLangDir.c_str()), 0);
    // The Korean name is 3 UTF-16 units long.
    ASSERT_EQ(ReadW(kNameId).length, 3);

    EXPECT_EQ(loadLanguage(kFrench, kLangDir.c_str()), 1);
    EXPECT_TRUE(IsLoaded(kLangDir + "/Korean.dll"));
    const WideRead wide = ReadW(kNameId);
    EXPECT_EQ(wide.length, 0);
    EXPECT_TRUE(Untouched(wide));
    // The Korean module is now served in its ANSI form.
    EXPECT_EQ(Text(ReadA(kNameId)), "Korean");

    ASSERT_EQ(loadLanguage(kGerman, kLangDir.c_str()), 0);
    EXPECT_EQ(loadLanguage(kFrench, kLangDir.c_str()), 1);
    EXPECT_EQ(Text(ReadA(kNameId)), "Deutsch");
}

// FindLanguage only probes. After every case, Korean is still the only mapped module, the probed
// German.dll is unmapped, and the wide read still serves Korean.
TEST_F(SorvelTest, FindLanguageChecksTheModuleAndKeepsTheLoadedOne) {
    ASSERT_EQ(loadLanguage(kKorean, kLangDir.c_str()), 0);

    struct Case {
        std::int32_t langId;
        std::string folder;
        std::int32_t found;
    };
    const Case cases[] = {
        // clang-format off
        {kGerman,      kLangDir,     1},
        {kEnglish,     kLangDir,     1},
        {kChinese,     kLangDir,     1},
        {kKorean,      kLangDir,     1},
        {0x0C07,       kLangDir,     1},  // German (Austria)
        {kFrench,      kLangDir,     0},
        {kGerman,      kWrongDir,    0},
        {kEnglish,     kNoExportDir, 0},
        {kGerman,      kNoExportDir, 0},  // no German.dll there
        {kEnglish,     kWrongDir,    0},  // no English.dll there
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "langId 0x" << std::hex << c.langId << " in " << c.folder);
        EXPECT_EQ(findLanguage(c.langId, c.folder.c_str()), c.found);
    }

    for (const std::string& file : kLangFiles) {
        EXPECT_EQ(IsLoaded(kLangDir + "/" + file), file == "Korean.dll") << file;
    }
    EXPECT_FALSE(IsLoaded(kWrongDir + "/German.dll"));
    EXPECT_EQ(Text(ReadW(kNameId)), u"\uD55C\uAD6D\uC5B4");
}

// The return is the full length, 150, whatever size is passed. Copying happens only when 150 is
// below the low 16 bits of size: 0x10000 + 100 counts as 100 and copies nothing, 0x10000 + 151
// counts as 151 and copies, 0x10000 counts as 0, and -1 counts as 0xFFFF and copies.
TEST_F(SorvelTest, LoadStringACopiesOnlyWhenTheLengthIsBelowSize) {
    ASSERT_EQ(loadLanguage(kEnglish, kLangDir.c_str()), 0);
    const std::string digits150 = Digits<char>(150);

    struct Case {
        std::int32_t size;
        bool copied;
    };
    const Case cases[] = {
        // clang-format off
        {100,           false},
        {150,           false},  // the length must be below size
        {151,           true},
        {0,             false},
        {0x10000 + 100, false},  // only the low 16 bits count
        {0x10000 + 151, true},
        {0x10000,       false},
        {-1,            true},   // 0xFFFF
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        const AnsiRead read = ReadA(kDigits150Id, c.size);
        EXPECT_EQ(read.length, 150);
        if (c.copied) {
            EXPECT_EQ(Text(read), digits150);
            // The terminator is at index 150, so a sentinel at index 151 shows nothing was written
            // past it.
            EXPECT_EQ(read.buffer[151], kSentinel);
        } else {
            EXPECT_TRUE(Untouched(read));
        }
    }
}

// A 250-character string reads as 199. With size 200, 199 is below 200, so it is copied with its
// terminator at index 199. With size 199 it is not below, so nothing is copied.
TEST_F(SorvelTest, StringsAreCutAt199Characters) {
    ASSERT_EQ(loadLanguage(kEnglish, kLangDir.c_str()), 0);
    const AnsiRead longA = ReadA(kDigits250Id, 200);
    EXPECT_EQ(longA.length, 199);
    EXPECT_EQ(Text(longA), Digits<char>(199));
    EXPECT_EQ(longA.buffer[200], kSentinel);
    EXPECT_TRUE(Untouched(ReadA(kDigits250Id, 199)));

    // A missing string reads as empty.
    const AnsiRead missingA = ReadA(kMissingId, 10);
    EXPECT_EQ(missingA.length, 0);
    EXPECT_EQ(missingA.buffer[0], '\0');
    EXPECT_EQ(missingA.buffer[1], kSentinel);

    ASSERT_EQ(loadLanguage(kKorean, kLangDir.c_str()), 0);
    const WideRead longW = ReadW(kDigits250Id);
    EXPECT_EQ(longW.length, 199);
    EXPECT_EQ(Text(longW), Digits<char16_t>(199));
    EXPECT_EQ(longW.buffer[200], kWideSentinel);

    // size is not consulted for wide strings: the buffer holds 200 by contract.
    const WideRead ignoredSize = ReadW(kDigits150Id, 1);
    EXPECT_EQ(ignoredSize.length, 150);
    EXPECT_EQ(Text(ignoredSize), Digits<char16_t>(150));

    // An empty result leaves the caller's buffer alone.
    const WideRead missingW = ReadW(kMissingId);
    EXPECT_EQ(missingW.length, 0);
    EXPECT_TRUE(Untouched(missingW));
}

// Each process gets its own temporary root, named by its pid. TearDown removes it through the
// error_code overload, so a failed removal does not throw.
class SorvelLongFolderTest : public SorvelTest {
protected:
    void SetUp() override {
        SorvelTest::SetUp();
        root_ = fs::temp_directory_path() / ("sorvel-test-" + std::to_string(::getpid()));
        fs::create_directories(root_);
    }
    void TearDown() override {
        SorvelTest::TearDown();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // A folder holding a copy of German.dll whose full module path, with its
    // terminator, takes pathBytes bytes.
    std::string FolderForPathBytes(std::size_t pathBytes) {
        const std::size_t folderLength = pathBytes - 1 - std::string("/German.dll").size();
        const std::string prefix = root_.string() + "/";
        const fs::path folder = prefix + std::string(folderLength - prefix.size(), 'd');
        fs::create_directories(folder);
        fs::copy_file(kLangDir + "/German.dll", folder / "German.dll");
        return folder.string();
    }

    fs::path root_;
};

// A 256-byte module path loads, while 257 bytes is refused. As with other refused loads, the
// module that fitted is released as well. A 5000-character folder is refused by both calls.
TEST_F(SorvelLongFolderTest, FolderWhosePathDoesNotFitIsRefused) {
    const std::string fits = FolderForPathBytes(256);
    const std::string tooLong = FolderForPathBytes(257);

    ASSERT_EQ(loadLanguage(kGerman, fits.c_str()), 0);
    EXPECT_EQ(Text(ReadA(kNameId)), "Deutsch");
    EXPECT_EQ(findLanguage(kGerman, fits.c_str()), 1);

    EXPECT_EQ(loadLanguage(kGerman, tooLong.c_str()), 1);
    EXPECT_FALSE(IsLoaded(fits + "/German.dll"));
    EXPECT_FALSE(IsLoaded(tooLong + "/German.dll"));
    EXPECT_EQ(ReadA(kNameId).length, 0);
    EXPECT_EQ(findLanguage(kGerman, tooLong.c_str()), 0);

    const std::string huge(5000, 'x');
    EXPECT_EQ(loadLanguage(kKorean, huge.c_str()), 1);
    EXPECT_EQ(findLanguage(kKorean, huge.c_str()), 0);
}

}  // namespace
