// Platform-free rules of the session's open: the other scanning package's window title
// and the transfer file name.
#pragma once
#include <cstdint>
#include <string>

// A "PageWise" value counts as empty when it is "" or a single blank.
bool PageWiseValueSet(const std::wstring& value);
// "Brand Model Package" from the set values (either of brand and model may be missing);
// empty when none is set.
std::wstring OtherPackageTitle(const std::wstring& brand, const std::wstring& model, const std::wstring& package);
// The temporary name with its extension (from the last '.' of the file-name part on)
// replaced by `extension`; appended when the name has none.
std::wstring WithExtension(const std::wstring& name, const std::wstring& extension);

// How long a notice to an outside program's window (the watch program, the other scanning
// package, the companion) waits for the window to take it. A window that processes no messages,
// in any process, would otherwise hold the host's open or close for good; a notice not taken
// in time counts as delivered.
inline constexpr uint32_t kNoticeTimeoutMs = 2000;
// The bound in force (tests shorten it).
extern uint32_t g_noticeTimeoutMs;

// Title of the watch program's window read at the last open (at most 129 characters).
extern std::wstring g_watchWindowTitle;
