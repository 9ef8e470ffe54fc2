#pragma once

#include <string>
#include <string_view>

// A fresh directory under the system's temporary directory, named after the running test, removed with
// everything in it when the object goes. Construct it inside a test (a fixture member will do).
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    // Ends in a backslash, in long-name form, as the tools see their own directory.
    const std::string& Path() const noexcept { return m_path; }
    std::string operator/(std::string_view name) const { return m_path + std::string(name); }

    // Creates a directory inside this one and returns its path, ending in a backslash.
    std::string MakeSubdirectory(std::string_view name) const;

private:
    std::string m_path;
};
