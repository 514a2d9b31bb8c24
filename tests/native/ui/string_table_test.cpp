// The seven string-table sources, read as UTF-8 text: every id the code uses exists in
// every language, and every translation keeps the English text's blanks, line breaks,
// placeholders and mnemonic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "shared/string_ids.h"

namespace {

// A language's ids are the English ids plus its base: the text with id 656 is 1656 in German and
// 6656 in Chinese.
struct Language {
    const char* file;
    uint16_t base;
};
constexpr Language kLanguages[] = {
    {"strings_en.rc", 0},    {"strings_de.rc", 1000}, {"strings_fr.rc", 2000}, {"strings_it.rc", 3000},
    {"strings_es.rc", 4000}, {"strings_nl.rc", 5000}, {"strings_zh.rc", 6000},
};

// Goes up three levels from this source file to the project root, so moving the test to another
// depth breaks it. If the compiler puts a relative path into __FILE__, the result depends on the
// working directory.
std::filesystem::path ResourceDir() {
    return std::filesystem::path(__FILE__).parent_path() / ".." / ".." / ".." / "src" / "ui" / "res";
}

// Decodes UTF-8; nullopt on any malformed or overlong sequence.
std::optional<std::u32string> DecodeUtf8(const std::string& bytes) {
    std::u32string out;
    for (size_t i = 0; i < bytes.size();) {
        // The lead byte gives the length and the top bits of the code point. For C3 A4 the length
        // is 2 and the top bits are 3; the next byte adds 0x24, which makes U+00E4.
        const auto b0 = static_cast<uint8_t>(bytes[i]);
        size_t len = 0;
        char32_t cp = 0;
        if (b0 < 0x80) {
            len = 1, cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2, cp = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3, cp = b0 & 0x0F;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4, cp = b0 & 0x07;
        } else {
            return std::nullopt;
        }
        // Has to come before the loop below, which reads len - 1 further bytes: a sequence cut off
        // at the end of the file would otherwise be read past the string.
        if (i + len > bytes.size()) return std::nullopt;
        for (size_t k = 1; k < len; ++k) {
            const auto b = static_cast<uint8_t>(bytes[i + k]);
            if ((b & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (b & 0x3F);
        }
        // The smallest code point that needs each length, indexed by length. C0 80 decodes to 0,
        // below 0x80, and is refused as overlong. Surrogates and values above 0x10FFFF are refused
        // too.
        constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        out.push_back(cp);
        i += len;
    }
    return out;
}

struct StringTable {
    // Problems are collected here, not asserted while reading, because the tables are built once
    // and shared by several tests.
    std::vector<std::string> errors;
    std::map<uint16_t, std::u32string> texts;  // by full id
    int codePagePragmas = 0;
    int stringTables = 0;
};

// The text of one entry's quoted string, with the resource compiler's escapes resolved.
std::optional<std::u32string> Unquote(const std::u32string& quoted) {
    // The size check matters for a single quote character, which would pass as both the opening
    // and the closing quote.
    if (quoted.size() < 2 || quoted.front() != U'"' || quoted.back() != U'"') return std::nullopt;
    std::u32string out;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        const char32_t c = quoted[i];
        if (c == U'"') {
            // The bound keeps the closing quote from serving as the second half of a doubled one:
            // in "a"" the inner quote stands alone, so the entry is refused.
            if (i + 2 < quoted.size() && quoted[i + 1] == U'"') {
                out.push_back(U'"');
                ++i;
                continue;
            }
            return std::nullopt;  // a lone quote ends the string early
        }
        if (c == U'\\') {
            if (i + 2 >= quoted.size()) return std::nullopt;
            const char32_t e = quoted[++i];
            if (e == U'n') {
                out.push_back(U'\n');
            } else if (e == U't') {
                out.push_back(U'\t');
            } else if (e == U'\\') {
                out.push_back(U'\\');
            } else {
                return std::nullopt;
            }
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// Removing \r lets files with CRLF line ends parse like those with LF, since lines are split at \n
// alone.
std::u32string Trim(const std::u32string& s) {
    const auto first = s.find_first_not_of(U" \t\r");
    if (first == std::u32string::npos) return U"";
    const auto last = s.find_last_not_of(U" \t\r");
    return s.substr(first, last - first + 1);
}

// A file that cannot be opened or decoded returns early with one error and no texts. Otherwise
// reading goes on after a bad line, so the table holds whatever did parse.
StringTable ReadTable(const Language& language) {
    StringTable table;
    std::ifstream in(ResourceDir() / language.file, std::ios::binary);
    if (!in) {
        table.errors.push_back("cannot open");
        return table;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const auto decoded = DecodeUtf8(buffer.str());
    if (!decoded) {
        table.errors.push_back("not valid UTF-8");
        return table;
    }
    bool inTable = false;
    int lineNumber = 0;
    std::u32string line;
    std::u32string rest = *decoded;
    while (!rest.empty()) {
        // On a last line without a break, end is npos: substr then takes all that is left, and
        // rest becomes empty, which ends the loop.
        const auto end = rest.find(U'\n');
        line = rest.substr(0, end);
        rest = end == std::u32string::npos ? U"" : rest.substr(end + 1);
        ++lineNumber;
        const std::u32string t = Trim(line);
        const std::string where = "line " + std::to_string(lineNumber);
        // Comments are recognised at the start of a line only. A byte order mark is not trimmed,
        // so a file starting with one has its first line reported as unexpected.
        if (t.empty() || t.starts_with(U"//")) continue;
        if (t == U"#pragma code_page(65001)") {
            ++table.codePagePragmas;
        } else if (t == U"STRINGTABLE") {
            ++table.stringTables;
        } else if (t == U"BEGIN") {
            inTable = true;
        } else if (t == U"END") {
            inTable = false;
        } else if (inTable) {
            // An entry is a decimal id, a comma and a quoted string. Blanks may follow the comma
            // but not precede it, as the id part must consist of digits. The loop stops at the
            // first other character, and the half-built id is then ignored because text stays
            // empty.
            const auto comma = t.find(U',');
            uint32_t id = 0;
            bool digits = comma != std::u32string::npos && comma > 0;
            for (size_t i = 0; digits && i < comma; ++i) {
                digits = t[i] >= U'0' && t[i] <= U'9';
                id = id * 10 + static_cast<uint32_t>(t[i] - U'0');
            }
            const auto text = digits ? Unquote(Trim(t.substr(comma + 1))) : std::nullopt;
            // The order of these checks matters: the text must exist and the id fit in 16 bits
            // before the last branch narrows the id and stores it. In a duplicate, emplace keeps
            // the first text and reports failure.
            if (!text || id > 0xFFFF) {
                table.errors.push_back(where + ": entry does not parse");
            } else if (id < language.base || id >= language.base + 1000u) {
                table.errors.push_back(where + ": id " + std::to_string(id) + " outside the language's range");
            } else if (!table.texts.emplace(static_cast<uint16_t>(id), *text).second) {
                table.errors.push_back(where + ": id " + std::to_string(id) + " defined twice");
            }
        } else if (!t.starts_with(U"LANGUAGE ")) {
            table.errors.push_back(where + ": unexpected line");
        }
    }
    return table;
}

// Read once, on first use, and kept for the whole run. The order is that of kLanguages, so index k
// fits both lists and index 0 is English.
const std::vector<StringTable>& Tables() {
    static const std::vector<StringTable> tables = [] {
        std::vector<StringTable> all;
        for (const auto& language : kLanguages) all.push_back(ReadTable(language));
        return all;
    }();
    return tables;
}

std::vector<uint16_t> UsedIds() {
    std::vector<uint16_t> ids;
    for (const auto& range : str::kStringIds) {
        // Ranges include their last id. The 32-bit counter lets the loop end even for a range that
        // reaches 65535, where a 16-bit one would wrap to 0.
        for (uint32_t id = range.first; id <= range.last; ++id) ids.push_back(static_cast<uint16_t>(id));
    }
    return ids;
}

// What a translation must keep: per line, the blanks before and after its words, and the
// printf-style placeholders in order.
struct Shape {
    // One entry per line of text, so a lost or added line break already changes the length of this
    // list. The defaulted comparison below covers each member, including ones added later.
    std::vector<std::pair<std::u32string, std::u32string>> lineBlanks;
    std::vector<std::u32string> placeholders;
    size_t mnemonics = 0;
    bool operator==(const Shape&) const = default;
};

Shape ShapeOf(const std::u32string& text) {
    Shape shape;
    size_t start = 0;
    while (true) {
        const auto end = text.find(U'\n', start);
        // On the last line end is npos, and so is the count, which takes everything up to the end
        // of the text.
        const std::u32string line = text.substr(start, end == std::u32string::npos ? end : end - start);
        const auto first = line.find_first_not_of(U' ');
        if (first == std::u32string::npos) {
            // A line with nothing but blanks has no words to split around, so all of it counts as
            // leading blanks.
            shape.lineBlanks.emplace_back(line, U"");
        } else {
            const auto last = line.find_last_not_of(U' ');
            shape.lineBlanks.emplace_back(line.substr(0, first), line.substr(last + 1));
        }
        if (end == std::u32string::npos) break;
        start = end + 1;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'%') {
            // Skips flags, width, precision and the l modifier up to the conversion letter, so
            // "%5.2lf" is recorded whole. "%%" is recorded as one placeholder, and setting i to j
            // keeps its second sign from starting another.
            size_t j = i + 1;
            while (j < text.size() && std::u32string_view(U"-+ #0123456789.l").find(text[j]) != std::u32string_view::npos) ++j;
            shape.placeholders.push_back(text.substr(i, j - i + 1));
            i = j;
        } else if (text[i] == U'&') {
            // Each ampersand counts, so a doubled one adds two. Its position is free, since a
            // translation may need another letter.
            ++shape.mnemonics;
        }
    }
    return shape;
}

// The reverse of DecodeUtf8, used to print texts in messages and to compare them. U+20AC becomes
// E2 82 AC. It does not check for surrogates, which DecodeUtf8 has already refused.
std::string Utf8(const std::u32string& s) {
    std::string out;
    for (const char32_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TEST(StringTable, EachLanguageFileIsOneUtf8TableOfWellFormedEntries) {
    for (size_t k = 0; k < std::size(kLanguages); ++k) {
        SCOPED_TRACE(kLanguages[k].file);
        const auto& table = Tables()[k];
        // Shows the first error alone; the others appear once that one is fixed.
        EXPECT_TRUE(table.errors.empty()) << (table.errors.empty() ? "" : table.errors.front());
        EXPECT_EQ(table.codePagePragmas, 1);
        EXPECT_EQ(table.stringTables, 1);
        EXPECT_FALSE(table.texts.empty());
    }
}

// Checks both directions: an id the code uses but a file lacks, and an id in a file that the list
// does not name.
TEST(StringTable, EveryUsedIdExistsInAllSevenLanguagesAndNoOtherIdDoes) {
    const auto ids = UsedIds();
    for (size_t k = 0; k < std::size(kLanguages); ++k) {
        SCOPED_TRACE(kLanguages[k].file);
        const auto& texts = Tables()[k].texts;
        for (const uint16_t id : ids) {
            EXPECT_TRUE(texts.contains(static_cast<uint16_t>(kLanguages[k].base + id))) << "missing id " << id;
        }
        for (const auto& [fullId, text] : texts) {
            // The subtraction cannot go below zero, because ReadTable stores no id outside its
            // language's range.
            const uint16_t id = static_cast<uint16_t>(fullId - kLanguages[k].base);
            EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << "id " << fullId << " is not in the id list";
        }
    }
}

TEST(StringTable, TranslationsKeepBlanksLineBreaksPlaceholdersAndMnemonics) {
    const auto& english = Tables()[0].texts;
    for (const uint16_t id : UsedIds()) {
        const auto en = english.find(id);
        if (en == english.end()) continue;  // reported by the completeness test
        const Shape expected = ShapeOf(en->second);
        for (size_t k = 1; k < std::size(kLanguages); ++k) {
            const auto tr = Tables()[k].texts.find(static_cast<uint16_t>(kLanguages[k].base + id));
            // Skipped because the completeness test already reports a missing translation.
            if (tr == Tables()[k].texts.end()) continue;
            EXPECT_TRUE(ShapeOf(tr->second) == expected)
                << kLanguages[k].file << " id " << id << ": \"" << Utf8(tr->second) << "\" vs English \""
                << Utf8(en->second) << "\"";
            EXPECT_FALSE(Trim(tr->second).empty()) << kLanguages[k].file << " id " << id << " has no words";
        }
    }
}

TEST(StringTable, IdentityHostNamesAndExtensionAreTheSameInEveryLanguage) {
    const auto& english = Tables()[0].texts;
    for (const uint16_t id : str::kUntranslatedIds) {
        // ASSERT rather than EXPECT, because at() below would throw for a missing id.
        ASSERT_TRUE(english.contains(id)) << id;
        for (size_t k = 1; k < std::size(kLanguages); ++k) {
            const auto tr = Tables()[k].texts.find(static_cast<uint16_t>(kLanguages[k].base + id));
            ASSERT_NE(tr, Tables()[k].texts.end()) << kLanguages[k].file << " id " << id;
            EXPECT_EQ(Utf8(tr->second), Utf8(english.at(id))) << kLanguages[k].file << " id " << id;
        }
    }
}

TEST(StringTable, IdListRangesAreOrderedAndDisjoint) {
    uint32_t previousLast = 0;
    bool first = true;
    for (const auto& range : str::kStringIds) {
        EXPECT_LE(range.first, range.last);
        // The first range has no predecessor. Compared with the initial 0, a list starting at id 0
        // would fail.
        if (!first) EXPECT_GT(range.first, previousLast) << "range starting at " << range.first;
        previousLast = range.last;
        first = false;
    }
    // Ids must stay below 1000, the distance between two bases, or an English id would run into
    // the German range.
    EXPECT_LT(previousLast, 1000u);
}

}  // namespace
