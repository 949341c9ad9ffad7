// Source paths and the output files they give, shared by the in-process runs
// and the runs of the program itself.  The paths hold '\', '/' and a drive
// as a DOS user writes them; on POSIX such a name is a file of that name, and
// the outputs land beside it under the same rules.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillet_test {

struct NamingCase {
    std::string source;
    std::string asm_path;
    std::string temp_path;
    const char* base_name;
};

// Directories the cases need beside the scratch directory's files.
inline const std::string& deep_directory() {
    // Directories and paths far longer than DOS allowed are kept whole.
    static const std::string deep = std::string(40, 'd') + "/" + std::string(40, 'e') + "/" + std::string(40, 'f');
    return deep;
}

inline void make_naming_directories() {
    std::filesystem::create_directories("sub");
    std::filesystem::create_directories("x.y");
    std::filesystem::create_directories(deep_directory());
}

// `here` is the scratch directory's absolute path.
inline std::vector<NamingCase> naming_cases(const std::string& here) {
    const std::string& deep = deep_directory();
    return {
        {"P.BAS", "P.asm", "P.tmp", "P"},
        {"MiXeD.BaS", "MiXeD.asm", "MiXeD.tmp", "MiXeD"},
        {"VERYLONGNAME.BAS", "VERYLONG.asm", "VERYLONG.tmp", "VERYLONG"},
        {"A.B.C", "A.B.asm", "A.B.tmp", "A.B"},
        {"PROG", "PROG.asm", "PROG.tmp", "PROG"},
        {"Q.BASIC", "Q.asm", "Q.tmp", "Q"},
        {"sub/prog.bas", "sub/prog.asm", "sub/prog.tmp", "prog"},
        {"x.y/prog", "x.y/prog.asm", "x.y/prog.tmp", "prog"},
        {"sub\\back.bas", "sub\\back.asm", "sub\\back.tmp", "back"},
        {"sub/x.y\\mixed.bas", "sub/x.y\\mixed.asm", "sub/x.y\\mixed.tmp", "mixed"},
        {"x.y\\VERYLONGNAME.BAS", "x.y\\VERYLONG.asm", "x.y\\VERYLONG.tmp", "VERYLONG"},
        {"Z:sub\\drive.bas", "Z:sub\\drive.asm", "Z:sub\\drive.tmp", "drive"},
        {here + "/sub/abs.bas", here + "/sub/abs.asm", here + "/sub/abs.tmp", "abs"},
        {deep + "/deep.bas", deep + "/deep.asm", deep + "/deep.tmp", "deep"},
        {here + "/" + deep + "/deep.bas", here + "/" + deep + "/deep.asm", here + "/" + deep + "/deep.tmp", "deep"},
    };
}

}  // namespace quillet_test
