// A host thread that loads and unloads the data source (the source manager does at every open
// and close) or the preview module (the source does at every preview) is left with nothing of
// it: no handle and no heap. The C++ thread library inside each module makes a record for a
// thread it is asked about (two handles and about 20 KB of heap) that only the thread's end
// releases; a module that asked about the host's thread at load or unload would leave one per load.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "soak/resource_census.h"
#include "support/bench.h"

namespace {

struct Held {
    uint32_t handles, heapBlocks;
    uint64_t heapBytes;
};
// The census's own lists are gone before the next census walks the heaps.
Held TakeHeld() {
    const soak::Census c = soak::TakeCensus();
    return {c.handles, c.heapBlocks, c.heapBytes};
}

TEST(ModuleUnload, LeavesNothingOnTheLoadingThread) {
    TakeHeld();  // what counting itself makes once
    for (const wchar_t* name : {L"prescan.dll", L"ORBALUX.ds"}) {
        SCOPED_TRACE(std::string(name, name + wcslen(name)));
        const std::wstring path = bench::InstallDir() + name;
        const auto loadAndUnload = [&path] {
            const HMODULE m = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
            ASSERT_NE(m, nullptr);
            FreeLibrary(m);
        };
        loadAndUnload();  // what the system keeps of a first load
        const Held before = TakeHeld();
        constexpr int kLoads = 8;
        for (int i = 0; i < kLoads; ++i) loadAndUnload();
        const Held after = TakeHeld();
        EXPECT_EQ(after.handles, before.handles) << "handles after " << kLoads << " loads";
        EXPECT_EQ(after.heapBlocks, before.heapBlocks) << "heap blocks after " << kLoads << " loads";
        EXPECT_EQ(after.heapBytes, before.heapBytes) << "heap bytes after " << kLoads << " loads";
    }
}

}  // namespace
