/*
 * Checks how a program's own path is fetched whole and then split into folder and name. The narrow
 * functions take a lead-byte function along, because the second byte of a double-byte character
 * can equal a backslash, colon or full stop; the tests pass either one that knows no lead bytes or
 * one for code page 932. The wide functions need no such help. WholeModulePath is driven by a fake
 * system call that truncates in two ways, and its result goes on to ExeDirectoryOf.
 */
#include "logic/ModulePath.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>

namespace {

// Stands for a single-byte code page: each byte is a character of its own, so 0x5C is a backslash
// wherever it occurs.
bool NoLeadBytes(unsigned char /*byte*/) {
    return false;
}

// Lead bytes of code page 932 (Japanese), whose second bytes include 0x5C, the backslash.
bool ShiftJisLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// `directory` keeps its closing delimiter, so a file name can be appended directly; `title` is the
// name without its extension.
struct PathCase {
    const char* name;
    std::string path;
    IsLeadByteFn isLeadByte;
    std::string directory;
    std::string title;
    friend void PrintTo(const PathCase& row, std::ostream* out) { *out << row.name; }
};

class ModulePathTest : public testing::TestWithParam<PathCase> {};

TEST_P(ModulePathTest, GivesDirectoryAndTitleBase) {
    EXPECT_EQ(ExeDirectoryOf(GetParam().path, GetParam().isLeadByte), GetParam().directory);
    EXPECT_EQ(TitleBaseOf(GetParam().path, GetParam().isLeadByte), GetParam().title);
}

// A colon ends the directory but not the title: DriveOnly gives "D:" and "D:resapply". The title
// stops at the first full stop after the last backslash, so res.apply.exe gives "res", while the
// full stop in the folder v1.2 does not count. TrailByteIsNoBackslash and
// TrailByteCountsWithoutCodePage hold the same bytes and differ only in the lead-byte function.
// The literals are split after a hex escape because it takes in all hex digits that follow: \x2E
// joined to "a" would be one escape.
INSTANTIATE_TEST_SUITE_P(
    Paths, ModulePathTest,
    testing::Values(PathCase{"Plain", "C:\\Tools\\resapply.exe", NoLeadBytes, "C:\\Tools\\", "resapply"},
                    PathCase{"DriveRoot", "D:\\resapply.exe", NoLeadBytes, "D:\\", "resapply"},
                    PathCase{"DriveOnly", "D:resapply.exe", NoLeadBytes, "D:", "D:resapply"},
                    PathCase{"NoDelimiter", "resapply.exe", NoLeadBytes, "", "resapply"},
                    PathCase{"CaseKept", "C:\\Tools\\ResApply.EXE", NoLeadBytes, "C:\\Tools\\", "ResApply"},
                    PathCase{"DotInFolder", "C:\\v1.2\\resapply.exe", NoLeadBytes, "C:\\v1.2\\", "resapply"},
                    PathCase{"FirstDotCuts", "C:\\a\\res.apply.exe", NoLeadBytes, "C:\\a\\", "res"},
                    PathCase{"NoExtension", "C:\\a\\resapply", NoLeadBytes, "C:\\a\\", "resapply"},
                    PathCase{"UncPath", "\\\\server\\share\\resapply.exe", NoLeadBytes, "\\\\server\\share\\",
                             "resapply"},
                    // 0x95 0x5C is one character whose second byte looks like a backslash.
                    PathCase{"TrailByteIsNoBackslash",
                             "C:\\\x95\x5C"
                             "x.exe",
                             ShiftJisLeadByte, "C:\\",
                             "\x95\x5C"
                             "x"},
                    PathCase{"TrailByteCountsWithoutCodePage",
                             "C:\\\x95\x5C"
                             "x.exe",
                             NoLeadBytes, "C:\\\x95\\", "x"},
                    PathCase{"TrailByteIsNoFullStop",
                             "C:\\\x81\x2E"
                             "a.exe",
                             ShiftJisLeadByte, "C:\\",
                             "\x81\x2E"
                             "a"},
                    PathCase{"DoubleByteNameAlone",
                             "\x95\x5C"
                             ".exe",
                             ShiftJisLeadByte, "", "\x95\x5C"},
                    PathCase{"TrailByteIsNoColon",
                             "\x81\x3A"
                             "a.exe",
                             ShiftJisLeadByte, "",
                             "\x81\x3A"
                             "a"}),
    [](const auto& row) { return std::string(row.param.name); });

// Unlike `title` above, `fileName` keeps the extension and drops the drive: D:resapply.exe gives
// resapply.exe. In these rows directory and file name joined give the path again.
struct WidePathCase {
    const char* name;
    std::wstring path;
    std::wstring directory;
    std::wstring fileName;
    friend void PrintTo(const WidePathCase& row, std::ostream* out) { *out << row.name; }
};

class WideModulePathTest : public testing::TestWithParam<WidePathCase> {};

TEST_P(WideModulePathTest, SplitsIntoDirectoryAndFileName) {
    EXPECT_EQ(ExeDirectoryOf(GetParam().path), GetParam().directory);
    EXPECT_EQ(FileNameOf(GetParam().path), GetParam().fileName);
}

// Whole paths have no lead bytes: a letter is a letter, whichever code page would lack it.
INSTANTIATE_TEST_SUITE_P(
    Paths, WideModulePathTest,
    testing::Values(WidePathCase{"Plain", L"C:\\Tools\\resapply.exe", L"C:\\Tools\\", L"resapply.exe"},
                    WidePathCase{"LettersBeyondTheCodePage", L"Z:\\tmp\\Dokumenti Ђорђе Đurić\\ResApply.EXE",
                                 L"Z:\\tmp\\Dokumenti Ђорђе Đurić\\", L"ResApply.EXE"},
                    WidePathCase{"DoubleByteLetters", L"C:\\表\\表.exe", L"C:\\表\\", L"表.exe"},
                    WidePathCase{"DotsInFolderAndName", L"C:\\v1.2\\Res.Apply.exe", L"C:\\v1.2\\", L"Res.Apply.exe"},
                    WidePathCase{"DriveOnly", L"D:resapply.exe", L"D:", L"resapply.exe"},
                    WidePathCase{"NoDelimiter", L"resapply.exe", L"", L"resapply.exe"},
                    WidePathCase{"UncPath", L"\\\\server\\share\\resapply.exe", L"\\\\server\\share\\",
                                 L"resapply.exe"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FirstCharacterLengthTest, CountsALeadByteWithItsTrailByte) {
    // An empty text has no first character, hence 0 and not 1.
    EXPECT_EQ(FirstCharacterLength("", ShiftJisLeadByte), 0U);
    EXPECT_EQ(FirstCharacterLength("ab", ShiftJisLeadByte), 1U);
    EXPECT_EQ(FirstCharacterLength("\x95\x5C"
                                   "a",
                                   ShiftJisLeadByte),
              2U);
    // A lead byte at the very end has no trail byte, so the length must stay 1 and not run past
    // the text.
    EXPECT_EQ(FirstCharacterLength("\x95", ShiftJisLeadByte), 1U);
    EXPECT_EQ(FirstCharacterLength("\x95\x5C", ShiftJisLeadByte), 2U);
}

// Stands in for GetModuleFileNameA: copies as much of `path` as fits, terminated, and returns the count
// copied. `silent` truncation returns the buffer size less one, as some systems do under double-byte code
// pages; otherwise the buffer size, as the documentation says.
template <typename Char> struct FakeModuleFileName {
    std::basic_string<Char> path;
    bool silent = false;
    int calls = 0;

    unsigned long operator()(Char* buffer, unsigned long size) {
        ++calls;
        // Returning first keeps size - 1 below from wrapping round to a huge count and leaves the
        // buffer untouched.
        if (size == 0) return 0;
        // One place is kept for the terminator: a buffer of 261 holds at most 260 characters of
        // the path.
        const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
        path.copy(buffer, copied);
        buffer[copied] = Char{};
        // A silently cut path returns size - 1, which is also the count for a path that just fits:
        // with 261 places both give 260. Only a smaller count proves the path whole, so a caller
        // that gets size - 1 has to ask again with a larger buffer.
        if (copied < path.size()) return silent ? size - 1 : size;
        return static_cast<unsigned long>(copied);
    }
};

class WholeModulePathTest : public testing::TestWithParam<std::size_t> {};

TEST_P(WholeModulePathTest, TakesThePathWhateverItsLengthAndHowTheSystemTruncates) {
    // The rest of the path adds 16 characters, so a parameter of 244 makes 260, which just fits a
    // buffer of 261, and 245 makes 261, which does not.
    const std::string directory = "C:\\" + std::string(GetParam(), 'd') + "\\";
    for (const bool silent : {false, true}) {
        FakeModuleFileName<char> fake{.path = directory + "resapply.exe", .silent = silent};
        EXPECT_EQ(WholeModulePath(std::ref(fake)), fake.path) << (silent ? "silent" : "documented");
        EXPECT_EQ(ExeDirectoryOf(WholeModulePath(std::ref(fake)), NoLeadBytes), directory);
    }
}

TEST_P(WholeModulePathTest, TakesTheWholeUtf16PathAsWell) {
    const std::wstring directory = L"C:\\" + std::wstring(GetParam(), L'ђ') + L"\\";
    for (const bool silent : {false, true}) {
        FakeModuleFileName<wchar_t> fake{.path = directory + L"resapply.exe", .silent = silent};
        EXPECT_EQ(WholeModulePath(std::ref(fake)), fake.path) << (silent ? "silent" : "documented");
        EXPECT_EQ(ExeDirectoryOf(WholeModulePath(std::ref(fake))), directory);
    }
}

// Around the first buffer of 261 bytes and its doublings, and far beyond.
INSTANTIATE_TEST_SUITE_P(Lengths, WholeModulePathTest,
                         testing::Values(1U, 243U, 244U, 245U, 246U, 500U, 1000U, 40000U));

} // namespace
