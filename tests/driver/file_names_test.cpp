// Splitting the source path and joining the parts again with a new extension.
#include "file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

struct SplitCase {
    std::string path;
    PathParts parts;
    std::string temp_path;  // the path merged again with ".tmp"
};

TEST(SplitPath, PartsAndTheDerivedTemporaryPath) {
    const std::vector<SplitCase> cases = {
        {"C:\\WORK\\PROG.BAS", {"C:", "\\WORK\\", "PROG", ".BAS"}, "C:\\WORK\\PROG.tmp"},
        {"PROG", {"", "", "PROG", ""}, "PROG.tmp"},
        {"VERYLONGNAME.BAS", {"", "", "VERYLONG", ".BAS"}, "VERYLONG.tmp"},
        {"A.B.C", {"", "", "A.B", ".C"}, "A.B.tmp"},
        {"C:PROG.BAS", {"C:", "", "PROG", ".BAS"}, "C:PROG.tmp"},
        {"  P.BAS", {"", "", "P", ".BAS"}, "P.tmp"},
        {"prog.BASIC", {"", "", "prog", ".BAS"}, "prog.tmp"},
        {"x.", {"", "", "x", "."}, "x.tmp"},
        {".hidden", {"", "", "", ".hid"}, ".tmp"},
        // A dot in the directory never starts an extension.
        {"dir.x/prog", {"", "dir.x/", "prog", ""}, "dir.x/prog.tmp"},
        {"/home/user/work/p.bas", {"", "/home/user/work/", "p", ".bas"}, "/home/user/work/p.tmp"},
        {"a/b\\c.d", {"", "a/b\\", "c", ".d"}, "a/b\\c.tmp"},
        {"dir/", {"", "dir/", "", ""}, "dir/.tmp"},
        {"D:\\LONGFILENAME.EXTENSION", {"D:", "\\", "LONGFILE", ".EXT"}, "D:\\LONGFILE.tmp"},
    };
    for (const SplitCase& c : cases) {
        PathParts parts = split_path(c.path);
        EXPECT_EQ(parts.drive, c.parts.drive) << c.path;
        EXPECT_EQ(parts.directory, c.parts.directory) << c.path;
        EXPECT_EQ(parts.base_name, c.parts.base_name) << c.path;
        EXPECT_EQ(parts.extension, c.parts.extension) << c.path;
        parts.extension = ".tmp";
        EXPECT_EQ(merge_path(parts), c.temp_path) << c.path;
    }
}

TEST(MergePath, AddsWhatThePartsLack) {
    // A directory without its final separator gets a backslash; a drive gives
    // only its letter and a colon.
    EXPECT_EQ(merge_path({"", "WORK", "P", ".asm"}), "WORK\\P.asm");
    EXPECT_EQ(merge_path({"D:", "", "P", ".asm"}), "D:P.asm");
    EXPECT_EQ(merge_path({"D:", "work/", "P", ".asm"}), "D:work/P.asm");
    EXPECT_EQ(merge_path({"", "", "", ""}), "");
}

}  // namespace
}  // namespace quillet
