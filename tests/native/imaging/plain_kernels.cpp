/*
 * Plain scalar loops that filter, colour-correct, shrink and repack image lines, mostly in place
 * in the caller's buffer. Where a filter reads neighbours, the result depends on whether these are
 * already filtered: some loops rely on the running order, others keep a copy of the unfiltered
 * line. One dispatcher picks among the scan-line filters by code; the remaining functions are
 * independent of each other. Colour correction reads shared global tables and has them set up
 * before use. The DIB functions handle one row per call, so for blur and emboss the order of the
 * calls matters too.
 */
#include "native/imaging/plain_kernels.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "imaging/byte_ops.h"
#include "imaging/tone_tables.h"
#include "shared/scan_settings.h"

namespace plain {

void InvertLines(uint8_t* lines, uint32_t lineBytes, uint32_t lineCount) {
    if (!lines) return;
    // Widened before the multiplication, so that a large block is not limited by a 32-bit product.
    const size_t total = static_cast<size_t>(lineBytes) * lineCount;
    for (size_t i = 0; i < total; ++i) lines[i] = static_cast<uint8_t>(~lines[i]);
}

// Reverses the pixel order of one line in place. What counts as a pixel depends on the mode, and a
// mode outside the three branches leaves the line as it is.
void MirrorLine(uint8_t* line, uint32_t lengthBytes, uint16_t scanMode) {
    if (!line || lengthBytes == 0) return;
    if (OneBitScanMode(scanMode)) {
        // Reversing the bytes alone would leave the eight pixels within each byte in their old
        // order, so the loop reverses the bits as well: 0x12 ends up as 0x48.
        std::reverse(line, line + lengthBytes);
        for (uint32_t i = 0; i < lengthBytes; ++i) {
            uint32_t r = 0;
            for (uint32_t b = 0; b < 8; ++b) r |= ((line[i] >> b) & 1u) << (7 - b);
            line[i] = static_cast<uint8_t>(r);
        }
    } else if (scanMode == kModeGrey) {
        std::reverse(line, line + lengthBytes);
    } else if (scanMode == kModeColour) {
        const uint32_t pixels = lengthBytes / 3;
        // Two indices close in from both ends and whole pixels are swapped, which keeps the
        // channel order. With three pixels, 0 and 2 are swapped, then a = 1 and b = 2 end the loop
        // and the middle stays. Bytes after the last whole pixel are not reached.
        for (uint32_t a = 0, b = pixels; a + 1 < b; ++a) {
            --b;
            std::swap_ranges(line + 3 * size_t{a}, line + 3 * size_t{a} + 3, line + 3 * size_t{b});
        }
    }
}

// Averages each pixel with its neighbours from left to right in place, so the left neighbour is
// already smoothed and the right one is not. A pixel takes all its applications before the next
// one starts.
void SmoothLine(uint8_t* line, uint32_t pixels, uint32_t channels, uint32_t applications) {
    if (!line || pixels < 2 || channels == 0) return;
    const size_t s = channels;
    const size_t lastPixel = static_cast<size_t>(pixels - 1) * s;
    // The first pixel has no left neighbour and is averaged with the right one only. It must come
    // before the loop below, which reads its smoothed value.
    for (size_t c = 0; c < s; ++c)
        for (uint32_t a = 0; a < applications; ++a) line[c] = static_cast<uint8_t>((line[c] + line[c + s]) >> 1);
    for (size_t x = s; x < lastPixel; x += s) {
        uint8_t* p = line + x;
        for (size_t c = 0; c < s; ++c)
            for (uint32_t a = 0; a < applications; ++a) p[c] = static_cast<uint8_t>((p[c] + p[c + s] + p[c - s]) / 3);
    }
    // The last pixel has only a left neighbour, already smoothed by now. With two pixels the loop
    // above does not run: 10, 20 gives 15, then (20 + 15) / 2 = 17.
    uint8_t* p = line + lastPixel;
    for (size_t c = 0; c < s; ++c)
        for (uint32_t a = 0; a < applications; ++a) p[c] = static_cast<uint8_t>((p[c] + p[c - s]) >> 1);
}

// Sharpens the inner pixels in place, taking a new value only if it changes the channel by less
// than the threshold. The left neighbour may already be sharpened; the end pixels are never
// written.
void SharpenLine(uint8_t* line, uint32_t pixels, uint32_t channels, uint32_t threshold, uint32_t applications) {
    if (!line || pixels < 3 || channels == 0) return;
    const size_t s = channels;
    const int64_t limit = threshold;
    for (size_t x = s; x < static_cast<size_t>(pixels - 1) * s; x += s) {
        uint8_t* p = line + x;
        for (uint32_t a = 0; a < applications; ++a) {
            for (size_t c = 0; c < s; ++c) {
                const int64_t old = p[c];
                const int64_t v = ClampToByte(3 * old - p[c + s] - p[c - s]);
                const int64_t diff = v > old ? v - old : old - v;
                // Leaves the channel loop only: channels already stored keep their new values,
                // later ones are skipped, and a further application starts again at the first
                // channel. A threshold of 0 refuses each change.
                if (diff >= limit) break;
                p[c] = static_cast<uint8_t>(v);
            }
        }
    }
}

void EmbossBlock(uint8_t* lines, uint32_t pixels, uint32_t channels, uint32_t lineCount) {
    const size_t lineBytes = static_cast<size_t>(pixels) * channels;
    if (!lines || lineBytes == 0 || lineCount == 0) return;
    if (lineCount == 1) {
        const size_t lastPixel = lineBytes - channels;
        // Works left to right because the pixel to the right must still be unfiltered when it is
        // subtracted.
        for (size_t x = 0; x < lastPixel; ++x) lines[x] = ClampToByte(int64_t{lines[x]} - lines[x + channels] + 128);
        std::memset(lines + lastPixel, 128, channels);
        return;
    }
    // Goes from top to bottom for the same reason: the line below is read before its own turn
    // comes.
    for (uint32_t l = 0; l + 1 < lineCount; ++l) {
        uint8_t* row = lines + l * lineBytes;
        const uint8_t* below = row + lineBytes;
        for (size_t x = 0; x < lineBytes; ++x) row[x] = ClampToByte(int64_t{row[x]} - below[x] + 128);
    }
    // The last line has none below it, so it takes the filtered result of the line above. This
    // must follow the loop, which needs the last line's original bytes.
    uint8_t* last = lines + static_cast<size_t>(lineCount - 1) * lineBytes;
    std::memcpy(last, last - lineBytes, lineBytes);
}

// Applies a weighted 3x3 mean to the inner pixels of each line, reading unfiltered values only.
// Copies of the current and previous line make this possible while writing in place.
void Convolve3x3(uint8_t* lines, uint32_t lineBytes, uint32_t lineCount, const Kernel3x3& k, uint16_t scanMode) {
    const size_t s = FilterChannels(scanMode);
    if (!lines || s == 0 || lineCount == 0 || lineBytes / s < 3) return;
    // The sum of all nine weights, so a flat area keeps its value. It is 64 bits wide, as the
    // products below may exceed 32 bits.
    const int64_t divisor = 4 * int64_t{k.diagonal} + 4 * int64_t{k.edge} + k.middle;
    if (divisor == 0) return;
    const size_t end = (lineBytes / s - 1) * s;
    // Starting with a copy of the first line makes that line stand in for the missing one above
    // it.
    std::vector<uint8_t> above(lines, lines + lineBytes);
    std::vector<uint8_t> current(lineBytes);
    for (uint32_t l = 0; l < lineCount; ++l) {
        uint8_t* row = lines + static_cast<size_t>(l) * lineBytes;
        std::memcpy(current.data(), row, lineBytes);
        const uint8_t* up = above.data();
        const uint8_t* mid = current.data();
        // On the last line the copy stands in, not the row itself, whose left part is already
        // overwritten.
        const uint8_t* down = l + 1 < lineCount ? row + lineBytes : mid;
        for (size_t x = s; x < end; ++x) {
            const int64_t diagonals = int64_t{up[x - s]} + up[x + s] + down[x - s] + down[x + s];
            const int64_t edges = int64_t{mid[x - s]} + mid[x + s] + up[x] + down[x];
            row[x] = ClampToByte((k.diagonal * diagonals + k.edge * edges + k.middle * int64_t{mid[x]}) / divisor);
        }
        // The unfiltered current line becomes the one above for the next round; the other buffer
        // is overwritten by the next memcpy.
        above.swap(current);
    }
}

// Runs the chosen filter over a block. Filters that look only along a line are called line by
// line; emboss and the kernel need neighbouring lines and get the block once, after the loop.
void ApplyLineFilter(LineFilter f, uint8_t* lines, uint32_t lineBytes, uint32_t lineCount, uint16_t scanMode) {
    if (!lines) return;
    // Zero channels means the mode has no byte-sized samples; the check below avoids dividing by
    // it, and the byte filters are then skipped.
    const uint32_t ch = FilterChannels(scanMode);
    const uint32_t pixels = ch ? lineBytes / ch : 0;
    for (uint32_t l = 0; l < lineCount; ++l) {
        uint8_t* line = lines + size_t{l} * lineBytes;
        switch (f) {
            case LineFilter::kInvert: InvertLines(line, lineBytes, 1); break;
            case LineFilter::kFlip: MirrorLine(line, lineBytes, scanMode); break;
            case LineFilter::kBlur: if (ch) SmoothLine(line, pixels, ch, 1); break;
            case LineFilter::kBlurMore: if (ch) SmoothLine(line, pixels, ch, 2); break;
            case LineFilter::kSharpen: if (ch) SharpenLine(line, pixels, ch, kSharpenThreshold, 1); break;
            case LineFilter::kSharpenMore: if (ch) SharpenLine(line, pixels, ch, kSharpenMoreThreshold, 2); break;
            default: break;
        }
    }
    // EmbossBlock derives its line stride from pixels * channels, so a line with spare bytes at
    // its end would be walked with the wrong stride and is left out.
    if (f == LineFilter::kEmboss && ch && pixels * ch == lineBytes) EmbossBlock(lines, pixels, ch, lineCount);
    // The qualifier ties the call to the function above, whatever argument lookup might find
    // through the kernel's type.
    if (f == LineFilter::kSharpenKernel) plain::Convolve3x3(lines, lineBytes, lineCount, kSharpenKernel3x3, scanMode);
}

void ApplyColourCorrection(uint8_t* pixels, uint32_t byteCount) {
    if (!pixels) return;
    // Has to run before the tables are read below.
    EnsureColourCorrection();
    const auto& m = g_correctionMatrix;
    for (uint32_t p = 0; p < byteCount / 3; ++p) {
        uint8_t* px = pixels + 3 * size_t{p};
        // All three inputs are saved first because each output depends on all of them and the
        // pixel is overwritten in place.
        const uint8_t r = px[0], g = px[1], b = px[2];
        // Clamping also keeps the sum a valid index into the tone tables.
        const uint8_t outR = ClampToByte(m[0][0][r] + m[0][1][g] + m[0][2][b]);
        const uint8_t outG = ClampToByte(m[1][0][r] + m[1][1][g] + m[1][2][b]);
        const uint8_t outB = ClampToByte(m[2][0][r] + m[2][1][g] + m[2][2][b]);
        px[0] = g_toneTables.red[outR];
        px[1] = g_toneTables.green[outG];
        px[2] = g_toneTables.blue[outB];
    }
}

void ApplyColourBalance(uint8_t* pixels, uint32_t pixelCount, const ColourBalanceTables& tables, uint16_t order) {
    if (!pixels) return;
    const bool bgr = order == kPixelOrderBgr;
    // The tables are swapped once here, not per pixel; green is in the middle in both orders. An
    // order other than kPixelOrderBgr is treated as red first.
    const uint8_t* first = bgr ? tables.blue.data() : tables.red.data();
    const uint8_t* third = bgr ? tables.red.data() : tables.blue.data();
    for (uint32_t p = 0; p < pixelCount; ++p) {
        uint8_t* px = pixels + 3 * size_t{p};
        px[0] = first[px[0]];
        px[1] = tables.green[px[1]];
        px[2] = third[px[2]];
    }
}

// Drops the bytes and lines the maps mark as zero, closing up the gaps in place, then smooths the
// smaller block with a 3x3 mean. Returns the number of lines kept, which are now
// keptOffsets.size() bytes apart.
uint32_t ReduceAndBox(const DescreenMaps& maps, uint8_t* lines, uint32_t firstLine, uint32_t endLine) {
    if (!lines || endLine <= firstLine || maps.channels == 0) return 0;
    const size_t inBytes = maps.pixelMap.size();
    std::vector<uint32_t> keptOffsets;
    keptOffsets.reserve(maps.keptBytes);
    for (size_t b = 0; b < inBytes; ++b)
        if (maps.pixelMap[b]) keptOffsets.push_back(static_cast<uint32_t>(b));
    const size_t outBytes = keptOffsets.size();

    // Compaction: every destination lies at or before its source, so a forward copy is safe.
    uint32_t kept = 0;
    // Lines beyond the end of the map are dropped.
    const uint32_t mapEnd = static_cast<uint32_t>(maps.lineMap.size());
    for (uint32_t index = firstLine; index < endLine && index < mapEnd; ++index) {
        if (!maps.lineMap[index]) continue;
        const uint8_t* src = lines + static_cast<size_t>(index - firstLine) * inBytes;
        uint8_t* dst = lines + static_cast<size_t>(kept) * outBytes;
        for (size_t o = 0; o < outBytes; ++o) dst[o] = src[keptOffsets[o]];
        ++kept;
    }

    const size_t s = maps.channels;
    const size_t pixels = outBytes / s;
    if (kept == 0 || pixels < 3) return kept;
    const size_t end = (pixels - 1) * s;
    // The line above is read from a copy taken before it was filtered; the line below is not yet
    // filtered; at the block's ends the line itself stands in, as it is at that moment.
    std::vector<uint8_t> above(outBytes);
    std::vector<uint8_t> before(outBytes);
    for (uint32_t k = 0; k < kept; ++k) {
        uint8_t* row = lines + static_cast<size_t>(k) * outBytes;
        std::memcpy(before.data(), row, outBytes);
        const uint8_t* up = k == 0 ? row : above.data();
        const uint8_t* down = k + 1 < kept ? row + outBytes : row;
        for (size_t x = s; x < end; ++x) {
            const uint32_t sum = up[x - s] + up[x] + up[x + s] + row[x - s] + row[x] + row[x + s] +
                                 down[x - s] + down[x] + down[x + s];
            row[x] = static_cast<uint8_t>(sum / 9);
        }
        above.swap(before);
    }
    return kept;
}

// Copies one line into a bitmap row, turning R G B into B G R for colour, and zeroes the rest of
// the row. rowBytes must be at least the number of bytes copied, since the padding length is an
// unsigned difference.
void PackBitmapRow(ImageKind kind, const uint8_t* line, uint32_t lineBytes, uint8_t* row, uint32_t rowBytes) {
    if (kind == ImageKind::kColour) {
        const uint32_t pixels = lineBytes / 3;
        for (uint32_t p = 0; p < pixels; ++p) {
            row[3 * p] = line[3 * p + 2];
            row[3 * p + 1] = line[3 * p + 1];
            row[3 * p + 2] = line[3 * p];
        }
        std::memset(row + 3 * pixels, 0, rowBytes - 3 * pixels);
    } else {
        std::memcpy(row, line, lineBytes);
        std::memset(row + lineBytes, 0, rowBytes - lineBytes);
    }
}

// Blurs one row in place with a 3x3 mean. The pixel itself replaces each neighbour outside the
// image, so a 1x1 image keeps its value. The left neighbour is already blurred, and so is an
// adjacent row if it was handled earlier.
void BlurDibRow(const DibView& view, uint32_t row) {
    if (!ByteFilterApplies(view.bitCount) || row >= view.height) return;
    const uint32_t ch = (view.bitCount == 24 ? 3u : 1u);
    const int64_t w = view.width;
    uint8_t* mid = view.rows + size_t{row} * view.rowBytes;
    const uint8_t* below = row > 0 ? view.rows + size_t{row - 1} * view.rowBytes : nullptr;
    const uint8_t* above = row + 1 < view.height ? view.rows + size_t{row + 1} * view.rowBytes : nullptr;
    for (int64_t x = 0; x < w; ++x) {
        for (uint32_t c = 0; c < ch; ++c) {
            const size_t at = static_cast<size_t>(x) * ch + c;
            const int32_t self = mid[at];
            int32_t sum = 0;
            for (int64_t dx = -1; dx <= 1; ++dx) {
                const bool inside = x + dx >= 0 && x + dx < w;
                // Outside the row this index is meaningless and may wrap, but it is used only when
                // inside is true.
                const size_t n = static_cast<size_t>(x + dx) * ch + c;
                sum += below && inside ? below[n] : self;
                sum += inside ? mid[n] : self;
                sum += above && inside ? above[n] : self;
            }
            mid[at] = static_cast<uint8_t>(sum / 9);
        }
    }
}

// Sharpens one inner row from a separate source with the same row stride, so the order of calls
// doesn't affect the result as long as source is not the view's own memory. Border rows and
// columns are not written.
void SharpenDibRow(const DibView& view, std::span<const uint8_t> source, uint32_t row) {
    if (!ByteFilterApplies(view.bitCount) || row == 0 || row + 1 >= view.height || view.width < 3) return;
    if (source.size() < size_t{view.height} * view.rowBytes) return;
    const uint32_t ch = (view.bitCount == 24 ? 3u : 1u);
    const uint8_t* below = source.data() + size_t{row - 1} * view.rowBytes;
    const uint8_t* mid = source.data() + size_t{row} * view.rowBytes;
    const uint8_t* above = source.data() + size_t{row + 1} * view.rowBytes;
    uint8_t* out = view.rows + size_t{row} * view.rowBytes;
    for (uint32_t x = 1; x + 1 < view.width; ++x) {
        for (uint32_t c = 0; c < ch; ++c) {
            const size_t l = size_t{x - 1} * ch + c, m = size_t{x} * ch + c, r = size_t{x + 1} * ch + c;
            // Five times the pixel minus its four diagonal neighbours: the weights add up to 1, so
            // a flat 100 gives 500 - 400 = 100.
            out[m] = ClampToByte(5 * mid[m] - below[l] - below[r] - above[l] - above[r]);
        }
    }
}

// Embosses one row against the pixel two rows on and two to the right. Calling it with rising row
// numbers keeps that later row unfiltered when it is read.
void EmbossDibRow(const DibView& view, uint32_t row) {
    if (!ByteFilterApplies(view.bitCount) || row >= view.height) return;
    const uint32_t ch = (view.bitCount == 24 ? 3u : 1u);
    const size_t pixelBytes = size_t{view.width} * ch;
    uint8_t* mid = view.rows + size_t{row} * view.rowBytes;
    const uint8_t* ahead = row + 2 < view.height ? view.rows + size_t{row + 2} * view.rowBytes : nullptr;
    for (size_t at = 0; at < pixelBytes; ++at) {
        const size_t n = at + 2 * ch;
        // Without such a neighbour the pixel is subtracted from itself, so the last two rows and
        // the last two pixels of each row become 128.
        const int32_t neighbour = ahead && n < pixelBytes ? ahead[n] : mid[at];
        mid[at] = ClampToByte(mid[at] - neighbour + 128);
    }
}

}  // namespace plain
