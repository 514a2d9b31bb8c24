// The entry point as a host meets it: identity at start-up, the event test, routing,
// refusals of foreign and malformed calls, and the transfer handlers' state checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "protocol/entry.h"
#include "shared/session.h"
#include "support/bench.h"

namespace {

// Each test starts from a freshly attached module with no host bound, then calls DsEntry as a host
// would. Outcomes are read in three places: the return code, g_session, and the caller's own
// structure, often filled with a marker beforehand to show whether it was written. Most tests set
// g_session.state directly instead of walking through the calls that lead there, so the state must
// be set before the call it is meant for.
class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The product names are built from these keys while the module attaches, so they have to
        // be removed before AttachFreshModule.
        bench::SetProfile(L"ORBALUXINFO", L"BRAND", nullptr);
        bench::SetProfile(L"ORBALUXINFO", L"DSNAME", nullptr);
        bench::VirtualClock::Install();
        bench::AttachFreshModule();
        // Id 7 is what later checks look for in appIdentity once this host is bound; until then
        // that id is 0.
        host = bench::HostIdentity(7, "Test Host");
    }
    // Chooses the group from the DAT: TWAIN numbers its image data types from DAT_IMAGEINFO
    // upwards, so DAT_IDENTITY goes out under DG_CONTROL and DAT_IMAGENATIVEXFER under DG_IMAGE. A
    // null origin stands for the fixture's host, so a call that really has no origin, or a
    // mismatched group, must go to DsEntry directly.
    TW_UINT16 Call(TW_UINT16 dat, TW_UINT16 msg, void* data, TW_IDENTITY* origin = nullptr) {
        return DsEntry(origin ? origin : &host, dat >= DAT_IMAGEINFO ? DG_IMAGE : DG_CONTROL, dat, msg, data);
    }
    TW_IDENTITY host{};
};

TEST_F(EntryTest, StartUpIdentityIsTheEnglishDefault) {
    TW_IDENTITY id{};
    ASSERT_EQ(Call(DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
    EXPECT_EQ(g_session.state, kState300);
    // The Source Manager assigns a source's id, so the source itself reports 0.
    EXPECT_EQ(id.Id, 0u);
    EXPECT_EQ(id.Version.MajorNum, 1);
    EXPECT_EQ(id.Version.MinorNum, 0);
    EXPECT_EQ(id.Version.Language, TWLG_USA);
    EXPECT_EQ(id.Version.Country, TWCY_TAIWAN);
    // The trailing blank belongs to the text. With it the string has 33 characters, the most a
    // 34-byte TW_STR32 holds beside its terminator.
    EXPECT_STREQ(id.Version.Info, "Tavrin Flatbed Scanners Twain DS ");
    EXPECT_EQ(id.ProtocolMajor, 1);
    EXPECT_EQ(id.ProtocolMinor, 5);
    EXPECT_EQ(id.SupportedGroups, DG_CONTROL | DG_IMAGE);
    EXPECT_STREQ(id.Manufacturer, "Tavrin_ Inc.");
    EXPECT_STREQ(id.ProductFamily, "Tavrin Scan");
    EXPECT_STREQ(id.ProductName, "Tavrin D/O Dudadod (IVE)");
}

TEST_F(EntryTest, ProductNamesFollowTheProfileAndFitTheirFields) {
    // The family tells two kinds of brand apart that both leave the product as the bare name: an
    // empty brand puts the name in the family too, while one that starts with a blank leaves
    // "Tavrin Scan" there. The quotes in the " Acme" row keep its leading blank, as the profile
    // functions strip only the quotes.
    struct Case {
        const wchar_t* brand;  // null: key absent
        const wchar_t* dsName;
        const char* family;
        const char* product;
    };
    const Case cases[] = {
        {nullptr, nullptr, "Tavrin Scan", "Tavrin D/O Dudadod (IVE)"},
        {L"Acme", L"Flat 1200", "Tavrin Scan", "Acme Flat 1200"},
        {L"", L"Flat 1200", "Flat 1200", "Flat 1200"},
        {L"\" Acme\"", L"Flat 1200", "Tavrin Scan", "Flat 1200"},  // a leading blank counts as empty
        {L"Brand", L"A name far longer than the thirty-three characters of a field",
         "Tavrin Scan", "Brand A name far longer than the t"},
        {L"", L"0123456789012345678901234567890123456789", "012345678901234567890123456789012",
         "012345678901234567890123456789012"},
        // Control characters are dropped before anything else is decided.
        {L"Ac\tme\x1b", L"\x01" L"Flat\x7f 1200\x1f", "Tavrin Scan", "Acme Flat 1200"},
        {L"\x02\x03", L"Flat\b 1200", "Flat 1200", "Flat 1200"},  // a brand of nothing but them is empty
        {L"\x04 Acme", L"Flat 1200", "Tavrin Scan", "Flat 1200"},
    };
    for (const Case& c : cases) {
        bench::SetProfile(L"ORBALUXINFO", L"BRAND", c.brand);
        bench::SetProfile(L"ORBALUXINFO", L"DSNAME", c.dsName);
        // The names are fixed at attach, so each row needs a fresh module after its keys are
        // written.
        bench::AttachFreshModule();
        const TW_IDENTITY& id = g_session.sourceIdentity;
        const std::string label = c.product;
        EXPECT_STREQ(id.ProductFamily, c.family) << label;
        // The expected text is cut like the field. "Brand A name far longer than the t" has 34
        // characters, so the product must end with the blank after "the".
        EXPECT_EQ(std::string(id.ProductName), std::string(c.product).substr(0, 33)) << label;
        for (const char* field : {id.Version.Info, id.Manufacturer, id.ProductFamily, id.ProductName}) {
            // Also shows that each field is terminated within its own length.
            EXPECT_LE(std::strlen(field), 33u) << label;
        }
    }
}

TEST_F(EntryTest, EventTestAnswersNotDsEventWithoutAWindow) {
    MSG message{};
    // 0x1234 is a marker: finding MSG_NULL afterwards proves the reply was written, not just left
    // at zero.
    TW_EVENT event{&message, 0x1234};
    g_session.conditionCode = TWCC_BADCAP;
    EXPECT_EQ(Call(DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_NULL);
    EXPECT_EQ(g_session.conditionCode, TWCC_BADCAP);  // the event test leaves the condition alone
    // Whatever the DAT, and with a malformed event.
    event.TWMessage = 0x1234;
    // The event test is recognised by its message alone, so an unrelated DAT gets the same answer.
    EXPECT_EQ(Call(DAT_NULL, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_NULL);
    TW_EVENT noMessage{nullptr, 0x55};
    EXPECT_EQ(Call(DAT_EVENT, MSG_PROCESSEVENT, &noMessage), TWRC_NOTDSEVENT);
    // With no event structure there is nowhere to write a reply; the return code is the whole
    // answer.
    EXPECT_EQ(Call(DAT_EVENT, MSG_PROCESSEVENT, nullptr), TWRC_NOTDSEVENT);
}

// Returning FALSE leaves each message to the dialog manager's default handling.
INT_PTR CALLBACK PlainDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST_F(EntryTest, EventTestTakesTheScannerWindowsDialogMessages) {
    // A modeless dialog from an in-memory template stands for the scanner window.
    alignas(4) WORD dialogTemplate[32] = {};
    // The zeroed words after the header are part of the template: they stand for no menu, the
    // default dialog class and an empty title. Without them CreateDialogIndirectParamW would read
    // past the structure. The header must also be aligned to 4 bytes.
    auto* header = reinterpret_cast<DLGTEMPLATE*>(dialogTemplate);
    header->style = WS_POPUP | WS_CAPTION;
    header->cx = 100;
    header->cy = 60;
    const HWND dialog = CreateDialogIndirectParamW(nullptr, header, nullptr, PlainDialog, 0);
    ASSERT_NE(dialog, nullptr);
    g_session.scannerWindow = dialog;
    // The Tab press is addressed to the dialog, so it counts as the source's and the host must not
    // dispatch it again.
    MSG mine{dialog, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    TW_EVENT event{&mine, 0x77};
    EXPECT_EQ(Call(DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_NULL);
    // A window of the same thread that is neither the dialog nor its child, so its Tab press is
    // left to the host.
    const HWND other = CreateWindowExW(0, L"BUTTON", L"other", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                       nullptr, nullptr, nullptr);
    MSG theirs{other, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    TW_EVENT otherEvent{&theirs, 0x77};
    EXPECT_EQ(Call(DAT_EVENT, MSG_PROCESSEVENT, &otherEvent), TWRC_NOTDSEVENT);
    // Cleared before the dialog is destroyed, so the session does not keep the handle of a dead
    // window.
    g_session.scannerWindow = nullptr;
    DestroyWindow(other);
    DestroyWindow(dialog);
}

TEST_F(EntryTest, UnroutedPairsFailWithBadProtocol) {
    struct Case {
        TW_UINT16 dat;
        TW_UINT16 msg;
    };
    // Covers a known DAT with an operation it lacks, DAT_PARENT, which in TWAIN belongs to the
    // Source Manager, and a DAT that does not exist at all.
    const Case cases[] = {
        {DAT_PARENT, MSG_OPENDSM}, {DAT_PARENT, MSG_GET},          {DAT_EVENT, MSG_GET},
        {DAT_IDENTITY, MSG_SET},   {DAT_IMAGEINFO, MSG_SET},       {DAT_IMAGEMEMXFER, MSG_SET},
        {DAT_IMAGENATIVEXFER, MSG_RESET}, {DAT_IMAGEFILEXFER, MSG_GETDEFAULT}, {0x0777, MSG_GET},
        {DAT_USERINTERFACE, MSG_GET}, {DAT_STATUS, MSG_SET},
    };
    // Real memory is passed so that the refusal cannot be put down to missing data.
    TW_UINT32 scratch[64] = {};
    for (const Case& c : cases) {
        // Reset for each row, so the code checked below comes from this call and not the one
        // before.
        g_session.conditionCode = 0;
        EXPECT_EQ(Call(c.dat, c.msg, scratch), TWRC_FAILURE) << c.dat << "/" << c.msg;
        EXPECT_EQ(g_session.conditionCode, TWCC_BADPROTOCOL) << c.dat << "/" << c.msg;
        EXPECT_EQ(g_session.state, kState300);
    }
}

TEST_F(EntryTest, TripletsOutsideTheirGroupFailWithBadProtocolAndChangeNothing) {
    // The state is set before the call and must be unchanged after it. Transfer rows use
    // kState600, where the transfer handlers do accept calls, which leaves the group as the only
    // thing wrong.
    struct Case {
        TW_UINT32 group;
        TW_UINT16 dat;
        TW_UINT16 msg;
        uint16_t state;
    };
    const Case cases[] = {
        // Status under no group, every group, the other group and both at once.
        {0, DAT_STATUS, MSG_GET, kState400}, {0xFFFF, DAT_STATUS, MSG_GET, kState400},
        {DG_IMAGE, DAT_STATUS, MSG_GET, kState400}, {DG_CONTROL | DG_IMAGE, DAT_STATUS, MSG_GET, kState400},
        // Control operations named as image ones.
        {DG_IMAGE, DAT_IDENTITY, MSG_CLOSEDS, kState400}, {DG_IMAGE, DAT_IDENTITY, MSG_GET, kState400},
        {DG_IMAGE, DAT_CAPABILITY, MSG_GET, kState400}, {DG_IMAGE, DAT_USERINTERFACE, MSG_ENABLEDS, kState400},
        {DG_IMAGE, DAT_PENDINGXFERS, MSG_ENDXFER, kState600}, {DG_IMAGE, DAT_SETUPMEMXFER, MSG_GET, kState400},
        {DG_IMAGE, DAT_SETUPFILEXFER, MSG_GET, kState400}, {DG_IMAGE, DAT_XFERGROUP, MSG_GET, kState400},
        // Image operations named as control ones, or under a group this source has not.
        {DG_CONTROL, DAT_IMAGEINFO, MSG_GET, kState600}, {DG_CONTROL, DAT_IMAGELAYOUT, MSG_GET, kState400},
        {DG_CONTROL, DAT_IMAGEMEMXFER, MSG_GET, kState600}, {DG_CONTROL, DAT_IMAGENATIVEXFER, MSG_GET, kState600},
        {DG_CONTROL, DAT_IMAGEFILEXFER, MSG_GET, kState600}, {0x0004, DAT_IMAGEINFO, MSG_GET, kState600},
    };
    // With host 7 bound, the id check in the loop shows that MSG_CLOSEDS under DG_IMAGE did not
    // unbind it.
    BindHost(host);
    for (const Case& c : cases) {
        g_session.state = c.state;
        g_session.conditionCode = TWCC_SUCCESS;
        alignas(8) TW_UINT32 scratch[64] = {};
        // A marker in the first word, which a handler filling in its answer would overwrite.
        scratch[0] = 0xA5A5A5A5;
        EXPECT_EQ(DsEntry(&host, c.group, c.dat, c.msg, scratch), TWRC_FAILURE) << c.group << "/" << c.dat;
        EXPECT_EQ(g_session.conditionCode, TWCC_BADPROTOCOL) << c.group << "/" << c.dat;
        EXPECT_EQ(g_session.state, c.state) << c.group << "/" << c.dat;
        EXPECT_EQ(g_session.appIdentity.Id, 7u) << c.group << "/" << c.dat;
        EXPECT_EQ(scratch[0], 0xA5A5A5A5u) << c.group << "/" << c.dat;  // nothing was filled in
    }
    // The same pairs under their own groups are served.
    g_session.state = kState400;
    TW_STATUS status{};
    EXPECT_EQ(DsEntry(&host, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    // Status hands back the condition left by the last refused row, which is why this call comes
    // straight after the loop.
    EXPECT_EQ(status.ConditionCode, TWCC_BADPROTOCOL);
    TW_IMAGELAYOUT layout{};
    EXPECT_EQ(DsEntry(&host, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    TW_UINT32 group = 0;
    EXPECT_EQ(DsEntry(&host, DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_SUCCESS);
    EXPECT_EQ(group, DG_IMAGE);
    // The event test answers whatever the group says.
    MSG message{};
    TW_EVENT event{&message, 0x1234};
    // No group, the wrong group and every group bit at once; the marker is set again on each pass
    // so that each reply is seen on its own.
    for (const TW_UINT32 group : {TW_UINT32{0}, DG_IMAGE, TW_UINT32{0xFFFF}}) {
        event.TWMessage = 0x1234;
        EXPECT_EQ(DsEntry(&host, group, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT) << group;
        EXPECT_EQ(event.TWMessage, MSG_NULL) << group;
    }
}

TEST_F(EntryTest, RoutingTableServesEachPairOnce) {
    uint32_t count = 0;
    const Route* routes = RoutingTable(&count);
    ASSERT_GT(count, 0u);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_NE(routes[i].handler, nullptr);
        // Starting at i + 1 compares each pair of routes once. Two routes clash when they share a
        // DAT and have the same message, or when either takes kAnyMsg; ruling that out means the
        // order of the table cannot decide which handler serves a call.
        for (uint32_t j = i + 1; j < count; ++j) {
            const bool overlap = routes[i].dat == routes[j].dat &&
                                 (routes[i].msg == routes[j].msg || routes[i].msg == kAnyMsg || routes[j].msg == kAnyMsg);
            EXPECT_FALSE(overlap) << "routes " << i << " and " << j;
        }
    }
}

TEST_F(EntryTest, MissingDataIsRefusedNotDereferenced) {
    EXPECT_EQ(Call(DAT_IDENTITY, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(g_session.conditionCode, TWCC_BADVALUE);
    // The native and memory transfers accept this state, so the null data is what gets refused,
    // not the sequence.
    g_session.state = kState600;
    EXPECT_EQ(Call(DAT_IMAGENATIVEXFER, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(g_session.conditionCode, TWCC_BADVALUE);
    EXPECT_EQ(Call(DAT_IMAGEMEMXFER, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(g_session.state, kState600);
    // A call without an origin is refused before anything is stored.
    g_session.callDat = DAT_STATUS;
    EXPECT_EQ(DsEntry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(g_session.callDat, DAT_STATUS);
}

TEST_F(EntryTest, UnterminatedTextFieldsAreRefusedBeforeUse) {
    TW_IDENTITY source = bench::HostIdentity(0, "ORBALUX");
    TW_IDENTITY badHost = host;
    // Fills the whole field and leaves no terminator, so reading it as a string would run into the
    // memory behind it.
    std::memset(badHost.ProductName, 'x', sizeof badHost.ProductName);
    EXPECT_EQ(Call(DAT_IDENTITY, MSG_OPENDS, &source, &badHost), TWRC_FAILURE);
    EXPECT_EQ(g_session.conditionCode, TWCC_BADVALUE);
    // Still 0: the host was checked before it was bound.
    EXPECT_EQ(g_session.appIdentity.Id, 0u);

    TW_IDENTITY badSource = source;
    // Now the host is good and the source's identity is bad, in a field nested inside Version.
    std::memset(badSource.Version.Info, 'y', sizeof badSource.Version.Info);
    EXPECT_EQ(Call(DAT_IDENTITY, MSG_OPENDS, &badSource), TWRC_FAILURE);
    EXPECT_EQ(g_session.conditionCode, TWCC_BADVALUE);
    EXPECT_EQ(g_session.state, kState300);

    // Setting up a file transfer belongs to an open source, so the state is moved on for the file
    // name to be what fails.
    g_session.state = kState400;
    TW_SETUPFILEXFER setup{};
    std::memset(setup.FileName, 'z', sizeof setup.FileName);
    EXPECT_EQ(Call(DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_FAILURE);
    EXPECT_EQ(g_session.conditionCode, TWCC_BADVALUE);
}

TEST_F(EntryTest, ForeignHostIsRefusedAndNothingIsStored) {
    // Binding makes host 7 the only one served; until then no host counts as foreign.
    BindHost(host);  // host 7 is bound
    g_session.state = kState400;
    // Values the refused calls would not leave behind themselves, so any change to the stored
    // result or call shows up below.
    g_session.returnCode = TWRC_SUCCESS;
    g_session.conditionCode = TWCC_BADCAP;
    g_session.callDat = DAT_STATUS;
    TW_IDENTITY stranger = bench::HostIdentity(8, "Second Host");
    TW_IDENTITY id{};
    EXPECT_EQ(DsEntry(&stranger, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &id), TWRC_FAILURE);
    EXPECT_EQ(DsEntry(&stranger, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_FAILURE);
    MSG message{};
    TW_EVENT event{&message, 0x99};
    EXPECT_EQ(DsEntry(&stranger, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    // Unlike the bound host, a stranger does not even get its event's reply set to MSG_NULL.
    EXPECT_EQ(event.TWMessage, 0x99);  // not touched
    EXPECT_EQ(g_session.returnCode, TWRC_SUCCESS);
    EXPECT_EQ(g_session.conditionCode, TWCC_BADCAP);
    EXPECT_EQ(g_session.callDat, DAT_STATUS);
    EXPECT_EQ(g_session.appIdentity.Id, 7u);
    EXPECT_EQ(g_session.state, kState400);
    EXPECT_EQ(id.Id, 0u);
    // The bound host itself is served.
    EXPECT_EQ(Call(DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
    EXPECT_STREQ(id.Manufacturer, "Tavrin_ Inc.");
}

TEST_F(EntryTest, NestedCallsDuringAPumpLeaveTheRunningCallAlone) {
    // Any depth above zero means a call is still running. The fields set below describe that outer
    // call, and a nested one must not overwrite them.
    g_session.callDepth = 1;  // as while a handler pumps messages
    g_session.callDat = DAT_IMAGEMEMXFER;
    g_session.callMsg = MSG_GET;
    g_session.returnCode = TWRC_SUCCESS;
    g_session.conditionCode = TWCC_SUCCESS;
    TW_IDENTITY id{};
    EXPECT_EQ(Call(DAT_IDENTITY, MSG_GET, &id), TWRC_FAILURE);
    EXPECT_EQ(id.Id, 0u);
    // The identity was not filled in, although the same call succeeds at depth 0.
    EXPECT_STREQ(id.Manufacturer, "");
    MSG message{};
    TW_EVENT event{&message, 0x42};
    // The event test is still answered during a nested call, because a host goes on offering its
    // messages while a handler pumps them.
    EXPECT_EQ(Call(DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_NULL);
    EXPECT_EQ(g_session.callDat, DAT_IMAGEMEMXFER);
    EXPECT_EQ(g_session.callMsg, MSG_GET);
    EXPECT_EQ(g_session.returnCode, TWRC_SUCCESS);
    EXPECT_EQ(g_session.conditionCode, TWCC_SUCCESS);
    // The depth was raised by hand, so no returning call brings it down again.
    g_session.callDepth = 0;
}

TEST_F(EntryTest, TransferHandlersRefuseOutsideTheirStates) {
    struct Case {
        TW_UINT16 dat;
        uint16_t state;
    };
    // Native and file transfers are refused in kState700, but memory transfers have no such row:
    // they go strip by strip and are still accepted there, as the next test shows.
    const Case cases[] = {
        {DAT_IMAGENATIVEXFER, kState300}, {DAT_IMAGENATIVEXFER, kState500}, {DAT_IMAGENATIVEXFER, kState700},
        {DAT_IMAGEFILEXFER, kState400},   {DAT_IMAGEFILEXFER, kState700},   {DAT_IMAGEMEMXFER, kState400},
        {DAT_IMAGEMEMXFER, kState500},
    };
    for (const Case& c : cases) {
        g_session.state = c.state;
        TW_UINT32 handle = 0xDEADBEEF;
        TW_IMAGEMEMXFER strip{};
        // The memory transfer takes a whole structure and the others are given the handle, so each
        // handler sees data of a suitable size and only the state is wrong.
        void* data = c.dat == DAT_IMAGEMEMXFER ? static_cast<void*>(&strip) : static_cast<void*>(&handle);
        EXPECT_EQ(DsEntry(&host, DG_IMAGE, c.dat, MSG_GET, data), TWRC_FAILURE) << c.dat << " in " << c.state;
        EXPECT_EQ(g_session.conditionCode, TWCC_SEQERROR);
        EXPECT_EQ(g_session.state, c.state);
        // The marker is intact, so no image handle was handed out by a refused call.
        EXPECT_EQ(handle, 0xDEADBEEFu);
    }
}

TEST_F(EntryTest, MemoryTransferNeedsABufferItCanWrite) {
    struct Case {
        TW_UINT32 flags;
        bool badHandle;
        TW_UINT16 condition;
    };
    // The source writes only into memory the application owns, given either as a handle or as a
    // pointer. A source-owned buffer, or flags that do not say which kind of memory it is, give
    // TWCC_BADVALUE; well-formed flags with a handle that cannot be locked give TWCC_SEQERROR.
    const Case cases[] = {
        {TWMF_APPOWNS | TWMF_HANDLE, true, TWCC_SEQERROR},  // the handle cannot be locked
        {TWMF_DSOWNS | TWMF_POINTER, false, TWCC_BADVALUE},
        {TWMF_APPOWNS, false, TWCC_BADVALUE},
        {0, false, TWCC_BADVALUE},
    };
    uint8_t buffer[64];
    // Both the first strip and the following ones must check the buffer, and a refusal leaves the
    // state alone so the host can try again.
    for (const uint16_t state : {kState600, kState700}) {
        for (const Case& c : cases) {
            g_session.state = state;
            TW_IMAGEMEMXFER strip{};
            strip.Memory.Flags = c.flags;
            strip.Memory.Length = sizeof buffer;
            // A null handle cannot be locked. The other rows get a real buffer, so only their
            // flags are at fault.
            strip.Memory.TheMem = c.badHandle ? nullptr : buffer;
            EXPECT_EQ(DsEntry(&host, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip), TWRC_FAILURE) << c.flags;
            EXPECT_EQ(g_session.conditionCode, c.condition) << c.flags;
            EXPECT_EQ(g_session.state, state) << c.flags;
        }
    }
}

TEST_F(EntryTest, TestsRunAgainstTheSourceManagerStandIn) {
    EXPECT_TRUE(bench::StandInLoaded());
}

}  // namespace
