// Operation-5 byte columns through the 68k library on the tested backend, beside the same core
// compiled for the host: the result, the error value and every byte of the bitmap the same, and
// the result the one the format gives (13 for a bad delta). The 68k build walks these columns
// in a loop of its own; the cases are the places such a loop gets wrong: each op kind, every run
// length from 0 to the column's rows (those of one or two rows are stored in the loop, longer
// ones by the column traps), the bitmap's edge, a picture taller than the bitmap, XOR, and the
// bad deltas, each with the delta ending right after its ops and with room after them (a walk
// near the delta's end checks more).
#include "arena_objects.h"
#include "guarded_bitmap.h"
#include "harness.h"
#include "vellum_core.h"
#include "vellum_session.h"

#include <cstring>
#include <memory>
#include <sstream>

using namespace emultest;

namespace {

constexpr int32_t kBadDelta = 13;

// Ops of one column, its count of ops first.
struct Column {
    uint32_t count = 0;
    Bytes ops;
};

Column &skip(Column &c, uint32_t rows) {
    c.ops.push_back(uint8_t(rows));
    ++c.count;
    return c;
}
Column &uniq(Column &c, uint32_t n, uint8_t first) {
    c.ops.push_back(uint8_t(0x80 | n));
    for (uint32_t i = 0; i < n; ++i) c.ops.push_back(uint8_t(first + 37 * i));
    ++c.count;
    return c;
}
Column &same(Column &c, uint32_t n, uint8_t item) {
    c.ops.insert(c.ops.end(), {0, uint8_t(n), item});
    ++c.count;
    return c;
}

// The parts, one after the other, as text.
template <typename... Parts>
std::string text(const Parts &...parts) {
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

Bytes stream(const std::vector<Column> &columns) {
    Bytes out;
    for (const Column &c : columns) {
        out.push_back(uint8_t(c.count));
        out.insert(out.end(), c.ops.begin(), c.ops.end());
    }
    return out;
}

struct Case {
    std::string name;
    uint32_t width = 16, height = 8, depth = 2; // the picture
    uint32_t bytesPerRow = 0, rows = 0;         // the bitmap's; 0: the picture's
    bool xorMode = false;
    std::vector<Bytes> planes; // each plane's stream (empty: pointer 0)
    Bytes tail;                // bytes after the streams, never read
    int32_t result = 1;        // as the format has it
};

// The first picture, then one frame of operation 5 with the case's streams.
Bytes fileOf(const Case &c) {
    Bytes dlta(64, 0);
    for (size_t p = 0; p < c.planes.size(); ++p) {
        if (c.planes[p].empty()) continue;
        set32(dlta, 4 * p, uint32_t(dlta.size()));
        dlta.insert(dlta.end(), c.planes[p].begin(), c.planes[p].end());
    }
    dlta.insert(dlta.end(), c.tail.begin(), c.tail.end());
    const Indexed first = randomPicture(c.width, c.height, c.depth, c.width * 31 + c.height);
    const Bytes frame = form("ILBM", {chunk("ANHD", anhd(5, c.xorMode ? 2 : 0)), chunk("DLTA", dlta)});
    return form("ANIM", {ilbm(first), frame});
}

uint32_t bytesPerRowOf(const Case &c) { return c.bytesPerRow ? c.bytesPerRow : rowBytesOf(c.width); }
uint32_t rowsOf(const Case &c) { return c.rows ? c.rows : c.height; }

// What a side did with the frame: ModifyFrame's result, IFFError, and the bitmap's planes.
std::string outcome(int32_t result, int32_t error, const std::vector<const uint8_t *> &planes, size_t planeBytes) {
    std::ostringstream out;
    out << "result " << result << " error " << error << "\n";
    for (const uint8_t *p : planes) {
        for (size_t i = 0; i < planeBytes; ++i) out << int(p[i]) << ",";
        out << "\n";
    }
    return out.str();
}

std::string onTheHost(const Case &c) {
    ServedFile served("columns.anim", fileOf(c));
    OpenedImage image(served.name());
    if (!image) return "no image";
    GuardedBitMap bitmap(bytesPerRowOf(c), rowsOf(c), c.depth);
    bitmap.fillPlanes(0);
    uint8_t *first = image.get() + 12;
    if (!vellum::DecodePic(first, bitmap.record())) return "no first picture";
    const int32_t result = vellum::ModifyFrame(vellum::FindChunk(first, 0), bitmap.record());
    std::vector<const uint8_t *> planes;
    for (uint32_t p = 0; p < c.depth; ++p) planes.push_back(bitmap.plane(p));
    return outcome(result, vellum::IFFError(), planes, size_t(bitmap.bytesPerRow()) * bitmap.rows());
}

class ByteColumns : public VellumSession {
  protected:
    std::string inTheLibrary(const Case &c) {
        const std::string path = dir + "/columns.anim";
        writeFile(path, fileOf(c));
        ArenaString name(path);
        uint8_t *image = static_cast<uint8_t *>(IVellum->VELL_OpenIFF(IVellum, name.c_str(), VELL_MODE_READ));
        if (!image) return "no image";
        ArenaBitMap bitmap(bytesPerRowOf(c) * 8, rowsOf(c), c.depth);
        for (uint32_t p = 0; p < c.depth; ++p) memset(bitmap.plane(p), 0, size_t(bitmap.bytesPerRow()) * rowsOf(c));
        uint8_t *first = image + 12;
        std::string out = "no first picture";
        if (IVellum->VELL_DecodePic(IVellum, first, bitmap.record())) {
            const int32_t result = IVellum->VELL_ModifyFrame(IVellum, IVellum->VELL_FindChunk(IVellum, first, 0),
                                                             bitmap.record());
            std::vector<const uint8_t *> planes;
            for (uint32_t p = 0; p < c.depth; ++p) planes.push_back(bitmap.plane(p));
            out = outcome(result, IVellum->VELL_IFFError(IVellum), planes, size_t(bitmap.bytesPerRow()) * rowsOf(c));
        }
        IVellum->VELL_CloseIFF(IVellum, image);
        return out;
    }

    // Each case as it stands and with room after its ops; the host's outcome the expected one.
    void check(const std::vector<Case> &cases) {
        for (Case c : cases) {
            for (const uint32_t room : {0u, 2000u}) {
                c.tail.assign(room, 0x81); // uniq ops of one item: a walk that reads them goes astray
                SCOPED_TRACE(text(c.name, room ? ", with room after it" : ""));
                const std::string host = onTheHost(c);
                ASSERT_EQ(host.rfind("result ", 0), 0u) << host;
                EXPECT_EQ(host.substr(0, host.find('\n')),
                          text("result ", c.result, " error ", c.result ? 0 : kBadDelta));
                EXPECT_EQ(inTheLibrary(c), host);
            }
        }
    }
};

// Columns of `rows` rows holding `op`, beside columns that change a row each: 32 pixels, four
// byte columns a plane, in planes 0 and 2 (plane 1 left as it is).
Case framed(std::string name, uint32_t rows, const Column &op, bool xorMode) {
    Column edge;
    uniq(edge, 1, 0x5A);
    Case c{.name = std::move(name), .width = 32, .height = rows, .depth = 3, .xorMode = xorMode};
    c.planes = {stream({edge, op, edge, op}), {}, stream({op, edge, op, edge})};
    return c;
}

TEST_F(ByteColumns, EveryOpAndRunLengthGoesAsOnTheHost) {
    std::vector<Case> cases;
    for (const bool xorMode : {false, true}) {
        const std::string mode = xorMode ? " XOR" : "";
        for (const uint32_t rows : {1u, 2u, 3u, 7u, 130u}) {
            const std::string of = text(" of ", rows, " rows", mode);
            for (uint32_t n = 0; n <= rows; n = n < 4 || n + 4 > rows ? n + 1 : rows - 3) {
                const std::string length = text(" ", n, of);
                Column u, s, k, after;
                cases.push_back(framed(text("uniq", length), rows, uniq(u, std::min(n, 127u), 0x11), xorMode));
                cases.push_back(framed(text("same", length), rows, same(s, std::min(n, 255u), 0xC3), xorMode));
                if (n > 0) cases.push_back(framed(text("skip", length), rows, skip(k, std::min(n, 127u)), xorMode));
                // A run after a skip, to the last row.
                if (n > 0 && n < rows && rows - n <= 127)
                    cases.push_back(
                        framed(text("skip then uniq", length), rows, uniq(skip(after, n), rows - n, 7), xorMode));
            }
            Column mixed;
            same(skip(mixed, 1), 0, 9);
            if (rows >= 2) uniq(mixed, 0, 0); // of one row, three ops would be one too many
            if (rows >= 3) uniq(same(mixed, 1, 0xF0), 1, 0x0F);
            cases.push_back(framed(text("each kind, and runs of 0", of), rows, mixed, xorMode));
            Column most; // twice as many ops as rows: half of them move no row
            for (uint32_t i = 0; i < rows && 2 * i + 2 <= 255; ++i) uniq(skip(most, 1), 0, 0);
            if (2 * rows <= 255) cases.push_back(framed(text("twice as many ops as rows", of), rows, most, xorMode));
        }
    }
    check(cases);
}

TEST_F(ByteColumns, TheBitmapsEdgesGoAsOnTheHost) {
    Column a, b;
    uniq(skip(a, 2), 3, 0x21);
    same(b, 6, 0x99);
    struct Shape {
        const char *name;
        uint32_t width, bytesPerRow, rows; // the picture's width, the bitmap's size
    };
    // 32 pixels: four byte columns, the last two right of a 16-pixel bitmap's edge and not read.
    const Shape shapes[] = {{"a bitmap narrower than the picture", 32, 2, 6},
                            {"a bitmap wider than the picture", 16, 6, 6},
                            {"a picture taller than the bitmap", 16, 2, 4},
                            {"a picture shorter than the bitmap", 16, 2, 9}};
    std::vector<Case> cases;
    for (const bool xorMode : {false, true}) {
        for (const Shape &shape : shapes) {
            Case c{.name = text(shape.name, xorMode ? " XOR" : ""),
                   .width = shape.width,
                   .height = 6,
                   .bytesPerRow = shape.bytesPerRow,
                   .rows = shape.rows,
                   .xorMode = xorMode};
            c.planes = {stream({a, b}), stream({b, a})};
            cases.push_back(c);
        }
    }
    check(cases);
}

// Near the delta's end the loop leaves a column to the C loop, which then checks its ops against
// the bytes left; whatever the column's count and rows, a good column is no bad delta. Counts of
// every size at two rows, and the counts whose three bytes an op and rows come to 2 modulo 256.
TEST_F(ByteColumns, ColumnsLeftForTheEndGoAsOnTheHost) {
    struct Shape {
        uint32_t rows, count;
    };
    std::vector<Shape> shapes = {{200, 190}, {240, 6}, {256, 86}, {400, 38}};
    for (uint32_t count = 0; count <= 4; ++count) shapes.push_back({2, count});
    Column edge;
    uniq(edge, 1, 0x5A);
    std::vector<Case> cases;
    for (const bool xorMode : {false, true}) {
        for (const Shape &shape : shapes) {
            Column moves; // ops that move no row: as many as the count says
            for (uint32_t i = 0; i < shape.count; ++i) uniq(moves, 0, 0);
            Case c{.name = text(shape.count, " ops over ", shape.rows, " rows", xorMode ? " XOR" : ""),
                   .height = shape.rows,
                   .depth = 1,
                   .xorMode = xorMode};
            c.planes = {stream({moves, edge})};
            cases.push_back(c);
        }
    }
    check(cases);
}

TEST_F(ByteColumns, BadDeltasFailAsOnTheHost) {
    const uint32_t rows = 6;
    Column fine;
    uniq(fine, 2, 0x44);
    struct Bad {
        const char *name;
        Column column;
    };
    std::vector<Bad> bad;
    Column c;
    bad.push_back({"a skip past the last row", skip(c, rows + 1)});
    c = {};
    bad.push_back({"a uniq run past the last row", uniq(skip(c, 3), 4, 1)});
    c = {};
    bad.push_back({"a same run past the last row", same(skip(c, 1), rows, 1)});
    c = {};
    bad.push_back({"a run past the last row after stores", same(uniq(skip(uniq(c, 2, 1), 1), 2, 8), 2, 3)});
    c = {};
    for (uint32_t i = 0; i <= 2 * rows; ++i) uniq(c, 0, 0);
    bad.push_back({"more ops than twice the rows", c});
    std::vector<Case> cases;
    for (const bool xorMode : {false, true}) {
        for (const Bad &b : bad) {
            for (const bool inFirstColumn : {true, false}) {
                Case k{.name = text(b.name, inFirstColumn ? " in the first column" : " in the second",
                                    xorMode ? " XOR" : ""),
                       .height = rows,
                       .xorMode = xorMode,
                       .result = 0};
                k.planes = {stream({fine, fine}), inFirstColumn ? stream({b.column, fine}) : stream({fine, b.column})};
                cases.push_back(k);
            }
        }
    }
    // The delta ends inside a column: its count says more ops than there are, or a run's items
    // are cut off (one long run: few ops, many items). With no room after the ops only; room
    // would hold more ops.
    Column ops, items;
    same(uniq(skip(ops, 1), 3, 0x70), 2, 0x0E);
    uniq(items, rows - 1, 0x31);
    for (const bool xorMode : {false, true}) {
        for (const auto &[what, whole] : {std::pair{"ops", ops}, std::pair{"items", items}}) {
            for (const uint32_t cut : {1u, 2u, 3u, 4u}) {
                Bytes cutShort = stream({fine, whole});
                cutShort.resize(cutShort.size() - cut);
                Case k{.name = text(what, " cut off ", cut, " bytes before their end", xorMode ? " XOR" : ""),
                       .height = rows,
                       .xorMode = xorMode,
                       .result = 0};
                k.planes = {stream({fine, fine}), cutShort};
                SCOPED_TRACE(k.name);
                const std::string host = onTheHost(k);
                EXPECT_EQ(host.substr(0, host.find('\n')), "result 0 error 13");
                EXPECT_EQ(inTheLibrary(k), host);
            }
        }
    }
    check(cases);
}

} // namespace
