/*
 * Loads the colour balance file from the install directory into g_colourBalance by handing the
 * bytes read to ParseColourBalanceFile; failures pass it a null buffer and size 0, so they end in
 * identity tables.
 */
#include <windows.h>

#include <array>
#include <string>

#include "imaging/colour_tables.h"
#include "shared/install_dir.h"

namespace {

// Closes the handle on every way out of the block, including the return after a failed read.
struct FileHandle {
    HANDLE h;
    ~FileHandle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

}  // namespace

int LoadColourBalanceFile(bool batchMode, uint32_t batchIndex) {
    std::wstring path = InstallDirectory();
    if (path.empty()) return ParseColourBalanceFile(nullptr, 0, g_colourBalance);
    for (char c : ColourBalanceFileName(batchMode, batchIndex)) path += static_cast<wchar_t>(c);

    // One byte more than a balance file holds, so that a longer file is told apart.
    std::array<uint8_t, kColourBalanceFileBytes + 1> bytes{};
    size_t size = 0;
    {
        FileHandle file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (file.h == INVALID_HANDLE_VALUE) return ParseColourBalanceFile(nullptr, 0, g_colourBalance);
        // A read may return fewer bytes than asked, so it repeats until end of file or 769 bytes,
        // a size the parser rejects.
        while (size < bytes.size()) {
            DWORD got = 0;
            if (!ReadFile(file.h, bytes.data() + size, static_cast<DWORD>(bytes.size() - size), &got, nullptr))
                return ParseColourBalanceFile(nullptr, 0, g_colourBalance);
            if (got == 0) break;
            size += got;
        }
    }
    return ParseColourBalanceFile(bytes.data(), size, g_colourBalance);
}
