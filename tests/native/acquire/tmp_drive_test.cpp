// The temporary-drive box's name rules.
#include <gtest/gtest.h>

#include "acquire/tmp_drive.h"

namespace {

// The file part runs from the last backslash of the old name. A typed trailing backslash isn't
// doubled, and an old name without any backslash is kept whole and gets one.
TEST(TempDrive, NewNameIsTheTypedDirectoryAndTheOldFilePart) {
    const struct { const char* typed; const char* old; const char* expect; } cases[] = {
        {"D:\\SPACE", "C:\\WINDOWS\\TEMP\\ORBALUX.TMP", "D:\\SPACE\\ORBALUX.TMP"},
        {"D:\\SPACE\\", "C:\\WINDOWS\\TEMP\\ORBALUX.TMP", "D:\\SPACE\\ORBALUX.TMP"},
        {"E:", "C:\\A\\VERYLONGFILENAME.TMP", "E:\\VERYLONGFILENA"},  // 15 characters with the backslash
        {"E:\\X", "NOSLASH.TMP", "E:\\X\\NOSLASH.TMP"},
        {"", "C:\\T\\F.TMP", "\\F.TMP"},
    };
    for (const auto& c : cases) EXPECT_EQ(TempFileNameIn(c.typed, c.old), c.expect) << c.typed;
}

TEST(TempDrive, CurrentDirectoryIsShownInUpperCase) {
    // The last backslash and what follows are dropped, so both a bare name and one right under the
    // root leave an empty directory.
    EXPECT_EQ(DirectoryPartUpper("c:\\windows\\temp\\orbalux.tmp"), "C:\\WINDOWS\\TEMP");
    EXPECT_EQ(DirectoryPartUpper("orbalux.tmp"), "");
    EXPECT_EQ(DirectoryPartUpper("\\x"), "");
}

}  // namespace
