// The built ORBALUX.ds on a processor without SSE2: the module is mapped without its imports,
// they are bound by hand with the processor query answered "absent", and its entry point is
// called for the attach as the loader calls it. The entry must refuse before anything else runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<DWORD> g_featuresAsked;
BOOL g_featureAnswer = FALSE;

BOOL WINAPI FakeFeaturePresent(DWORD feature) {
    g_featuresAsked.push_back(feature);
    return g_featureAnswer;
}

// Every import of the mapped module bound to the real function, IsProcessorFeaturePresent to
// the fake. Counts the imports bound; -1 when one could not be found.
int BindImports(HMODULE module) {
    auto* base = reinterpret_cast<uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    int bound = 0;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        const HMODULE dll = LoadLibraryA(reinterpret_cast<const char*>(base + d->Name));
        if (!dll) return -1;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(
            base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            FARPROC fn = nullptr;
            if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) {
                fn = GetProcAddress(dll, MAKEINTRESOURCEA(IMAGE_ORDINAL32(names->u1.Ordinal)));
            } else {
                const char* name =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
                fn = std::strcmp(name, "IsProcessorFeaturePresent") == 0 ? reinterpret_cast<FARPROC>(FakeFeaturePresent)
                                                                          : GetProcAddress(dll, name);
            }
            if (!fn) return -1;
            DWORD old = 0;
            VirtualProtect(slots, sizeof *slots, PAGE_READWRITE, &old);
            slots->u1.Function = static_cast<DWORD>(reinterpret_cast<uintptr_t>(fn));
            VirtualProtect(slots, sizeof *slots, old, &old);
            ++bound;
        }
    }
    return bound;
}

using EntryFn = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID);

EntryFn EntryOf(HMODULE module) {
    auto* base = reinterpret_cast<uint8_t*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    return reinterpret_cast<EntryFn>(base + nt->OptionalHeader.AddressOfEntryPoint);
}

TEST(ProcessorCheck, WithoutSse2TheAttachIsRefusedBeforeTheRuntimeStarts) {
    const HMODULE ds = LoadLibraryExW(L"ORBALUX.ds", nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(ds, nullptr) << "ORBALUX.ds beside the test program";
    ASSERT_GT(BindImports(ds), 0);
    const EntryFn entry = EntryOf(ds);
    g_featuresAsked.clear();
    g_featureAnswer = FALSE;
    EXPECT_FALSE(entry(ds, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(g_featuresAsked, std::vector<DWORD>{PF_XMMI64_INSTRUCTIONS_AVAILABLE});
    // The loader's detach after a refused attach is answered without starting anything.
    EXPECT_TRUE(entry(ds, DLL_PROCESS_DETACH, nullptr));
    EXPECT_EQ(g_featuresAsked.size(), 1u);
    FreeLibrary(ds);
}

// The same module loads on this machine, which has SSE2, and serves its entry point.
TEST(ProcessorCheck, WithSse2TheModuleLoads) {
    ASSERT_TRUE(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE));
    const HMODULE ds = LoadLibraryW(L"ORBALUX.ds");
    ASSERT_NE(ds, nullptr) << "error " << GetLastError();
    EXPECT_NE(GetProcAddress(ds, "DS_Entry"), nullptr);
    FreeLibrary(ds);
}

}  // namespace
