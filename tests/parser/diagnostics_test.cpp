// Messages about the program carry the most recent line number.
#include "diagnostics.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "scratch_files.h"

namespace quillet {
namespace {

// Sends four reports through one reporter, changing its line number in between, then compares the
// whole captured error text at once.
TEST(ReportLineError, LeadingNewlineNumberAndMessageWithoutTrailingNewline) {
    quillet_test::CapturedStream out;
    quillet_test::CapturedStream err;
    Console console(out.get(), err.get());
    LineReporter reporter(console);
    // No line has been set yet, so this expects the reporter to start at 0.
    report_line_error(reporter, "parse error");
    reporter.current_line = 10;
    report_line_error(reporter, "parse error");
    reporter.current_line = 32767;
    report_line_error(reporter, "parser stack overflow");
    // 40000 - 65536 = -25536: the number is signed and must be printed as such, not widened back
    // to 40000.
    reporter.current_line = static_cast<std::int16_t>(-25536);  // line 40000 in 16 bits
    report_line_error(reporter, "parse error");
    EXPECT_EQ(err.text(),
              "\nLine number 0: parse error"
              "\nLine number 10: parse error"
              "\nLine number 32767: parser stack overflow"
              "\nLine number -25536: parse error");
    EXPECT_EQ(out.text(), "");
}

}  // namespace
}  // namespace quillet
