/*
 * Predicts what a compiler run must print, return and leave on disk, and compares that with real
 * runs in a scratch directory. check_whole_run writes the input files, builds the expectation from
 * models of the option scan, text mode and pair filter, then runs the compiler twice and checks
 * both records. The code stream itself comes from the real scanner, parser and generator run in
 * memory, so the comparison does not judge the generated instructions. File helpers work on the
 * current directory, so an InScratchDirectory object must exist before they are called.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "code_generator.h"
#include "compiler.h"
#include "console.h"
#include "diagnostics.h"
#include "parser.h"
#include "scanner.h"
#include "text_file.h"
#include "variable_table.h"

namespace quillet_fuzz {

namespace fs = std::filesystem;

namespace {

const std::string source_name = "P.BAS";
const std::string temp_name = "P.tmp";
const std::string asm_name = "P.asm";

// A FILE* that collects what is written to it.
class MemoryStream {
public:
    MemoryStream() : file_(open_memstream(&buffer_, &size_)) {
        if (file_ == nullptr) {
            std::perror("open_memstream");
            std::abort();
        }
    }
    // The stream is closed before the buffer is freed, because closing still writes to the buffer.
    ~MemoryStream() {
        std::fclose(file_);
        std::free(buffer_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::FILE* get() const { return file_; }
    std::string text() {
        // open_memstream brings buffer_ and size_ up to date only on a flush or close, so reading
        // them without this could miss text.
        std::fflush(file_);
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    // Declared last: members are initialized in this order, and open_memstream needs the addresses
    // of buffer_ and size_ after their own initializers have run.
    std::FILE* file_;
};

std::string escaped(std::string_view bytes) {
    std::string out;
    // Taking each byte as unsigned keeps values above 127 from turning negative, so byte 0xe9
    // prints as \xe9.
    for (unsigned char c : bytes) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            out += code;
        }
    }
    return out;
}

// Where two texts part, with a little context from each.
std::string difference(std::string_view expected, std::string_view actual) {
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        ++at;
    }
    // The excerpts start up to 40 bytes before the difference and run for 100: a mismatch at 100
    // shows bytes 60 to 159.
    std::size_t from = at < 40 ? 0 : at - 40;
    std::ostringstream out;
    out << "sizes " << expected.size() << " (expected) and " << actual.size() << " (actual), first difference at "
        << at << "\n  expected: ..." << escaped(expected.substr(std::min(from, expected.size()), 100))
        << "\n  actual:   ..." << escaped(actual.substr(std::min(from, actual.size()), 100));
    return out.str();
}

// At least four digits, and negative origins as their 32-bit pattern: 256 gives "0100", -1 gives
// "ffffffff".
std::string hex_origin(std::int32_t origin) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(static_cast<std::uint32_t>(origin)));
    return digits;
}


// What each code stream must begin with. The base name P is fixed here, so it has to agree with
// source_name and with the name passed to parse_in_memory.
std::string program_header(std::int32_t code_origin) {
    return crlf("\n; Compiled basic program: P\n\n\t.code\n\t.org\th'" + hex_origin(code_origin) +
                "\n\nstart:\n\n\tlcall\tbasint\t; call any initialization code\n");
}

// The messages of a parse: line messages, then at most one fatal limit.  The
// stack overflow ends the parse, so nothing follows it.
void check_parse_messages(const CodeStream& stream) {
    const std::string_view text = stream.messages;
    const std::string_view prefix = "\nLine number ";
    std::size_t at = 0;
    bool overflowed = false;
    while (at < text.size()) {
        FUZZ_CHECK(!overflowed, "a message after the stack overflow: " + escaped(text));
        if (text.substr(at, prefix.size()) != prefix) {
            // Text that is not a line message is accepted only as the fatal message, and only if
            // it is all that remains.
            FUZZ_CHECK(stream.fatal, "unexpected message: " + escaped(text.substr(at)));
            FUZZ_CHECK(text.substr(at) == "flex input buffer overflowed\n",
                       "unexpected fatal message: " + escaped(text.substr(at)));
            return;
        }
        at += prefix.size();
        std::size_t digits_from = at;
        if (at < text.size() && text[at] == '-') {
            ++at;
        }
        long number = 0;
        while (at < text.size() && is_digit(text[at])) {
            number = number * 10 + (text[at++] - '0');
            // Checked after each digit, so a long run of digits fails here before number can
            // overflow.
            FUZZ_CHECK(number <= 32768, "line number out of range: " + escaped(text));
        }
        // Rejects both an empty number and a lone minus sign.
        FUZZ_CHECK(at > digits_from && is_digit(text[at - 1]), "line number missing: " + escaped(text));
        // The bounds are those of a signed 16-bit number: -32768 passes, 32768 without a sign does
        // not.
        FUZZ_CHECK(text[digits_from] == '-' ? number <= 32768 : number <= 32767, "line number out of range");
        if (text.substr(at, 13) == ": parse error") {
            at += 13;
        } else if (text.substr(at, 23) == ": parser stack overflow") {
            at += 23;
            overflowed = true;
        } else {
            FUZZ_CHECK(false, "unknown line message: " + escaped(text.substr(at)));
        }
    }
    // Reaching the end of the text means that no fatal message was met, so a parse marked fatal is
    // a failure here.
    FUZZ_CHECK(!stream.fatal, "fatal parse without its message: " + escaped(text));
}

void check_variables(const std::vector<std::string>& variables) {
    std::set<std::string> seen;
    for (const std::string& name : variables) {
        FUZZ_CHECK(!name.empty() && is_letter(name[0]), "not a name: " + escaped(name));
        for (char c : name) {
            FUZZ_CHECK(is_letter(c) || is_digit(c), "not a name: " + escaped(name));
        }
        // Names are compared in their folded form, so two spellings that fold alike count as one
        // variable.
        FUZZ_CHECK(seen.insert(folded(name)).second, "variable listed twice: " + escaped(name));
    }
}

struct Expected {
    // Matches no acceptable run, since check_record demands a status from 0 to 2.
    int status = -1;
    std::string out;
    std::string err;
    DirectoryImage files;
};

// Follows a run stage by stage and returns early where the run would stop. The status is set to 1
// beforehand, so each early return carries it, and messages are appended in the order in which the
// stages report them.
Expected expected_run(const std::vector<std::string>& words, std::string_view source, const DirectoryImage& inputs) {
    Expected e;
    const OptionOutcome options = scan_options_model(words);
    e.out = "Quillet Version 1.2\n" + options.out;
    e.err = options.err;
    e.files = inputs;
    e.status = 1;
    // This stop comes before the parse, so neither a temporary nor an assembly file is expected,
    // just the inputs.
    for (const std::string& library : options.libraries) {
        if (library == asm_name) {
            e.err += "\nError - Library is the output file: " + library + ".\n";
            return e;
        }
    }

    const CodeStream stream = parse_in_memory(source, "P", options.code_origin);
    FUZZ_CHECK(stream.code.compare(0, program_header(options.code_origin).size(), program_header(options.code_origin)) == 0,
               "the code stream does not begin with the program header: " + escaped(stream.code.substr(0, 200)));
    check_parse_messages(stream);
    check_variables(stream.variables);
    e.err += stream.messages;
    if (stream.fatal) {
        // A fatal parse leaves the code written so far in the temporary file, and no assembly
        // file.
        e.files[temp_name] = stream.code;
        return e;
    }

    // The data segment goes first although its variables are known only after the whole parse;
    // that is why the code is gathered separately before it is joined on.
    std::string assembly = data_segment(stream.variables, options.data_origin) + filtered_copy(stream.code);
    for (const std::string& library : options.libraries) {
        // Only the files written for the run can be opened; the temporary
        // file is gone by the time the libraries are copied.
        auto found = inputs.find(library);
        if (found == inputs.end()) {
            e.err += "Error - Unable to open library: " + library + "\n";
            // The assembly file is expected to stay behind with the libraries copied before the
            // failing one, but without the closing .end line.
            e.files[asm_name] = assembly;
            return e;
        }
        assembly += filtered_copy(found->second);
    }
    assembly += "\r\n\t.end\tstart\r\n";
    e.files[asm_name] = assembly;
    // Reached its end: status 2 when anything was reported on the way.
    e.status = options.err.empty() && stream.messages.empty() ? 0 : 2;
    return e;
}

// The argv pointers lead into the strings of words, which must therefore stay alive and unresized
// during the run.
RunRecord run_once(std::vector<std::string>& words) {
    MemoryStream out;
    MemoryStream err;
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // The closing null pointer is not counted in argc, which is taken from words.
    argv.push_back(nullptr);
    RunRecord record;
    record.status = quillet::run_compiler(static_cast<int>(words.size()), argv.data(), out.get(), err.get());
    record.out = out.text();
    record.err = err.text();
    record.files = directory_image();
    return record;
}

// Two passes are needed: the first finds missing or differing files, the second finds files that
// nobody expected.
void check_files(const DirectoryImage& expected, const DirectoryImage& actual, const char* what) {
    for (const auto& [name, bytes] : expected) {
        auto found = actual.find(name);
        FUZZ_CHECK(found != actual.end(), std::string(what) + ": missing file " + escaped(name));
        FUZZ_CHECK(found->second == bytes, std::string(what) + ": file " + escaped(name) + " differs, " +
                                               difference(bytes, found->second));
    }
    for (const auto& entry : actual) {
        FUZZ_CHECK(expected.count(entry.first) == 1, std::string(what) + ": unexpected file " + escaped(entry.first));
    }
}

void check_record(const Expected& e, const RunRecord& r, const char* what) {
    FUZZ_CHECK(r.status >= 0 && r.status <= 2, std::string(what) + ": status " + std::to_string(r.status));
    FUZZ_CHECK(r.status == e.status, std::string(what) + ": status " + std::to_string(r.status) + ", expected " +
                                         std::to_string(e.status) + "; messages: " + escaped(r.err));
    FUZZ_CHECK(r.out == e.out, std::string(what) + ": standard output, " + difference(e.out, r.out));
    FUZZ_CHECK(r.err == e.err, std::string(what) + ": standard error, " + difference(e.err, r.err));
    // Status 1 is left out because a run that stops early may lack the assembly file or still have
    // the temporary one; the comparison with the expected files covers it.
    if (r.status != 1) {
        FUZZ_CHECK(r.files.count(asm_name) == 1 && r.files.count(temp_name) == 0,
                   std::string(what) + ": a run that reaches its end leaves the assembly file and no temporary file");
    }
    check_files(e.files, r.files, what);
}

// Empty until the first InScratchDirectory creates the directory; later objects reuse the same
// one.
std::string scratch_path;
// The caller's working directory while the scratch directory is entered.
int saved_directory = -1;

void remove_scratch() {
    if (!scratch_path.empty()) {
        // The overload with an error code is used so that a failed removal does not throw out of
        // an exit handler.
        std::error_code error;
        fs::remove_all(scratch_path, error);
    }
}

void leave_scratch() {
    // Resetting saved_directory to -1 makes a second call harmless, so both the destructor and
    // property_failed may call this.
    if (saved_directory >= 0) {
        if (fchdir(saved_directory) != 0) {
            std::perror("fchdir");
        }
        close(saved_directory);
        saved_directory = -1;
    }
}

}  // namespace

void property_failed(const char* condition, const char* file, int line, const std::string& detail) {
    // abort runs no destructors, so the caller's directory has to be restored by hand before it.
    leave_scratch();
    std::fprintf(stderr, "\n==== property failed: %s (%s:%d)\n%s\n", condition, file, line, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

// Objects must not be nested: saved_directory holds a single descriptor, which an inner object
// would overwrite.
InScratchDirectory::InScratchDirectory() {
    if (scratch_path.empty()) {
        const char* tmpdir = std::getenv("TMPDIR");
        // Takes /dev/shm if it is writable, otherwise TMPDIR if set, otherwise /tmp.
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmpdir != nullptr ? tmpdir : "/tmp");
        std::string pattern = base + "/quillet-fuzz-XXXXXX";
        // mkdtemp replaces the six X characters in place, so pattern holds the real name
        // afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("scratch directory");
            std::abort();
        }
        scratch_path = pattern;
        std::atexit(remove_scratch);
    }
    // Kept as a descriptor rather than a path, so that fchdir finds the directory again even if it
    // was renamed.
    saved_directory = open(".", O_RDONLY | O_DIRECTORY);
    if (saved_directory < 0 || chdir(scratch_path.c_str()) != 0) {
        std::perror("scratch directory");
        std::abort();
    }
}

InScratchDirectory::~InScratchDirectory() { leave_scratch(); }

// Rewrites a relative artifact prefix as an absolute one, since runs change the working directory
// and a relative prefix would then point into the scratch directory. The vectors are static
// because argv refers to them after the return; they are not cleared, so this is to be called
// once, before the first change of directory.
void make_artifact_prefix_absolute(int* argc, char*** argv) {
    static std::vector<std::string> words;
    static std::vector<char*> pointers;
    const std::string flag = "-artifact_prefix=";
    const std::string here = fs::current_path().string() + "/";
    bool given = false;
    for (int i = 0; i < *argc; ++i) {
        std::string word = (*argv)[i];
        if (word.rfind(flag, 0) == 0) {
            given = true;
            // With /work as the current directory, "out/" becomes "/work/out/", and an empty
            // prefix becomes "/work/".
            if (word.size() == flag.size() || word[flag.size()] != '/') {
                word = flag + here + word.substr(flag.size());
            }
        }
        words.push_back(word);
    }
    if (!given) {
        // Placed right after the program name, which must be present for this position to exist.
        words.insert(words.begin() + 1, flag + here);
    }
    // Pointers are collected only once words is complete, because adding or inserting strings can
    // move them and leave earlier pointers dangling.
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    *argc = static_cast<int>(words.size());
    *argv = pointers.data();
}

DirectoryImage directory_image() {
    DirectoryImage image;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        std::string name = entry.path().filename().string();
        if (!entry.is_regular_file()) {
            // The marker keeps such an entry visible to check_files, so a directory made by a run
            // shows up as a difference.
            image[name] = "(not a regular file)";
            continue;
        }
        // Binary mode keeps carriage returns and other bytes as they are, which the byte-for-byte
        // comparison relies on.
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        image[name] = bytes.str();
    }
    return image;
}

// Deletes everything in the current directory, whatever it is, so it must be called only while the
// scratch directory is entered.
void empty_directory() {
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        fs::remove_all(entry.path());
    }
}

void write_file(const std::string& name, std::string_view bytes) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    FUZZ_CHECK(file != nullptr, "cannot write " + name);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(), "cannot write " + name);
    std::fclose(file);
}

// Models reading in text mode: the text ends before the first byte 26, and carriage returns are
// dropped wherever they stand, so "a\r\nb" becomes "a\nb".
std::string text_mode(std::string_view bytes) {
    std::string text;
    for (char c : bytes) {
        if (c == 26) {
            break;
        }
        if (c != '\r') {
            text.push_back(c);
        }
    }
    return text;
}

// Puts a carriage return before each newline without looking for one already there: "\r\n" would
// become "\r\r\n", so the input should hold bare newlines.
std::string crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out.push_back('\r');
        }
        out.push_back(c);
    }
    return out;
}

// States the pair filter's result independently of PairFilter: it splits the whole text first and
// then looks ahead by index instead of holding a piece back. Each piece is searched alone, so a
// marker split between two pieces is not found.
std::string filtered_copy(std::string_view bytes) {
    const std::string text = text_mode(bytes);
    // A piece is a line with its newline, or 255 characters of a longer one.
    std::vector<std::string_view> pieces;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = from;
        // A line of 300 characters and its newline gives a piece of 255 and one of 46.
        while (end < text.size() && end - from < 255) {
            if (text[end++] == '\n') {
                break;
            }
        }
        pieces.emplace_back(text.data() + from, end - from);
        from = end;
    }
    // Pieces are handled as zero-terminated texts.
    auto as_text = [](std::string_view piece) { return piece.substr(0, piece.find('\0')); };
    auto holds = [&](std::string_view piece, std::string_view marker) {
        return as_text(piece).find(marker) != std::string_view::npos;
    };
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // A push in the last piece has no partner and is written like any other piece.
        if (!holds(pieces[i], "push\tacc") || i + 1 == pieces.size()) {
            out += crlf(as_text(pieces[i]));
            continue;
        }
        // Stepping i here uses up the partner in either case, so a partner that is itself a push
        // does not start a new pair.
        std::string_view partner = pieces[++i];
        if (!holds(partner, "pop\tacc")) {
            out += crlf(as_text(pieces[i - 1]));
            out += crlf(as_text(partner));
        }
    }
    return out;
}

std::string data_segment(const std::vector<std::string>& variables, std::int32_t data_origin) {
    std::string out = "\r\n; Start of Basic tokens\r\n\t.segment\t.memory\r\n\t.memory\r\n\t.org\th'" +
                      hex_origin(data_origin) + "\r\n";
    for (const std::string& name : variables) {
        // The line break stands before each name, so the last variable's line is ended by the
        // break that opens the program header.
        out += "\r\n" + name + ":\t.rs\t1";
    }
    return out;
}

// Runs the real front end without touching files. The objects holding its results are declared
// outside the try block, so the code, messages and variables gathered before a fatal error can
// still be returned.
CodeStream parse_in_memory(std::string_view source, const std::string& base_name, std::int32_t code_origin) {
    CodeStream result;
    MemoryStream out;
    MemoryStream err;
    const quillet::Console console(out.get(), err.get());
    quillet::TextReader reader(source);
    quillet::VariableTable variables;
    quillet::TextWriter code;
    try {
        quillet::Scanner scanner(reader, variables, console);
        quillet::CodeGenerator generator(code, base_name, code_origin);
        quillet::LineReporter reporter(console);
        quillet::ParserContext context{&scanner, &generator, &reporter};
        quillet::parse_program(context);
    } catch (const quillet::FatalError&) {
        result.fatal = true;
    }
    // Needed before contents, so that the output still buffered in the writer is counted.
    code.flush();
    result.code = code.contents();
    result.messages = err.text();
    result.variables = variables.variable_list();
    FUZZ_CHECK(out.text().empty(), "the parse wrote on the standard output");
    return result;
}

namespace {

// Computes an origin with strtoll, then clamps it to 32 bits: "4294967296" gives 2147483647. As in
// origin_value, the second character alone decides between base 16 and base 10.
std::int32_t origin_model(const std::string& text) {
    int base = text.size() >= 2 && (text[1] == 'x' || text[1] == 'X') ? 16 : 10;
    long long value = std::strtoll(text.c_str(), nullptr, base);
    if (value > INT32_MAX) {
        value = INT32_MAX;
    }
    if (value < INT32_MIN) {
        value = INT32_MIN;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

// Replays the option scan over whole words, with words[0] as the program name. index is the next
// word to take, while word and cursor mark the place inside the one being read; inside_word stays
// true after an unknown letter so that the same word continues.
OptionOutcome scan_options_model(const std::vector<std::string>& words) {
    const std::string option_error = "get command line option: Invalid argument\n";
    OptionOutcome outcome;
    const std::size_t count = words.size();
    std::size_t index = 1;
    bool inside_word = false;
    std::size_t word = 0;
    std::size_t cursor = 0;
    for (;;) {
        if (index >= count) {
            break;
        }
        if (!inside_word) {
            const std::string& w = words[index];
            if (w.empty() || w[0] != '-') {
                break;
            }
            inside_word = true;
            word = index;
            cursor = 1;
            // A word starting with two dashes is consumed and ends the options.
            if (w.size() > 1 && w[1] == '-') {
                ++index;
                break;
            }
        }
        const std::string& w = words[word];
        char letter = cursor < w.size() ? w[cursor] : '\0';
        ++cursor;
        if (letter == '\0') {
            ++index;
            break;
        }
        if (letter != 'c' && letter != 'd' && letter != 'l') {
            outcome.err += option_error;
            // For "-xc5", x is reported, then c is read from the same word and sets the code
            // origin to 5.
            continue;
        }
        ++index;
        std::string argument;
        if (cursor < w.size()) {
            argument = w.substr(cursor);
        } else if (index >= count) {
            outcome.err += option_error;
            // index has reached count here, so the next round leaves the loop.
            continue;
        } else {
            argument = words[index++];
        }
        inside_word = false;
        if (letter == 'c') {
            outcome.code_origin = origin_model(argument);
        } else if (letter == 'd') {
            outcome.data_origin = origin_model(argument);
        } else if (outcome.libraries.size() == 4) {
            outcome.err += "\nError - Maximum number of libraries exceeded.\n";
        } else {
            outcome.libraries.push_back(argument);
            outcome.out += "Adding the library: " + argument + "\n";
        }
    }
    return outcome;
}

// Takes words by value because the program name and the source name are added around the given
// options.
void check_whole_run(std::vector<std::string> words, std::string_view source,
                     const std::vector<std::string_view>& libraries) {
    const InScratchDirectory scratch;
    empty_directory();
    words.insert(words.begin(), "quillet");
    words.push_back(source_name);
    write_file(source_name, source);
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        // Libraries are named L0, L1 and so on by position; options in words must use these names
        // to find them.
        write_file("L" + std::to_string(i), libraries[i]);
    }
    // Taken after the inputs are written and before the first run, because expected_run uses it
    // both as the starting files and as the set of libraries that can be opened.
    const DirectoryImage inputs = directory_image();
    const Expected expected = expected_run(words, source, inputs);

    const RunRecord first = run_once(words);
    check_record(expected, first, "first run");
    // The second run finds the first one's files in place and must not care.
    const RunRecord second = run_once(words);
    check_record(expected, second, "second run");
    FUZZ_CHECK(first.status == second.status && first.out == second.out && first.err == second.err &&
                   first.files == second.files,
               "two runs differ");
    empty_directory();
}

// Splits fuzz data at each separator, so n separators give n + 1 sections, some possibly empty,
// and empty data gives one empty section. The results are views into data, whose bytes must
// outlive them.
std::vector<std::string_view> split_sections(std::string_view data) {
    std::vector<std::string_view> sections;
    const std::string_view separator = "\n@@\n";
    for (;;) {
        std::size_t at = data.find(separator);
        if (at == std::string_view::npos) {
            sections.push_back(data);
            return sections;
        }
        sections.push_back(data.substr(0, at));
        data.remove_prefix(at + separator.size());
    }
}

}  // namespace quillet_fuzz
