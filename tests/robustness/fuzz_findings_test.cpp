// Faults the fuzz targets found, each held by the smallest input that shows
// it.  Both were undefined behaviour that the sanitizer build reports.
#include <string>

#include <gtest/gtest.h>

#include "console.h"
#include "scanner.h"
#include "scratch_files.h"
#include "text_file.h"
#include "token_codes.h"
#include "variable_table.h"

namespace quillet {
namespace {

// A reader on an empty view, which may carry no data pointer at all, has
// nothing to read (it used to copy zero bytes from a null pointer).
TEST(FuzzFindings, ReaderOnEmptyViewReadsNothing) {
    TextReader reader{std::string_view()};
    char block[16] = {};
    EXPECT_EQ(reader.read_block(block, sizeof block), 0);
    EXPECT_EQ(reader.read_block(block, sizeof block), 0);
}

// Raw reads that use up the first block to its last character, then a
// token: the refill compacts a buffer with no character pending, which left
// fill_end at -1 and formed a pointer in front of the buffer.
TEST(FuzzFindings, TokenAfterRawReadsToTheEndOfTheBlock) {
    quillet_test::CapturedStream sink;
    const Console console(sink.get(), sink.get());
    // The first block fills positions 1 to 512: REM takes 1 to 3, the raw
    // reads 4 to 512.
    const std::string source = "REM " + std::string(508, 'x') + "yyyy";
    TextReader reader(source);
    VariableTable variables;
    Scanner scanner(reader, variables, console);

    ASSERT_EQ(next_token(scanner), REM);
    ASSERT_EQ(raw_input_char(scanner), ' ');
    for (int i = 0; i < 508; ++i) {
        ASSERT_EQ(raw_input_char(scanner), 'x');
    }
    EXPECT_EQ(next_token(scanner), VARIABLE);
    EXPECT_STREQ(scanner.token_text(), "yyyy");
    EXPECT_EQ(next_token(scanner), END_OF_INPUT);
}

}  // namespace
}  // namespace quillet
