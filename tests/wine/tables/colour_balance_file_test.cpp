// COLORB files read by the Windows half of the colour balance: a file of exactly 768 bytes
// gives its three tables, anything else gives identity tables (never a mix with the tables of
// an earlier file), and batch jobs read the file numbered after the job.
#include <gtest/gtest.h>

#include <vector>

#include "acquire/acquire_bench.h"
#include "balance_files.h"
#include "imaging/colour_tables.h"

namespace {

std::vector<uint8_t> Flatten(const ColourBalanceTables& t) {
    std::vector<uint8_t> b;
    for (const auto* table : {&t.red, &t.green, &t.blue}) b.insert(b.end(), table->begin(), table->end());
    return b;
}

std::vector<uint8_t> IdentityBytes() {
    std::vector<uint8_t> b(768);
    for (size_t k = 0; k < b.size(); ++k) b[k] = static_cast<uint8_t>(k % 256);
    return b;
}

const wchar_t* const kFiles[] = {L"COLORB.DAT", L"COLORB0.DAT", L"COLORB3.DAT", L"COLORB12.DAT", L"COLORB7.DAT"};

class BalanceFile : public ::testing::Test {
protected:
    void SetUp() override {
        for (const wchar_t* f : kFiles) balancefiles::Remove(f);
        for (const wchar_t* f : kFiles) ASSERT_FALSE(balancefiles::Exists(f)) << "left over from elsewhere";
    }
    void TearDown() override {
        for (const wchar_t* f : kFiles) balancefiles::Remove(f);
        SetIdentityColourBalance(g_colourBalance);
    }
};

TEST_F(BalanceFile, ExactlySizedFileGivesItsThreeTables) {
    // Start from tables that are neither the identity nor the file's.
    ASSERT_TRUE(balancefiles::Write(L"COLORB.DAT", balancefiles::Tables(9)));
    ASSERT_EQ(LoadColourBalanceFile(false, 0), 1);
    const std::vector<uint8_t> file = balancefiles::Tables(1);
    ASSERT_TRUE(balancefiles::Write(L"COLORB.DAT", file));
    EXPECT_EQ(LoadColourBalanceFile(false, 0), 1);
    const std::vector<uint8_t> got = Flatten(g_colourBalance);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 256), std::vector<uint8_t>(file.begin(), file.begin() + 256))
        << "red is the first 256 bytes";
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 256, got.begin() + 512),
              std::vector<uint8_t>(file.begin() + 256, file.begin() + 512))
        << "green the next";
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 512, got.end()), std::vector<uint8_t>(file.begin() + 512, file.end()))
        << "blue the last";
}

struct BadFileCase {
    const char* name;
    bool present;
    size_t size;  // bytes taken from a good set of tables, padded with 0x77 past 768
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

const BadFileCase kBadFiles[] = {
    {"missing", false, 0}, {"empty", true, 0}, {"one short", true, 767}, {"one over", true, 769},
    {"half", true, 384},   {"twice", true, 1536},
};

class BadBalanceFile : public BalanceFile, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadBalanceFile, GivesIdentityEvenAfterAGoodFile) {
    const BadFileCase& c = GetParam();
    ASSERT_TRUE(balancefiles::Write(L"COLORB.DAT", balancefiles::Tables(1)));
    ASSERT_EQ(LoadColourBalanceFile(false, 0), 1);
    ASSERT_EQ(Flatten(g_colourBalance), balancefiles::Tables(1)) << "the good file was taken";

    balancefiles::Remove(L"COLORB.DAT");
    if (c.present) {
        std::vector<uint8_t> bytes = balancefiles::Tables(2);
        bytes.resize(c.size, 0x77);
        ASSERT_TRUE(balancefiles::Write(L"COLORB.DAT", bytes));
    }
    EXPECT_EQ(LoadColourBalanceFile(false, 0), 0);
    EXPECT_EQ(Flatten(g_colourBalance), IdentityBytes()) << "all three tables back to the identity";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadBalanceFile, ::testing::ValuesIn(kBadFiles), acqbench::CaseName());

struct JobCase {
    const char* name;
    bool batch;
    uint32_t job;
    int seed;  // the tables of the file that must be read; 0: none (identity)
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

// COLORB.DAT holds seed 1, COLORB0.DAT seed 2, COLORB3.DAT seed 3, COLORB12.DAT seed 4;
// there is no COLORB7.DAT.
const JobCase kJobs[] = {
    {"single scan", false, 0, 1},   {"single scan ignores the job", false, 3, 1},
    {"batch job 0", true, 0, 2},    {"batch job 3", true, 3, 3},
    {"batch job 12", true, 12, 4},  {"batch job without a file", true, 7, 0},
};

class BalanceFileOfJob : public BalanceFile, public ::testing::WithParamInterface<JobCase> {};

TEST_P(BalanceFileOfJob, ReadsTheFileNamedAfterTheJob) {
    const JobCase& c = GetParam();
    ASSERT_TRUE(balancefiles::Write(L"COLORB.DAT", balancefiles::Tables(1)));
    ASSERT_TRUE(balancefiles::Write(L"COLORB0.DAT", balancefiles::Tables(2)));
    ASSERT_TRUE(balancefiles::Write(L"COLORB3.DAT", balancefiles::Tables(3)));
    ASSERT_TRUE(balancefiles::Write(L"COLORB12.DAT", balancefiles::Tables(4)));
    // Tables from another file first, so that keeping them would show.
    ASSERT_TRUE(balancefiles::Write(L"COLORB7.DAT", balancefiles::Tables(5)));
    ASSERT_EQ(LoadColourBalanceFile(true, 7), 1);
    balancefiles::Remove(L"COLORB7.DAT");

    EXPECT_EQ(LoadColourBalanceFile(c.batch, c.job), c.seed != 0 ? 1 : 0);
    EXPECT_EQ(Flatten(g_colourBalance), c.seed != 0 ? balancefiles::Tables(c.seed) : IdentityBytes());
}

INSTANTIATE_TEST_SUITE_P(Cases, BalanceFileOfJob, ::testing::ValuesIn(kJobs), acqbench::CaseName());

}  // namespace
