// The compilation run: options, file names, the parse into the temporary
// file, then the assembly file from the data segment, the filtered code and
// the libraries.  The texts of the assembly file are the code generator's.
#include "compiler.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "code_generator.h"
#include "console.h"
#include "diagnostics.h"
#include "file_names.h"
#include "format.h"
#include "option_scanner.h"
#include "output_filter.h"
#include "parser.h"
#include "scanner.h"
#include "switch_character.h"
#include "text_file.h"
#include "variable_table.h"

namespace quillet {

namespace {

constexpr int library_slots = 4;

struct RunSettings {
    std::int32_t code_origin = 0;
    std::int32_t data_origin = 0;
    const char* library_names[library_slots] = {};
    int library_count = 0;
    // An option error or a dropped library was reported.
    bool error_reported = false;
};

// Reads the options; announces each library taken.
RunSettings scan_options(int argc, char** argv, const Console& console) {
    RunSettings settings;
    OptionScanner options;
    for (std::int16_t letter; (letter = next_option(options, argc, argv, option_letters, console)) != options_over;) {
        switch (letter) {
        case 'c': settings.code_origin = origin_value(options.option_argument); break;
        case 'd': settings.data_origin = origin_value(options.option_argument); break;
        case 'l':
            if (settings.library_count == library_slots) {
                console.err("\nError - Maximum number of libraries exceeded.\n");
                settings.error_reported = true;
                break;
            }
            settings.library_names[settings.library_count++] = options.option_argument;
            console.out(format_text("Adding the library: %s\n", options.option_argument));
            break;
        case option_error: settings.error_reported = true; break;  // next_option wrote the message
        default: break;
        }
    }
    return settings;
}

// Whether `a` and `b` name one file: the same file on disk when both exist,
// otherwise the same path once made absolute and normal.
bool same_file(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code error;
    bool a_exists = fs::exists(a, error);
    bool b_exists = fs::exists(b, error);
    if (a_exists && b_exists) {
        return fs::equivalent(a, b, error);
    }
    if (a_exists || b_exists) {
        return false;
    }
    fs::path canonical_a = fs::weakly_canonical(a, error);
    fs::path canonical_b = fs::weakly_canonical(b, error);
    return !error && canonical_a == canonical_b;
}

// Refuses a run that would overwrite the source or read the file it writes.
void refuse_self_overwrite(const char* source_path, const std::string& temp_path, const std::string& asm_path,
                           const RunSettings& settings, const Console& console) {
    for (const std::string* output : {&temp_path, &asm_path}) {
        if (same_file(source_path, *output)) {
            console.fatal(format_text("\nError - Output file would overwrite the basic program: %s.\n", *output));
        }
    }
    for (int i = 0; i < settings.library_count; ++i) {
        if (same_file(settings.library_names[i], asm_path)) {
            console.fatal(format_text("\nError - Library is the output file: %s.\n", settings.library_names[i]));
        }
    }
}

void close_written(TextWriter& file, const std::string& path, const Console& console) {
    if (!file.close()) {
        console.fatal(format_text("\nError - Unable to write file: %s.\n", path));
    }
}

// The usage line, with the options written as this system introduces them.
std::string usage_line(char switch_character) {
    const std::string sw(1, switch_character);
    return "\nUsage: quillet [" + sw + "c origin] [" + sw + "d origin] [" + sw + "l library] basic-program\n";
}

// Returns the status of a run that reached its end.
int compile(int argc, char** argv, const Console& console) {
    console.out("Quillet Version 1.2\n");
    if (argc < 2) {
        console.fatal(usage_line(system_switch_character()));
    }
    const RunSettings settings = scan_options(argc, argv, console);

    // The source is the last word, whatever the options consumed.
    const char* source_path = argv[argc - 1];
    std::unique_ptr<TextReader> source_stream(TextReader::open(source_path));
    if (!source_stream) {
        console.fatal(format_text("\nError - Unable to open basic program: %s.\n", source_path));
    }

    PathParts parts = split_path(source_path);
    parts.extension = ".tmp";
    const std::string temp_path = merge_path(parts);
    parts.extension = ".asm";
    const std::string asm_path = merge_path(parts);
    refuse_self_overwrite(source_path, temp_path, asm_path, settings, console);

    std::unique_ptr<TextWriter> code_stream(TextWriter::create(temp_path.c_str()));
    if (!code_stream) {
        console.fatal(format_text("\nError - Unable to open file: %s.\n", temp_path));
    }

    // The parse writes the code into the temporary file and fills the table.
    VariableTable variables;
    LineReporter reporter(console);
    // Where the filter will drop pairs, noted by the generator as it wrote.
    PairLog pair_log;
    {
        Scanner scanner(*source_stream, variables, console);
        CodeGenerator generator(*code_stream, parts.base_name, settings.code_origin);
        ParserContext context{&scanner, &generator, &reporter};
        parse_program(context);  // syntax errors change nothing in the rest of the run but its status
        pair_log = std::move(generator.pair_log);
    }
    source_stream.reset();
    // The log is used only when it was told of every byte written.
    const bool log_complete = pair_log.describes(code_stream->offset());
    close_written(*code_stream, temp_path, console);
    code_stream.reset();

    std::unique_ptr<TextReader> code_input(TextReader::open(temp_path.c_str()));
    if (!code_input) {
        console.fatal(format_text("\nError - Unable to reopen tmp file: %s.\n", temp_path));
    }
    std::unique_ptr<TextWriter> asm_stream(TextWriter::create(asm_path.c_str()));
    if (!asm_stream) {
        console.fatal(format_text("\nError - Unable to open file: %s.\n", asm_path));
    }

    emit_data_segment(*asm_stream, variables, settings.data_origin);
    variables.clear();
    if (log_complete) {
        copy_without_pairs(*code_input, *asm_stream, pair_log);
    } else {
        copy_filtered(*code_input, *asm_stream);
    }
    code_input.reset();
    std::remove(temp_path.c_str());  // a failed deletion is ignored

    append_libraries(settings.library_names, settings.library_count, *asm_stream, console);
    emit_program_end(*asm_stream);
    close_written(*asm_stream, asm_path, console);
    return settings.error_reported || reporter.error_reported ? status_errors_reported : status_clean;
}

}  // namespace

int run_compiler(int argc, char** argv, std::FILE* out, std::FILE* err) {
    const Console console(out, err);
    try {
        return compile(argc, argv, console);
    } catch (const FatalError&) {
        return status_fatal;
    } catch (const std::bad_alloc&) {
        console.err("Error - Memory allocation failure.\n");
        return status_fatal;
    }
}

}  // namespace quillet
