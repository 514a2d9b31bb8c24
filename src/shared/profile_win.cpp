#include <windows.h>

#include <string>

#include "shared/profile.h"
#include "shared/profile_fields.h"
#include "shared/session.h"

namespace {
constexpr wchar_t kSiblingSection[] = L"TVRINFO_SP";

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Profile texts are read as wide text; only ASCII can be a digit or a blank, so anything
// else is kept as a character no number accepts.
std::string Narrow(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t c : text) out += (c > 0 && c < 0x80) ? static_cast<char>(c) : '\x7f';
    return out;
}

// The names go into the host's identity and into window titles, where a control character
// would show as a box, or end the text early; they are dropped wherever they stand.
std::wstring WithoutControlCharacters(std::wstring text) {
    std::erase_if(text, [](const wchar_t c) { return c < 0x20 || c == 0x7F; });
    return text;
}
}  // namespace

std::wstring ReadBrand() { return WithoutControlCharacters(ReadInfoValue(L"BRAND", L"Tavrin")); }
std::wstring ReadDsName() { return WithoutControlCharacters(ReadInfoValue(L"DSNAME", L"D/O Dudadod (IVE)")); }

void ReadLanguage() {
    const uint16_t index = profile::LanguageIndex(Narrow(ReadInfoValue(L"LANGUAGE", L"English")));
    g_session.languageBase = kLanguageBases[index];
}

uint16_t CurrentLanguageIndex() {
    const uint16_t index = g_session.languageBase / 1000;
    return index < profile::kLanguageCount ? index : 0;
}

std::wstring ModelSectionName() { return ReadInfoValue(L"PLC01", L"Corvane", 65); }

void ApplyProfileDefaults() { profile::DecodeSettings(profile::DefaultTexts(), g_settings); }

void ReadProfileSettings(const wchar_t* section) {
    if (section == nullptr || section[0] == L'\0') {
        ApplyProfileDefaults();
        return;
    }
    profile::ProfileTexts texts;
    for (uint8_t k = 0; k < profile::kSettingKeyCount; ++k) {
        const auto key = static_cast<profile::SettingKey>(k);
        const size_t width = profile::ReadWidth(key, texts);
        if (width == 0) continue;
        const std::wstring name = Widen(profile::SettingReadOf(key).key);
        const std::wstring fallback = Widen(profile::DefaultText(key, texts));
        texts.text[key] = Narrow(ReadProfileValue(section, name.c_str(), fallback.c_str(), static_cast<uint32_t>(width)));
    }
    profile::DecodeSettings(texts, g_settings);
}

void SaveProfileSettings(const SettingsFrame& frame) {
    const std::wstring language = Widen(profile::LanguageName(CurrentLanguageIndex()));
    WriteProfileStringW(kSiblingSection, L"LANGUAGE", language.c_str());
    const std::wstring section = ModelSectionName();
    if (section.empty()) return;  // an empty name would address no section
    for (const auto& [key, text] : profile::EncodeSettings(g_settings, frame, GetScanRes())) {
        WriteProfileStringW(section.c_str(), Widen(key).c_str(), Widen(text).c_str());
    }
}

uint32_t ReadWarmUpTicks() { return profile::WarmUpTicksFrom(Narrow(ReadInfoValue(L"WARMUPTICKS", L"1000", 32))); }
uint32_t ReadAllocMegabytes() { return profile::AllocMegabytesFrom(Narrow(ReadInfoValue(L"AllocSize", L"2", 32))); }
bool ReadAutoAlloc() { return profile::AutoAllocFrom(Narrow(ReadInfoValue(L"AutoAlloc", L"1", 32))); }

void WriteFirmwareRevision(const char* revision) {
    std::wstring text;
    for (size_t i = 0; i < 4 && revision[i] != '\0'; ++i) text += static_cast<wchar_t>(static_cast<unsigned char>(revision[i]));
    WriteProfileStringW(kInfoSection, L"FIRMWAREVER", text.c_str());
}
