// The manual page lists every kind of finding and every hint under the
// title the checker's tables give it.
#include <gtest/gtest.h>

#include <string>

#include "program_model.h"
#include "syntax_hints.h"
#include "test_text.h"

namespace quillet_test {
namespace {

std::string manual_page() { return read_bytes(std::string(QUILLET_SOURCE_DIR) + "/man/quillet-check.1"); }

TEST(ManualTest, ListsEveryKindOfFinding) {
    const std::string page = manual_page();
    ASSERT_FALSE(page.empty());
    for (const quillet::check::KindRow& row : quillet::check::finding_kinds) {
        EXPECT_NE(page.find(std::string("\n.TP\n") + row.title + "\n"), std::string::npos) << row.title;
    }
}

TEST(ManualTest, ListsEveryHint) {
    const std::string page = manual_page();
    for (const std::string& title : quillet::check::hint_titles()) {
        EXPECT_NE(page.find("\n.TP\n" + title + "\n"), std::string::npos) << title;
    }
}

}  // namespace
}  // namespace quillet_test
