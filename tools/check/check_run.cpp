/*
 * Runs the checker once from a command line to an exit status. The words are first sorted into one
 * program and a list of libraries; then the program is opened, each library is scanned in full,
 * and the parser-driven check yields its findings, which are printed one per line. The stream for
 * output carries just the help and version texts, while findings and complaints go to the error
 * stream. Errors decide between status 0 and 1, and whatever stops the run early gives 2.
 */
#include "check_run.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "findings.h"
#include "library_scan.h"
#include "parse_watch.h"
#include "text_file.h"
#include "version.h"

namespace quillet::check {

namespace {

// The first line of the help text repeats this one, so a change to the syntax has to be made in
// both.
constexpr const char* usage = "Usage: quillet-check PROG.bas [-l LIBRARY]...\n";

constexpr const char* help =
    "Usage: quillet-check PROG.bas [-l LIBRARY]...\n"
    "\n"
    "Checks a Quillet BASIC program for the mistakes the compiler lets through:\n"
    "syntax errors at the place they really are, with what to write instead;\n"
    "jumps to missing lines, doubled line numbers, loops that do not pair up,\n"
    "names that clash with labels, and code that compiles but probably does not\n"
    "do what was meant. Messages go to the standard error as\n"
    "  PROG.bas:PHYS: error: line N: TEXT   or   PROG.bas:PHYS: warning: line N: TEXT\n"
    "(PHYS the physical line of the file, N the BASIC line number).\n"
    "\n"
    "Options:\n"
    "  -l LIBRARY  a library the program is compiled with: its labels are\n"
    "              checked against the program's variables and routine calls\n"
    "              (repeatable; with -l, every routine called must be defined\n"
    "              by the runtime or one of them)\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status: 0 no error (warnings allowed), 1 errors found, 2 usage error,\n"
    "a file that cannot be read, output that cannot be written, or too little\n"
    "memory.\n";

struct Arguments {
    std::string program;
    std::vector<std::string> libraries;
};

// The result of the write is not looked at here; a failure stays in the stream's error flag, which
// shown() reads for the help and version texts.
void say(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

// 0 to go on; otherwise the exit status of a run that ends here.
int parse_arguments(int argc, char** argv, Arguments& args, std::FILE* out, std::FILE* err) {
    bool have_program = false;
    bool options_over = false;
    // Words are judged from left to right and the first one that settles the run wins: "--help -x"
    // shows the help, "-x --help" is a usage error.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (!options_over && word == "--help") {
            say(out, help);
            // Negative marks a text that still has to reach its stream; run_checker lets shown()
            // turn it into the real status.
            return -1;
        }
        if (!options_over && word == "--version") {
            say(out, std::string("quillet-check (Quillet) ") + project_version + "\n");
            return -1;
        }
        // After this word a name may begin with '-'; a second "--" is then itself taken as the
        // program.
        if (!options_over && word == "--") {
            options_over = true;
            continue;
        }
        // Both spellings work: "-lfoo" gives "foo", and "-l foo" takes the next word unexamined,
        // even one that looks like an option.
        if (!options_over && word.size() >= 2 && word[0] == '-' && word[1] == 'l') {
            if (word.size() > 2) {
                args.libraries.push_back(word.substr(2));
            } else if (i + 1 < argc) {
                args.libraries.push_back(argv[++i]);
            } else {
                say(err, "quillet-check: -l needs a library file\n" + std::string(usage));
                return 2;
            }
            continue;
        }
        // A lone "-" has size 1, so it passes on as a program name.
        if (!options_over && word.size() > 1 && word[0] == '-') {
            say(err, "quillet-check: unknown option " + word + "\n" + usage);
            return 2;
        }
        if (have_program) {
            say(err, "quillet-check: one program at a time (" + args.program + " and " + word + ")\n" + usage);
            return 2;
        }
        args.program = word;
        have_program = true;
    }
    if (!have_program) {
        say(err, usage);
        return 2;
    }
    return 0;
}

int check(const Arguments& args, std::FILE* err) {
    std::unique_ptr<TextReader> source(TextReader::open(args.program.c_str()));
    if (!source) {
        say(err, "quillet-check: cannot read the program " + args.program + "\n");
        return 2;
    }
    std::vector<Library> libraries;
    for (const std::string& path : args.libraries) {
        // A new Library for each path, because scan_library appends its labels to what is there.
        Library library;
        if (!scan_library(path, library)) {
            say(err, "quillet-check: cannot read the library " + path + "\n");
            return 2;
        }
        libraries.push_back(std::move(library));
    }
    bool any_error = false;
    // The findings are complete before the first is printed. Routines are checked for a definition
    // only if a library was named.
    for (const Finding& f : check_program(*source, libraries, !libraries.empty())) {
        const bool error = is_error(f.kind);
        any_error = any_error || error;
        say(err, args.program + ":" + std::to_string(f.physical_line) +
                     (error ? ": error: line " : ": warning: line ") + f.line + ": " + f.text + "\n");
    }
    // These name the library's own path and no BASIC line, and as warnings they leave the exit
    // status alone.
    for (const LibraryFinding& f : check_libraries(libraries)) {
        say(err, f.path + ":" + std::to_string(f.physical_line) + ": warning: " + f.text + "\n");
    }
    return any_error ? 1 : 0;
}

// The help or the version text is the whole of such a run: 0 once it is
// written, 2 (with a line that says why) where it could not be.
int shown(std::FILE* out, std::FILE* err) {
    // The flush forces out buffered text, so a full disk shows up now; the error flag adds a write
    // that failed earlier.
    if (std::fflush(out) == 0 && !std::ferror(out)) {
        return 0;
    }
    // Saved first, since building the message may change errno.
    const int error = errno;
    say(err, std::string("quillet-check: cannot write the output: ") + std::strerror(error) + "\n");
    return 2;
}

}  // namespace

int run_checker(int argc, char** argv, std::FILE* out, std::FILE* err) {
    // Out of memory anywhere, from the command line to the last message, is
    // one clean message: the checker holds no state a half-built finding
    // could spoil, and nothing it destroys while unwinding allocates.
    try {
        Arguments args;
        if (int status = parse_arguments(argc, argv, args, out, err); status != 0) {
            return status < 0 ? shown(out, err) : status;
        }
        return check(args, err);
    } catch (const std::bad_alloc&) {
        say(err, "quillet-check: out of memory\n");
        return 2;
    }
}

}  // namespace quillet::check
