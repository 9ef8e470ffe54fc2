// The failure report for failures the real tools cannot be made to raise from outside, shown by the failure
// probe (tests/probe/), which runs on the same frame as the tools.
#include "support/ChildProcess.h"
#include "support/FailureReport.h"
#include "support/Files.h"
#include "support/RowName.h"
#include "support/WindowInspection.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <regex>
#include <string>

namespace {

constexpr std::size_t kReportMaxLength = 1023;
constexpr const char* kProbe = "failure_probe.exe";

std::string ProbePath() {
    return TestProgramDirectory() + kProbe;
}

// SizeOfImage from the executable's PE header: every code offset inside it is below that.
std::uint32_t ImageSizeOf(const std::string& path) {
    const std::string bytes = ReadFileBytes(path).value_or("");
    IMAGE_DOS_HEADER dos{};
    IMAGE_NT_HEADERS32 nt{};
    if (bytes.size() < sizeof dos) return 0;
    std::memcpy(&dos, bytes.data(), sizeof dos);
    const auto at = static_cast<std::size_t>(dos.e_lfanew);
    if (bytes.size() < at + sizeof nt) return 0;
    std::memcpy(&nt, bytes.data() + at, sizeof nt);
    return nt.OptionalHeader.SizeOfImage;
}

std::uint32_t HexValue(const std::string& digits) {
    return static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
}

ChildResult RunProbe(const std::string& argument) {
    ChildOptions options;
    options.program = ProbePath();
    options.arguments = argument;
    ChildResult run = RunChild(options);
    EXPECT_TRUE(run.started) << "could not start " << options.program;
    return run;
}

// The one failure report the run showed, taken apart; nothing when it showed none or several.
std::optional<FailureReportParts> OnlyReport(const ChildResult& run) {
    EXPECT_TRUE(run.exited) << "still running at the timeout";
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.windows.size(), 1u) << "expected the failure report alone";
    if (run.windows.size() != 1) return std::nullopt;
    const WindowSnapshot& report = run.windows.front();
    EXPECT_EQ(report.className, "#32770");
    EXPECT_EQ(report.caption, "Application Error");
    EXPECT_EQ(report.owner, nullptr);
    auto parts = ParseFailureReport(report.messageBoxText);
    EXPECT_TRUE(parts.has_value()) << "first line is not \"Exception <class> in module <module> at <8 hex>.\": "
                                   << testing::PrintToString(report.messageBoxText);
    return parts;
}

void ExpectRaisedInsideTheProbe(const FailureReportParts& parts) {
    EXPECT_EQ(parts.module, kProbe);
    const std::uint32_t offset = HexValue(parts.offset);
    EXPECT_GT(offset, 0u);
    EXPECT_LT(offset, ImageSizeOf(ProbePath())) << "the offset lies outside " << kProbe;
}

struct ProbeCase {
    const char* name;
    const char* argument;
    const char* className;
    const char* restPattern; // ECMAScript, over everything after the first line
    friend void PrintTo(const ProbeCase& row, std::ostream* out) { *out << row.name; }
};

class FailureProbeTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(FailureProbeTest, ReportsTheFailureAndExitsWith1) {
    const ProbeCase& row = GetParam();

    const ChildResult run = RunProbe(row.argument);

    const auto parts = OnlyReport(run);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->className, row.className);
    ExpectRaisedInsideTheProbe(*parts);
    EXPECT_TRUE(std::regex_match(parts->rest, std::regex(row.restPattern)))
        << testing::PrintToString(parts->rest) << " does not match " << testing::PrintToString(row.restPattern);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureProbeTest,
    testing::Values(ProbeCase{"OutOfMemory", "memory", "EOutOfMemory", "Out of memory\\.\r\n"},
                    // The message goes into the text as it is, never through a formatting function.
                    ProbeCase{"FormatDirectivesInTheMessage", "format", "EConvertError",
                              "'%s%n%d%x%p' is not a valid integer value\\.\r\n"},
                    ProbeCase{"ThrowThroughNoexcept", "terminate", "Exception", "Abnormal program termination\\.\r\n"}),
    RowName{});

// RaiseException raises it inside a system library, which the report names, as it would name the probe for a
// real fault in the probe's code. This process has that library at the same address, so the address in the
// message must be the library's base plus the offset in the first line.
TEST(FailureProbeAccessViolationTest, NamesWhereTheSystemRaisedItAndTheAddressWritten) {
    const ChildResult run = RunProbe("raise");

    const auto parts = OnlyReport(run);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->className, "EAccessViolation");
    const HMODULE raiser = ::GetModuleHandleA(parts->module.c_str());
    ASSERT_NE(raiser, nullptr) << parts->module << " is not loaded here";
    EXPECT_NE(::GetProcAddress(raiser, "RaiseException"), nullptr) << parts->module << " cannot raise";
    std::smatch match;
    ASSERT_TRUE(
        std::regex_match(parts->rest, match,
                         std::regex("Access violation at address ([0-9A-F]{8})\\. Write of address 00000010\\.\r\n")))
        << testing::PrintToString(parts->rest);
    EXPECT_EQ(HexValue(match[1]) - HexValue(parts->offset), reinterpret_cast<std::uintptr_t>(raiser));
}

TEST(FailureProbeLongTest, CutsTheWholeTextTo1023Characters) {
    const ChildResult run = RunProbe("long");

    const auto parts = OnlyReport(run);
    ASSERT_TRUE(parts.has_value());
    const std::string& text = run.windows.front().messageBoxText;
    EXPECT_EQ(text.size(), kReportMaxLength);
    EXPECT_EQ(parts->className, "EConvertError");
    ExpectRaisedInsideTheProbe(*parts);
    const std::size_t firstLine = text.size() - parts->rest.size();
    EXPECT_EQ(parts->rest, std::string(kReportMaxLength - firstLine, 'z'));
}

// A real fault at the probe's own store. Under QEMU's user-mode emulator it reaches Wine as an illegal
// instruction; either way it must end in the report and exit code 1, not in a hang or the system's dialog.
TEST(FailureProbeFaultTest, RealProcessorFaultEndsInTheReport) {
    const ChildResult run = RunProbe("fault");

    const auto parts = OnlyReport(run);
    ASSERT_TRUE(parts.has_value());
    ExpectRaisedInsideTheProbe(*parts);
    const std::regex accessViolation("Access violation at address [0-9A-F]{8}\\. Write of address 00000010\\.\r\n");
    const std::regex external("External exception [0-9A-F]{8}\\.\r\n");
    EXPECT_TRUE((parts->className == "EAccessViolation" && std::regex_match(parts->rest, accessViolation)) ||
                (parts->className == "EExternalException" && std::regex_match(parts->rest, external)))
        << run.windows.front().messageBoxText;
}

} // namespace
