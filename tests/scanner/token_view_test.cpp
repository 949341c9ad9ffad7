// token_view, which takes a VARIABLE's length from the scanner instead of
// looking for the end of token_text, against that end itself: after every
// token and every raw read or push-back, on sources with zero, CR, Ctrl-Z
// and high bytes and names long enough to cross the buffer's refills.
#include <random>
#include <string>

#include "scanner_harness.h"

namespace quillet::scanner_test {
namespace {

std::string random_source(std::mt19937& random) {
    std::string source;
    const std::size_t pieces = 20 + random() % 200;
    for (std::size_t i = 0; i < pieces; ++i) {
        switch (random() % 9) {
        case 0: source += std::string(1 + random() % 600, static_cast<char>('a' + random() % 26)); break;
        case 1: source += 'V'; source += std::to_string(random() % 100000); break;
        case 2: source += std::string(1, '\0'); break;
        case 3: source += "\r\n"; break;
        case 4: source += static_cast<char>(0x80 + random() % 128); break;
        case 5: source += " + "; break;
        case 6: source += std::to_string(random() % 70000); break;
        case 7: source += "REM x"; break;
        default: source += std::string(random() % 520, ' '); break;
        }
        if (random() % 50 == 0) {
            source += '\x1a';
        }
    }
    return source;
}

void expect_view_is_text(Scanner& s, const std::string& what) {
    const std::string view(s.token_view());
    ASSERT_EQ(view, std::string_view(s.token_text())) << what;
}

TEST(TokenView, AgreesWithTheTextAfterEveryScannerCall) {
    std::mt19937 random(5);
    for (int round = 0; round < 400; ++round) {
        ScannerRun run(random_source(random));
        const std::string what = "round " + std::to_string(round);
        try {
            for (int step = 0; step < 3000; ++step) {
                const unsigned roll = random() % 10;
                if (roll < 7) {
                    if (run.next() == END_OF_INPUT) {
                        expect_view_is_text(run.scanner(), what);
                        break;
                    }
                } else {
                    const std::int16_t c = run.raw();
                    expect_view_is_text(run.scanner(), what);
                    if (c != end_of_input && roll == 9) {
                        run.push_back(static_cast<char>(c));
                    }
                }
                expect_view_is_text(run.scanner(), what + ", step " + std::to_string(step));
            }
        } catch (const FatalError&) {
            // A buffer limit ends the run; the view was right up to there.
        }
    }
}

}  // namespace
}  // namespace quillet::scanner_test
