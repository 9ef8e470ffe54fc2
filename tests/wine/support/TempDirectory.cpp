/*
 * Gives a test its own scratch directory and takes it down afterwards. The constructor joins the
 * temporary path, the running test's name and the process id, clears and creates that directory,
 * then stores its long form with a trailing backslash. Other paths are built by appending to that
 * string, and the destructor drops the backslash before removing the tree.
 */
#include "TempDirectory.h"

#include "Files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>

namespace {

std::string TestName() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // "Inst/Suite.Works/0" becomes "Inst-Suite.Works-0", which stays a single path component.
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "NoTest";
    // Parameterised names carry slashes.
    for (char& c : name)
        if (c == '/' || c == '\\') c = '-';
    return name;
}

std::string LongPath(const std::string& path) {
    std::string full(32768, '\0');
    const DWORD length = ::GetLongPathNameA(path.c_str(), full.data(), static_cast<DWORD>(full.size()));
    // A length beyond the buffer is the size needed, not text written, so the path is returned
    // unchanged.
    if (length == 0 || length >= full.size()) return path;
    full.resize(length);
    return full;
}

} // namespace

TempDirectory::TempDirectory() {
    char temp[MAX_PATH + 1] = {};
    ::GetTempPathA(sizeof temp, temp);
    const std::string root = std::string(temp) + "restools-tests";
    ::CreateDirectoryA(root.c_str(), nullptr);
    const std::string path = root + "\\" + TestName() + "-" + std::to_string(::GetCurrentProcessId());
    RemoveTree(path); // left over from a run that was killed
    // Must precede LongPath, since GetLongPathNameA fails on a path that does not exist.
    MakeDirectory(path);
    // The temporary directory may be given in 8.3 form; the tools name files by their long path.
    m_path = LongPath(path) + "\\";
}

TempDirectory::~TempDirectory() {
    EXPECT_TRUE(RemoveTree(m_path.substr(0, m_path.size() - 1))) << "could not remove " << m_path;
}

std::string TempDirectory::MakeSubdirectory(std::string_view name) const {
    const std::string path = *this / name;
    MakeDirectory(path);
    return path + "\\";
}
