// A host thread that loads and unloads the data source (the source manager does at every open
// and close) or the preview module (the source does at every preview) keeps no handle of it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "soak/resource_census.h"
#include "support/bench.h"

namespace {

TEST(ModuleUnload, LeavesNoHandlesOnTheLoadingThread) {
    for (const wchar_t* name : {L"prescan.dll", L"ORBALUX.ds"}) {
        SCOPED_TRACE(std::string(name, name + wcslen(name)));
        const std::wstring path = bench::InstallDir() + name;
        const auto loadAndUnload = [&path] {
            const HMODULE m = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
            ASSERT_NE(m, nullptr);
            FreeLibrary(m);
        };
        loadAndUnload();  // what the system keeps of a first load
        const uint32_t before = soak::TakeCensus().handles;
        constexpr int kLoads = 8;
        for (int i = 0; i < kLoads; ++i) loadAndUnload();
        const soak::Census after = soak::TakeCensus();
        EXPECT_EQ(after.handles, before) << "handles after " << kLoads << " loads";
    }
}

}  // namespace
