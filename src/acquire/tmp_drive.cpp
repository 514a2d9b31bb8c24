/*
 * Splits file names at the last backslash and rebuilds them for a directory the user typed.
 */
#include "acquire/tmp_drive.h"

#include <cctype>

int32_t g_tempDriveConfirmed = 0;
uint32_t g_waitingForDrive = 0;

std::string DirectoryPartUpper(const std::string& fileName) {
    const size_t slash = fileName.rfind('\\');
    if (slash == std::string::npos) return {};
    std::string dir = fileName.substr(0, slash);
    // The unsigned cast matters: toupper is undefined for negative char values.
    for (char& c : dir) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return dir;
}

std::string TempFileNameIn(const std::string& typedDirectory, const std::string& oldFileName) {
    std::string dir = typedDirectory.substr(0, kTempDriveTextChars);
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    const size_t slash = oldFileName.rfind('\\');
    const std::string filePart =
        slash == std::string::npos ? "\\" + oldFileName : oldFileName.substr(slash);
    // "C:\TEMP\" with "D:\A.TMP" gives "C:\TEMP\A.TMP", unless a length limit cuts it.
    return dir + filePart.substr(0, kFilePartChars);
}
