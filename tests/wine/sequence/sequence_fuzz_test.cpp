// The sequence fuzzer's run: random host calls for a bounded time (or a given number of
// steps) against the installed source, checked after every call; then clean scans by the
// fuzzed module and by a freshly loaded one, each equal to the simulated scanner's rendering.
// SEQFUZZ_SEED, SEQFUZZ_SECONDS and SEQFUZZ_STEPS set the run (README.md beside this file).
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "scanner/chart.h"
#include "sequence/fuzzer.h"

namespace {

// An unset or empty variable gives the fallback. Base 0 lets the text choose its notation: "16"
// and "0x10" are both 16, "010" is 8, and a text without a number is 0.
uint64_t EnvNumber(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 0) : fallback;
}

using Bytes = std::vector<uint8_t>;

// A scan as a plain host makes it: open, the values, the frame, enable without user interface,
// fetch the image, end, disable, close. The rows come back top first, colour as R G B.
struct CleanScan {
    TW_UINT16 mech;
    TW_UINT16 pixelType;
    uint16_t dpi;
    double frame[4];  // inches: left, top, right, bottom
    sim::Mode mode;
};

// Memory and native transfer each run with two pixel types, so both ways of fetching meet colour
// rows and rows of another depth.
constexpr CleanScan kCleanScans[] = {
    {TWSX_MEMORY, TWPT_GRAY, 100, {1, 2, 3, 3}, sim::Mode::Grey},
    {TWSX_NATIVE, TWPT_RGB, 150, {0.5, 1.5, 1.5, 2.25}, sim::Mode::Colour},
    {TWSX_MEMORY, TWPT_RGB, 75, {4, 3, 6.5, 4.5}, sim::Mode::Colour},
    {TWSX_NATIVE, TWPT_BW, 200, {1, 6.5, 2, 7}, sim::Mode::LineArt},
};

// Splits a value into its whole part and 65536ths: 2.25 becomes 2 and 16384. The value must not be
// negative, because the fraction field is unsigned.
TW_FIX32 Fix(double v) {
    const auto whole = static_cast<TW_INT16>(v);
    return {whole, static_cast<TW_UINT16>((v - whole) * 65536)};
}

class Host {
public:
    Host(seq::LoadedSource& s, TW_IDENTITY& h) : source_(s), host_(h) {}
    TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) { return source_.Call(&host_, dg, dat, msg, data); }
    // Sets a capability from a one-value container. The block comes from the test's own
    // GlobalAlloc, not the patched one, so it does not enter the record of live blocks, and it is
    // freed here whatever the source answered.
    bool Set(TW_UINT16 cap, TW_UINT16 type, TW_UINT32 value) {
        HGLOBAL h = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
        *static_cast<TW_ONEVALUE*>(GlobalLock(h)) = TW_ONEVALUE{type, value};
        GlobalUnlock(h);
        TW_CAPABILITY c{cap, TWON_ONEVALUE, h};
        const bool ok = Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c) == TWRC_SUCCESS;
        GlobalFree(h);
        return ok;
    }
    // The image as engine lines, or a text saying where the scan went wrong.
    std::string Scan(const CleanScan& s, TW_IMAGEINFO& info, Bytes& image) {
        // The steps below follow the session's states upwards and then down again. A step that
        // fails returns its name at once and leaves the source in the state it had reached.
        TW_IDENTITY ds{};
        ds.Id = 2;
        if (Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &ds) != TWRC_SUCCESS) return "open";
        TW_CAPABILITY reset{ICAP_XFERMECH, TWON_DONTCARE16, nullptr};
        if (Call(DG_CONTROL, DAT_CAPABILITY, MSG_RESET, &reset) != TWRC_SUCCESS) return "capability reset";
        // The reset answers with a container that passes to the host; HostFree accepts a null if
        // there was none.
        seq::LoadedSource::HostFree(static_cast<HGLOBAL>(reset.hContainer));
        // A one-value item is a plain 32-bit number, so the two halves of the fixed-point value
        // are copied into it bit by bit: 150 dpi becomes 0x00000096, with the whole part in the
        // low half.
        const auto fix = [](double v) {
            const TW_FIX32 f = Fix(v);
            TW_UINT32 out;
            std::memcpy(&out, &f, sizeof out);
            return out;
        };
        if (!Set(ICAP_XFERMECH, TWTY_UINT16, s.mech) || !Set(ICAP_PIXELTYPE, TWTY_UINT16, s.pixelType) ||
            !Set(ICAP_XRESOLUTION, TWTY_FIX32, fix(s.dpi)) || !Set(ICAP_YRESOLUTION, TWTY_FIX32, fix(s.dpi)) ||
            !Set(ICAP_BRIGHTNESS, TWTY_FIX32, fix(0)) || !Set(ICAP_CONTRAST, TWTY_FIX32, fix(0))) {
            return "capabilities";
        }
        TW_IMAGELAYOUT layout{};
        layout.Frame = {Fix(s.frame[0]), Fix(s.frame[1]), Fix(s.frame[2]), Fix(s.frame[3])};
        layout.DocumentNumber = layout.PageNumber = layout.FrameNumber = 1;
        // TWRC_CHECKSTATUS, the answer for a value that was adjusted, counts as a failure here,
        // because the reference is rendered from the frame that was asked for.
        if (Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout) != TWRC_SUCCESS) return "layout";
        TW_USERINTERFACE ui{FALSE, FALSE, nullptr};
        if (Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) return "enable";
        if (Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS) return "no scan planned";
        // Rounds up to whole bytes: 200 pixels of 1 bit take 25 bytes and 201 take 26.
        const uint32_t rowBytes = (static_cast<uint32_t>(info.ImageWidth) * info.BitsPerPixel + 7) / 8;
        image.clear();
        if (s.mech == TWSX_MEMORY) {
            // Thirteen rows seldom divide a height evenly, so the last strip is usually a short
            // one: 100 rows make seven full strips and one of 9 rows.
            Bytes strip(size_t{13} * rowBytes);
            // Starting from TWRC_SUCCESS makes the first pass run. TWRC_XFERDONE ends the loop,
            // but the strip that came with it is still appended.
            for (TW_UINT16 rc = TWRC_SUCCESS; rc == TWRC_SUCCESS;) {
                TW_IMAGEMEMXFER mx{};
                mx.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(strip.size()), strip.data()};
                rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &mx);
                if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) return "memory transfer";
                // Only the bytes reported as written are taken. They are joined without regard to
                // rows, so the rows must arrive packed to rowBytes to match the reference.
                image.insert(image.end(), strip.begin(), strip.begin() + mx.BytesWritten);
            }
        } else {
            TW_UINT32 handle = 0;
            if (Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle) != TWRC_XFERDONE) return "native transfer";
            // The native transfer answers with a 32-bit value, which is widened before it becomes
            // a handle.
            const auto dib = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(handle));
            const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
            // DIB rows are padded to four bytes: a row of 25 bytes occupies 28.
            const uint32_t stride = (rowBytes + 3) / 4 * 4;
            // The pixels follow the header and a colour table of 4 bytes an entry. The table's
            // size is taken from biClrUsed alone, so a palette image has to state its count there.
            const uint8_t* rows = reinterpret_cast<const uint8_t*>(h) + h->biSize + 4 * h->biClrUsed;
            for (int32_t y = 0; y < info.ImageLength; ++y) {
                // A DIB stores the bottom row first, so image row 0 is read from the last stored
                // row.
                const uint8_t* r = rows + size_t(info.ImageLength - 1 - y) * stride;
                for (uint32_t b = 0; b < rowBytes; ++b) {
                    // Swaps blue and red within a pixel: bytes 0, 1, 2 are read from 2, 1, 0 and
                    // byte 3 from 5. Other depths are copied as they are.
                    image.push_back(info.BitsPerPixel == 24 ? r[b / 3 * 3 + 2 - b % 3] : r[b]);
                }
            }
            GlobalUnlock(dib);
            seq::LoadedSource::HostFree(dib);
        }
        TW_PENDINGXFERS pending{};
        // One scan yields one image, so a pending count other than 0 is an error even when the
        // call succeeds.
        if (Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS || pending.Count != 0) return "end";
        if (Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui) != TWRC_SUCCESS) return "disable";
        if (Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr) != TWRC_SUCCESS) return "close";
        return "";
    }

private:
    seq::LoadedSource& source_;
    TW_IDENTITY& host_;
};

Bytes Reference(const CleanScan& s, const TW_IMAGEINFO& info) {
    sim::RenderRequest req;
    req.window = {static_cast<uint32_t>(s.frame[0] * 1200), static_cast<uint32_t>(s.frame[1] * 1200),
                  static_cast<uint32_t>(s.frame[2] * 1200), static_cast<uint32_t>(s.frame[3] * 1200)};
    req.resolution = s.dpi;
    req.mode = s.mode;
    const uint32_t rowBytes = (static_cast<uint32_t>(info.ImageWidth) * info.BitsPerPixel + 7) / 8;
    Bytes out(size_t{rowBytes} * static_cast<uint32_t>(info.ImageLength));
    if (!sim::RenderRows(req, 0, static_cast<uint32_t>(info.ImageLength), out.data(), out.size())) out.clear();
    return out;
}

// The clean scans' images. Grey and line art must be the scanner's rendering itself; colour goes
// through the colour tables of the install, so the caller compares it between modules.
std::vector<Bytes> CleanScans(seq::Fuzzer& f, const char* which) {
    f.scanner().Configure("");
    Host host(f.source(), f.host());
    std::vector<Bytes> images;
    for (const CleanScan& s : kCleanScans) {
        SCOPED_TRACE(std::string(which) + " module, " + (s.mech == TWSX_MEMORY ? "memory " : "native ") +
                     std::to_string(s.dpi) + " dpi pixel type " + std::to_string(s.pixelType));
        TW_IMAGEINFO info{};
        // The slot is added before the scan, so a failed one still keeps its index and the lists
        // of two modules line up.
        images.emplace_back();
        const std::string failed = host.Scan(s, info, images.back());
        EXPECT_EQ(failed, "") << "the clean scan failed at this step";
        if (!failed.empty() || s.mode == sim::Mode::Colour) continue;
        const Bytes expected = Reference(s, info);
        EXPECT_FALSE(expected.empty());
        EXPECT_TRUE(images.back() == expected) << "the image differs from the scanner's rendering";
    }
    return images;
}

TEST(SequenceFuzz, RandomHostCallsKeepToTheStateTableAndAFreshScanEqualsTheReference) {
    // The product is formed in 64 bits and then reduced below 1000000007, which gives a short seed
    // to type in for a replay.
    const uint64_t seed = EnvNumber("SEQFUZZ_SEED", static_cast<uint64_t>(GetTickCount()) * 2654435761u % 1000000007u);
    const uint64_t seconds = EnvNumber("SEQFUZZ_SECONDS", 25);
    const uint64_t steps = EnvNumber("SEQFUZZ_STEPS", 0);
    std::printf("sequence fuzz: seed %llu, %s\n", static_cast<unsigned long long>(seed),
                steps ? (std::to_string(steps) + " steps").c_str() : (std::to_string(seconds) + " s").c_str());
    // Flushed now, so that the seed is on record even if a call brings the process down.
    std::fflush(stdout);

    // A file of this name found after the run then belongs to this run.
    DeleteFileA("sequence_fuzz_calls.txt");
    seq::Fuzzer f(seed);
    std::string why;
    ASSERT_TRUE(f.Start(why)) << why;
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&start] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    };
    // A step count other than 0 takes precedence over the time limit. The time is looked at
    // between steps only, so a slow step can overrun it.
    bool ok = true;
    while (ok && (steps ? f.totals().steps < steps : static_cast<uint64_t>(elapsed()) < seconds)) ok = f.Step();
    ok = ok && f.Finish();
    const seq::Totals& t = f.totals();
    std::printf("sequence fuzz: %llu steps, %llu calls in %llds: %llu refused, %llu opens, %llu closes, %llu scans "
                "planned, %llu images done (%llu strips), %llu windows shown, %llu message boxes, %llu module loads\n",
                (unsigned long long)t.steps, (unsigned long long)t.calls, (long long)elapsed(),
                (unsigned long long)t.refusals, (unsigned long long)t.opens, (unsigned long long)t.closes,
                (unsigned long long)t.planned, (unsigned long long)t.images, (unsigned long long)t.strips,
                (unsigned long long)t.windows,
                (unsigned long long)t.boxes, (unsigned long long)t.reloads + 1);
    const auto& log = f.log();
    const char* logPath = std::getenv("SEQFUZZ_LOG");
    // A failure goes to the fixed name even when SEQFUZZ_LOG is set; a passing run is logged only
    // on request.
    if (!ok || (logPath && *logPath)) {
        std::ofstream out(!ok ? "sequence_fuzz_calls.txt" : logPath);
        for (const auto& l : log) out << l << "\n";
    }
    if (!ok) {
        // Keeps the last 60 entries for the message: with 200 entries it starts at 140, and with
        // 60 or fewer at 0.
        const size_t from = log.size() > 60 ? log.size() - 60 : 0;
        std::string tail;
        for (size_t i = from; i < log.size(); ++i) tail += "  " + log[i] + "\n";
        // FAIL leaves the test, so the clean scans below run only after a fuzz run without
        // failure. The replay line gives the steps reached, which replace the time limit.
        FAIL() << f.failure() << "\nafter these calls (the whole run is in sequence_fuzz_calls.txt):\n"
               << tail << "replay: SEQFUZZ_SEED=" << seed << " SEQFUZZ_STEPS=" << t.steps;
    }

    if (!steps) {  // a run by time that never reached a state or an image would have tested little
        // Index 0 stands for state 300 and index 4 for state 700.
        for (int i = 0; i < 5; ++i) EXPECT_GT(t.visits[i], 0u) << "no step ended in state " << (i + 3) * 100;
        EXPECT_GT(t.images, 0u) << "no image was transferred";
        EXPECT_GT(t.windows, 0u) << "no scanner window was shown";
    }
    const std::vector<Bytes> fuzzed = CleanScans(f, "fuzzed");
    // If the module stayed in the process, the next Load would return the same instance with its
    // old state, and the comparison of fuzzed with fresh would prove nothing.
    ASSERT_TRUE(f.source().Unload()) << "ORBALUX.ds stays loaded";
    ASSERT_TRUE(f.source().Load(why)) << why;
    const std::vector<Bytes> fresh = CleanScans(f, "fresh");
    for (size_t i = 0; i < fuzzed.size(); ++i) {
        // Two failed scans would both be empty and so compare equal.
        EXPECT_FALSE(fresh[i].empty());
        EXPECT_TRUE(fuzzed[i] == fresh[i]) << "clean scan " << i << " of the fuzzed module differs from a fresh module's";
    }
}

}  // namespace
