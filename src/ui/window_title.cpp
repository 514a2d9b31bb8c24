/*
 * Joins brand, name and version into one title, with two blanks after a brand and one leading
 * blank without it.
 */
#include "ui/window_title.h"

std::wstring ScannerWindowTitle(std::wstring_view brand, std::wstring_view dsName, std::wstring_view version) {
    std::wstring title;
    if (!brand.empty() && brand.front() != L' ') {
        title += brand;
        title += L' ';
    }
    title += L' ';
    title += dsName;
    title += L' ';
    title += version;
    return title;
}
