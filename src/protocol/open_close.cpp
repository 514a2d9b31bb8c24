/*
 * Builds the window title and file name used around open, joining only the parts that are set so
 * that no stray blanks appear.
 */
#include "protocol/open_close.h"

bool PageWiseValueSet(const std::wstring& value) { return !value.empty() && value != L" "; }

std::wstring OtherPackageTitle(const std::wstring& brand, const std::wstring& model, const std::wstring& package) {
    std::wstring title;
    if (PageWiseValueSet(brand) && PageWiseValueSet(model)) {
        title = brand + L" " + model;
    } else if (PageWiseValueSet(model)) {
        title = model;
    } else if (PageWiseValueSet(brand)) {
        title = brand;
    }
    if (PageWiseValueSet(package)) title = title.empty() ? package : title + L" " + package;
    return title;
}

std::wstring WithExtension(const std::wstring& name, const std::wstring& extension) {
    const size_t slash = name.find_last_of(L"\\/");
    const size_t dot = name.find_last_of(L'.');
    // A dot before the last slash belongs to a directory: `C:\a.b\scan` gets the extension
    // appended, while `C:\a.b\scan.tmp` has `.tmp` replaced.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return name + extension;
    return name.substr(0, dot) + extension;
}

uint32_t g_noticeTimeoutMs = kNoticeTimeoutMs;
std::wstring g_watchWindowTitle;
