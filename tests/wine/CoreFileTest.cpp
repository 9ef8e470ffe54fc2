// The file half of core, linked in directly and run against the real file system.
#include "logic/Exceptions.h"
#include "logic/ScreenArea.h"
#include "support/Files.h"
#include "support/HeldFile.h"
#include "support/RowName.h"
#include "support/TempDirectory.h"
#include "win32/FileExists.h"
#include "win32/FilePaths.h"
#include "win32/ScreenAreaFile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace {

// What a call raised, in a form gtest can compare and print.
struct Raised {
    std::string className;
    std::string message;
    friend bool operator==(const Raised&, const Raised&) = default;
    // PrintToString quotes and escapes the message, so control characters show in the test output.
    friend std::ostream& operator<<(std::ostream& out, const Raised& raised) {
        return out << raised.className << ": " << testing::PrintToString(raised.message);
    }
};

// An empty result means that the call returned normally. Only the program's own Exception family
// is caught; anything else passes through to GoogleTest, which fails the test.
std::optional<Raised> RaisedBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& failure) {
        return Raised{.className = failure.ClassName(), .message = failure.Message()};
    }
    return std::nullopt;
}

// Another handle on the file, as another program would hold it, letting others read and write.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A bare name, resolved against the current directory that the fixture sets.
constexpr const char* kOldName = "ScreenArea_Old.txt";

// Makes `directory` the current one for as long as the object lives.
class CurrentDirectoryScope {
public:
    // The previous directory is read before the switch, so that the destructor can go back to it.
    explicit CurrentDirectoryScope(const std::string& directory) {
        char previous[MAX_PATH + 1] = {};
        ::GetCurrentDirectoryA(sizeof previous, previous);
        m_previous = previous;
        ::SetCurrentDirectoryA(directory.c_str());
    }
    ~CurrentDirectoryScope() { ::SetCurrentDirectoryA(m_previous.c_str()); }
    // Neither copied nor moved, as a second object would restore the directory a second time, at
    // the wrong moment.
    CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
    CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;
    CurrentDirectoryScope(CurrentDirectoryScope&&) = delete;
    CurrentDirectoryScope& operator=(CurrentDirectoryScope&&) = delete;

private:
    std::string m_previous;
};

// Relative paths throughout, so that the messages' full paths come from the system's expansion. On top of the
// GoogleTest base that each suite needs (plain or parameterised).
template <class Base> class CoreFileFixture : public Base {
protected:
    // Must stay declared before m_current, which takes its path from here. Members are destroyed
    // in reverse order, so the process leaves the directory before TempDirectory is destroyed;
    // Windows does not remove a directory that is still a process's current one.
    TempDirectory m_dir;
    CurrentDirectoryScope m_current{m_dir.Path()};
};

class CoreFileWriteTest : public CoreFileFixture<testing::Test> {};

TEST_F(CoreFileWriteTest, ReplacesALongerFileWithOnlyTheNewBytes) {
    // Longer than the 10 bytes written next, so an open that did not truncate would leave part of
    // this tail behind.
    WriteFileBytes(kOldName, "1280\r\n1024\r\nand a tail that is far longer than any screen area\r\n");
    WriteScreenArea(Widen(kOldName), {.width = 800, .height = 600});
    EXPECT_EQ(ReadFileBytes(kOldName), "800\r\n600\r\n");
}

TEST_F(CoreFileWriteTest, CreatesAMissingFile) {
    // Nothing is written beforehand, so this takes the creating side of CREATE_ALWAYS.
    WriteScreenArea(Widen(kOldName), {.width = 1024, .height = 768});
    EXPECT_EQ(ReadFileBytes(kOldName), "1024\r\n768\r\n");
}

// One cause that keeps WriteScreenArea from opening its file. `before` decides whether a file is
// there at all, and `attributes` matters only if it is.
struct CreateFailureCase {
    const char* name;
    const char* path;
    std::optional<std::string> before; // bytes already there
    DWORD attributes;                  // given to the existing file
    bool heldOpen;                     // by another handle for writing
    DWORD error;                       // what Windows reports, quoted through its own text
    friend void PrintTo(const CreateFailureCase& row, std::ostream* out) { *out << row.name; }
};

class CoreFileCreateFailureTest : public CoreFileFixture<testing::TestWithParam<CreateFailureCase>> {};

// Sets up the obstacle, attempts the write, and then compares both the class and the whole
// message. A file that was there before must also keep its bytes.
TEST_P(CoreFileCreateFailureTest, RaisesEFCreateErrorQuotingFullPathAndSystemText) {
    const CreateFailureCase& row = GetParam();
    if (row.before) {
        WriteFileBytes(row.path, *row.before);
        SetAttributes(row.path, row.attributes);
    }
    // Optional, because only some rows need a second handle and it has to be let go before the end
    // of the test.
    std::optional<HeldFile> held;
    if (row.heldOpen) {
        // This handle shares everything, so the conflict comes from WriteScreenArea, whose share
        // mode 0 cannot be granted while another handle is open.
        ASSERT_TRUE(held.emplace(row.path, GENERIC_WRITE, kShareAll).IsOpen());
    }

    const auto raised = RaisedBy([&] { WriteScreenArea(Widen(row.path), {.width = 800, .height = 600}); });

    // The call got a relative path, so a match shows that the message expands it to the full one.
    const std::string expected = "Cannot create file \"" + FullPath(row.path) + "\". " + SystemMessage(row.error);
    EXPECT_EQ(raised, (Raised{"EFCreateError", expected}));
    // Released first, so that reading the file back does not depend on sharing it with an open
    // writer.
    held.reset();
    // A successful CREATE_ALWAYS would have emptied the file, so unchanged bytes show that the
    // open itself was refused.
    if (row.before) {
        EXPECT_EQ(ReadFileBytes(row.path), *row.before) << "the existing file was touched";
    }
}

// CREATE_ALWAYS creates a file but not its directory, hence the path error in the first row. It
// also refuses to replace a read-only file, which gives the access error in the second.
INSTANTIATE_TEST_SUITE_P(Causes, CoreFileCreateFailureTest,
                         testing::Values(CreateFailureCase{"MissingDirectory", "Missing\\ScreenArea_Old.txt",
                                                           std::nullopt, 0, false, ERROR_PATH_NOT_FOUND},
                                         CreateFailureCase{"ReadOnlyFile", kOldName, "1280\r\n1024\r\n",
                                                           FILE_ATTRIBUTE_READONLY, false, ERROR_ACCESS_DENIED},
                                         CreateFailureCase{"FileHeldOpenForWriting", kOldName, "1280\r\n1024\r\n",
                                                           FILE_ATTRIBUTE_NORMAL, true, ERROR_SHARING_VIOLATION}),
                         RowName{});

struct ReadCase {
    const char* name;
    std::string bytes;
    DWORD attributes;
    bool heldOpenForReading;
    ScreenArea area;
    friend void PrintTo(const ReadCase& row, std::ostream* out) { *out << row.name; }
};

class CoreFileReadTest : public CoreFileFixture<testing::TestWithParam<ReadCase>> {};

// Each row differs in line ends, number form, attributes or a second reader, and each must still
// give the same kind of result: first line width, second line height.
TEST_P(CoreFileReadTest, ReadsWidthThenHeight) {
    const ReadCase& row = GetParam();
    WriteFileBytes(kOldName, row.bytes);
    SetAttributes(kOldName, row.attributes);
    std::optional<HeldFile> held;
    if (row.heldOpenForReading) {
        // A handle that only reads is compatible with ReadScreenArea's FILE_SHARE_READ, so both
        // can be open together.
        ASSERT_TRUE(held.emplace(kOldName, GENERIC_READ, kShareAll).IsOpen());
    }
    EXPECT_EQ(ReadScreenArea(Widen(kOldName)), row.area);
}

// The hand-written row has leading blanks, bare LF line ends and a hexadecimal height: $258 is 2 *
// 256 + 5 * 16 + 8 = 600. The read-only row also lacks a final line end, so its second line is
// settled only by the end of the file.
INSTANTIATE_TEST_SUITE_P(
    Files, CoreFileReadTest,
    testing::Values(ReadCase{"WrittenByTheTool", "1024\r\n768\r\n", FILE_ATTRIBUTE_NORMAL, false, {1024, 768}},
                    ReadCase{"HandWritten", "  800\n$258\n", FILE_ATTRIBUTE_NORMAL, false, {800, 600}},
                    ReadCase{"ReadOnly", "800\r\n600", FILE_ATTRIBUTE_READONLY, false, {800, 600}},
                    ReadCase{"HeldOpenForReading", "800\r\n600\r\n", FILE_ATTRIBUTE_NORMAL, true, {800, 600}}),
    RowName{});

struct OpenFailureCase {
    const char* name;
    const char* path;
    bool create; // write "800\r\n600\r\n" there first
    bool heldOpenForWriting;
    DWORD error;
    friend void PrintTo(const OpenFailureCase& row, std::ostream* out) { *out << row.name; }
};

class CoreFileOpenFailureTest : public CoreFileFixture<testing::TestWithParam<OpenFailureCase>> {};

// The counterpart of the create failures for reading: the message has the same form, with the
// other verb and the other class.
TEST_P(CoreFileOpenFailureTest, RaisesEFOpenErrorQuotingFullPathAndSystemText) {
    const OpenFailureCase& row = GetParam();
    if (row.create) WriteFileBytes(row.path, "800\r\n600\r\n");
    std::optional<HeldFile> held;
    if (row.heldOpenForWriting) {
        // Although this handle shares everything, ReadScreenArea allows others only to read, so a
        // writer that is already there makes its open fail.
        ASSERT_TRUE(held.emplace(row.path, GENERIC_WRITE, kShareAll).IsOpen());
    }

    const auto raised = RaisedBy([&] { ReadScreenArea(Widen(row.path)); });

    const std::string expected = "Cannot open file \"" + FullPath(row.path) + "\". " + SystemMessage(row.error);
    EXPECT_EQ(raised, (Raised{"EFOpenError", expected}));
}

// A missing file and a missing directory give different system errors, and the message must quote
// the right one.
INSTANTIATE_TEST_SUITE_P(Causes, CoreFileOpenFailureTest,
                         testing::Values(OpenFailureCase{"MissingFile", kOldName, false, false, ERROR_FILE_NOT_FOUND},
                                         OpenFailureCase{"MissingDirectory", "Missing\\ScreenArea_Old.txt", false,
                                                         false, ERROR_PATH_NOT_FOUND},
                                         OpenFailureCase{"FileHeldOpenForWriting", kOldName, true, true,
                                                         ERROR_SHARING_VIOLATION}),
                         RowName{});

// 1970-01-01 00:00:00 UTC in FILETIME units (100 ns since 1601).
constexpr ULONGLONG kUnixEpoch = 116444736000000000ULL;

// Makes a file whose times are zero when counted from the Unix epoch, for the row that checks that
// such a file still counts as existing.
void MakeFileFrom1970(const std::string& path) {
    WriteFileBytes(path, "800\r\n600\r\n");
    // The right to write attributes is all that SetFileTime needs.
    HANDLE file = ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // FILETIME holds the 64-bit count in two halves: 0x019DB1DED53E8000 splits into high
    // 0x019DB1DE and low 0xD53E8000.
    const FILETIME epoch{.dwLowDateTime = static_cast<DWORD>(kUnixEpoch & 0xFFFFFFFFULL),
                         .dwHighDateTime = static_cast<DWORD>(kUnixEpoch >> 32)};
    EXPECT_TRUE(::SetFileTime(file, &epoch, &epoch, &epoch));
    ::CloseHandle(file);
    // Read back by path after the handle is closed, to prove that the file system really stored
    // the time. Otherwise the row would pass without testing anything.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
    SYSTEMTIME written{};
    ::FileTimeToSystemTime(&data.ftLastWriteTime, &written);
    ASSERT_EQ(written.wYear, 1970);
}

void MakeFileWith(const std::string& path, DWORD attributes) {
    WriteFileBytes(path, "800\r\n600\r\n");
    SetAttributes(path, attributes);
    // Masked, so that other bits the system sets, such as the archive attribute, do not matter.
    ASSERT_EQ(::GetFileAttributesA(path.c_str()) & attributes, attributes) << "attributes did not stick";
}

struct ExistsCase {
    const char* name;
    // Puts an entry of the wanted kind at `path`, or leaves the path empty of one.
    std::function<void(const std::string& path)> prepare;
    bool exists;
    friend void PrintTo(const ExistsCase& row, std::ostream* out) { *out << row.name; }
};

// Needs no change of current directory, since the path is built from the temporary directory's
// own.
class CoreFileExistsTest : public testing::TestWithParam<ExistsCase> {
protected:
    TempDirectory m_dir;
};

TEST_P(CoreFileExistsTest, FindsOnlyFiles) {
    const std::string path = m_dir / "ScreenArea_New.txt";
    GetParam().prepare(path);
    // A failed ASSERT inside `prepare` returns only from that helper, so the test has to stop here
    // itself.
    if (HasFatalFailure()) return;
    EXPECT_EQ(FileExists(Widen(path)), GetParam().exists);
}

// Attributes and age must not hide a file, while a directory of the same name must not pass for
// one.
INSTANTIATE_TEST_SUITE_P(
    Entries, CoreFileExistsTest,
    testing::Values(
        ExistsCase{"PlainFile", [](const std::string& p) { WriteFileBytes(p, "800\r\n600\r\n"); }, true},
        ExistsCase{"HiddenFile", [](const std::string& p) { MakeFileWith(p, FILE_ATTRIBUTE_HIDDEN); }, true},
        ExistsCase{"ReadOnlyFile", [](const std::string& p) { MakeFileWith(p, FILE_ATTRIBUTE_READONLY); }, true},
        ExistsCase{"FileFrom1970", MakeFileFrom1970, true},
        ExistsCase{"Directory", [](const std::string& p) { MakeDirectory(p); }, false},
        ExistsCase{"MissingEntry", [](const std::string&) {}, false}),
    RowName{});

TEST(CoreFileExeDirectoryTest, IsThisProgramsDirectoryEndingInABackslash) {
    const std::wstring directory = ExeDirectory();
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.back(), L'\\');
    EXPECT_EQ(directory, Widen(TestProgramDirectory()));
    // Checked through the ANSI spelling, so the test program must lie in a folder whose name the
    // code page can spell.
    EXPECT_TRUE(IsDirectory(AnsiSpelling(directory)));
}

} // namespace
