/*
 * Turns the differences between two planar pictures into the lists of the positional ANIM
 * operations. Apart from operation J, each encoder flattens a plane with planeRun, samples it as a
 * Sequence of words or longs, lets changeRuns pick the stretches to store, and writes them through
 * Table, which fills in the plane's pointer. J works on single bytes and all planes at once, and
 * writes a stream of commands without pointers. An unchanged plane keeps a zero pointer and no bit
 * in `changed`. Faults come back as text, and encodePositional clears the shared results before it
 * hands over to an encoder.
 */
#include "tools/iffwrite/anim_positional.h"

#include <algorithm>
#include <map>
#include <utility>

#include "tools/iffwrite/iff_builder.h"

namespace iffwrite {

namespace {

// A stretch of items that one entry stores: literal items, or one item repeated.
struct Run {
    size_t start, length;
    bool repeat;
};

// Items of one sequence: what is to be stored at each, and whether it differs from before.
struct Sequence {
    std::vector<uint32_t> value;
    std::vector<uint8_t> changed;

    // In XOR mode an unchanged item gets the value 0, so a run that stores over it leaves the
    // picture as it is. Without XOR it carries its present value, with the same effect.
    void push(uint32_t before, uint32_t after, bool xorMode) {
        value.push_back(xorMode ? before ^ after : after);
        changed.push_back(before != after);
    }
    bool any() const { return std::find(changed.begin(), changed.end(), 1) != changed.end(); }
};

// Runs that cover every changed item: gaps of up to `bridge` unchanged items inside a literal
// run are stored over, equal items from `repeatFrom` on (0: never) become a repeat, and no run
// is longer than `maxRun`.
std::vector<Run> changeRuns(const Sequence &s, size_t repeatFrom, size_t bridge, size_t maxRun) {
    const size_t n = s.value.size();
    // Length of the stretch of equal values from item i, at least 1. It may pass over unchanged
    // items that hold the same value, but those at its end are trimmed since storing them gains
    // nothing: values 7 7 7 with changed flags 1 1 0 give 2.
    auto equalRun = [&](size_t i) {
        size_t e = i + 1;
        while (e < n && e - i < maxRun && s.value[e] == s.value[i]) ++e;
        while (e > i + 1 && !s.changed[e - 1]) --e;
        return e - i;
    };
    // With bridge 1, no repeats and changed flags 1 0 1 0 0 1, the result is {0, 3} and {5, 1}:
    // the single gap is stored over, the double one splits the runs. Runs come out in ascending
    // order and never overlap, which the callers' cursors and offsets rely on.
    std::vector<Run> runs;
    size_t i = 0;
    while (i < n) {
        if (!s.changed[i]) {
            ++i;
            continue;
        }
        if (repeatFrom && equalRun(i) >= repeatFrom) {
            runs.push_back({i, equalRun(i), true});
            i += runs.back().length;
            continue;
        }
        // `last` is one past the latest changed item and `j` is how far the scan has looked. Only
        // `last` sets the length, so a gap that was crossed just before a repeat is not left
        // hanging on the end of the literal run.
        size_t last = i + 1, j = i + 1;
        while (j < n && j - i < maxRun) {
            if (s.changed[j]) {
                if (repeatFrom && equalRun(j) >= repeatFrom) break;
                last = ++j;
                continue;
            }
            // Counting stops at bridge + 1, which is enough to know that the gap is too long. A
            // gap that reaches the end of the sequence or the maxRun limit also ends the run, as
            // no changed item would follow it inside the run.
            size_t gap = 0;
            while (j + gap < n && !s.changed[j + gap] && gap <= bridge) ++gap;
            if (gap > bridge || j + gap >= n || j + gap - i >= maxRun) break;
            j += gap;
        }
        runs.push_back({i, last - i, false});
        i = last;
    }
    return runs;
}

uint32_t readN(const uint8_t *p, uint32_t bytes) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < bytes; ++k) v = v << 8 | p[k];
    return v;
}

// A width other than 4 keeps the low 16 bits. Negative sizes rely on this: -3 goes out as 0xfffd
// in a word and 0xfffffffd in a long.
void putN(std::vector<uint8_t> &out, uint32_t bytes, uint32_t v) {
    if (bytes == 4) putU32(out, v);
    else putU16(out, uint16_t(v));
}

// A plane as one run of rowBytes * height bytes, row after row.
std::vector<uint8_t> planeRun(const Planar &p, int plane) {
    std::vector<uint8_t> out;
    for (int y = 0; y < p.height; ++y) out.insert(out.end(), p.row(y, plane), p.row(y, plane) + p.rowBytes);
    return out;
}

// Items of `size` bytes at byte positions first, first + step, ... (`count` of them).
Sequence itemsAt(const std::vector<uint8_t> &before, const std::vector<uint8_t> &after, size_t first, size_t step,
                 size_t count, uint32_t size, bool xorMode) {
    // The caller must choose first, step and count so that the last item ends inside the plane;
    // nothing is checked here. A step of `size` walks along the rows, a step of rowBytes walks
    // down one column.
    Sequence s;
    for (size_t k = 0, at = first; k < count; ++k, at += step)
        s.push(readN(before.data() + at, size), readN(after.data() + at, size), xorMode);
    return s;
}

// The DLTA: a table of `pointers` pointers (each a byte offset / `unit`), then the lists.
struct Table {
    std::vector<uint8_t> &out;
    // Pointers count from here and not from the start of `out`, which may already hold other
    // bytes.
    size_t base;
    uint32_t unit;

    Table(std::vector<uint8_t> &o, uint32_t pointers, uint32_t u) : out(o), base(o.size()), unit(u) {
        // The zeros stand for unchanged planes. A real list can't have pointer 0, because it lies
        // behind the table.
        out.resize(base + 4 * pointers, 0);
    }
    void list(uint32_t index, const std::vector<uint8_t> &bytes) {
        // Lists start on even bytes, so that dividing by a unit of 2 loses nothing. With 16
        // pointers the table takes 64 bytes, and the first list gets pointer 32 in words or 64 in
        // bytes.
        if (out.size() & 1) out.push_back(0);
        patchU32(out, base + 4 * index, uint32_t((out.size() - base) / unit));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
};

// Largest value that a signed 16-bit field still reads as positive; it limits cursor steps as well
// as run lengths.
constexpr size_t kMaxSigned16 = 0x7fff;

// Operations 2 and 3: the cursor moves on to each run; positive offsets store one item, runs
// start one past where -(offset + 2) moves it. Hops of 0x7fff store the item there (already
// its value, or about to be) when a run lies too far on.
std::string encodeShortLong(const Planar &from, const Planar &to, uint32_t size, std::vector<uint8_t> &out,
                            uint8_t &changed) {
    const size_t planeBytes = size_t(to.rowBytes) * size_t(to.height);
    if (planeBytes % size)
        return "operation 2 cannot reach the last word of a plane of " + std::to_string(planeBytes) +
               " bytes; operation 3 can";
    Table table(out, 8, 1);
    for (int plane = 0; plane < to.depth; ++plane) {
        const std::vector<uint8_t> before = planeRun(from, plane), after = planeRun(to, plane);
        const Sequence s = itemsAt(before, after, 0, size, planeBytes / size, size, false);
        // A run of several items has a 4-byte header of offset and count. Storing over one
        // unchanged word costs 2 bytes, less than opening another such run, while an unchanged
        // long would cost the full 4. The count field is an unsigned word, hence the limit 0xffff.
        const std::vector<Run> runs = changeRuns(s, 0, size == 2 ? 1 : 0, 0xffff);
        if (runs.empty()) continue;
        std::vector<uint8_t> list;
        size_t cursor = 0;
        bool stored = false;
        // Stores one item and leaves the cursor on it, not past it. The distance must be 0 to
        // 0x7fff, since a larger one would read as negative and start a run.
        auto single = [&](size_t at) {
            putU16(list, uint16_t(at - cursor));
            putN(list, size, s.value[at]);
            cursor = at;
            stored = true;
        };
        for (Run r : runs) {
            // A run begins one past the cursor, so none can begin at item 0. That item is stored
            // alone with offset 0 and the rest follows as a run from item 1; without this the
            // unsigned distance below would wrap around.
            if (!stored && r.start == 0) {
                single(0);
                if (!--r.length) continue;
                r.start = 1;
            }
            while (r.start - cursor - 1 > kMaxSigned16 - 1) single(cursor + kMaxSigned16);
            // The hops above have brought the cursor to within 0x7fff items before r.start, so the
            // distance fits either form of offset.
            if (r.length == 1) {
                single(r.start);
                continue;
            }
            // With the cursor at 0 and a run from item 5, the distance is 4 and the word is
            // 0xfffa, or -6: the reader moves on by 4 and starts one past that. Distances 0 to
            // 0x7ffe give 0xfffe down to 0x8000, which leaves 0xffff free to end the list.
            putU16(list, uint16_t(0x10000 - (r.start - cursor - 1) - 2));
            putU16(list, uint16_t(r.length));
            for (size_t k = 0; k < r.length; ++k) putN(list, size, s.value[r.start + k]);
            // The cursor rests on the last item stored, so a run that was split at the length
            // limit goes on with distance 0.
            cursor = r.start + r.length - 1;
            stored = true;
        }
        putU16(list, 0xffff);
        table.list(uint32_t(plane), list);
        changed |= uint8_t(1u << plane);
    }
    return {};
}

// Entries (offset, signed size) and data of one plane, for operations 4 and l.
struct EntryLists {
    std::vector<uint8_t> data, entries;
    size_t largestOffset = 0;
};

void addEntries(const Sequence &s, const std::vector<Run> &runs, size_t firstOffset, size_t offsetStep, uint32_t size,
                std::vector<std::pair<size_t, int32_t>> &entries, EntryLists &lists) {
    for (const Run &r : runs) {
        const size_t offset = firstOffset + r.start * offsetStep;
        lists.largestOffset = std::max(lists.largestOffset, offset);
        // A negative size marks a repeat, which puts just one item in the data list. Entries carry
        // no data position, so both lists must grow in the same order.
        entries.push_back({offset, r.repeat ? -int32_t(r.length) : int32_t(r.length)});
        for (size_t k = 0; k < (r.repeat ? 1 : r.length); ++k) putN(lists.data, size, s.value[r.start + k]);
    }
}

void putEntries(const std::vector<std::pair<size_t, int32_t>> &entries, uint32_t entryBytes, EntryLists &lists) {
    for (auto [offset, signedSize] : entries) {
        putN(lists.entries, entryBytes, uint32_t(offset));
        putN(lists.entries, entryBytes, uint32_t(signedSize));
    }
    // In word entries this is cut to 0xffff, so no entry may have that offset.
    putN(lists.entries, entryBytes, 0xffffffff);
}

constexpr uint32_t kBitLongItems = 1u << 0, kBitXor = 1u << 1, kBitVertical = 1u << 4, kBitLongEntries = 1u << 5;

// Operation 4 one way: vertical columns of items, or the plane as one run of them.
std::string encodeGeneralOneWay(const Planar &from, const Planar &to, const DeltaOptions &o, bool vertical,
                                std::vector<uint8_t> &out, uint8_t &changed, uint32_t &bits) {
    const uint32_t size = o.longData ? 4 : 2;
    const size_t rowItems = size_t(to.rowBytes) / size, planeBytes = size_t(to.rowBytes) * size_t(to.height);
    std::vector<EntryLists> planes(size_t(to.depth));
    // Entries stay as number pairs until all planes are done, because their width is one choice
    // for the whole frame and depends on the largest offset in it.
    std::vector<std::vector<std::pair<size_t, int32_t>>> entries(size_t(to.depth));
    size_t largest = 0;
    for (int plane = 0; plane < to.depth; ++plane) {
        const std::vector<uint8_t> before = planeRun(from, plane), after = planeRun(to, plane);
        auto add = [&](const Sequence &s, size_t first, size_t step) {
            // An entry takes at least 4 bytes, so a repeat has to save more than that: it needs 4
            // words (saving 6 bytes) or 3 longs (saving 8). Gaps of one word are stored over, gaps
            // of longs are not.
            addEntries(s, changeRuns(s, 2 + 4 / size, 4 / size - 1, kMaxSigned16), first, step, size,
                       entries[size_t(plane)], planes[size_t(plane)]);
        };
        if (vertical) {
            // Offsets count items across the whole plane, so going down one row adds rowItems.
            // With 40-byte rows and words, row 3 of column 5 is 3 * 20 + 5 = 65.
            for (size_t j = 0; j < rowItems; ++j)
                add(itemsAt(before, after, j * size, size_t(to.rowBytes), size_t(to.height), size, o.xorMode), j,
                    rowItems);
        } else {
            add(itemsAt(before, after, 0, size, planeBytes / size, size, o.xorMode), 0, 1);
        }
        largest = std::max(largest, planes[size_t(plane)].largestOffset);
    }
    // An offset of 0xffff would fit a word but read as the end of the list, so it already calls
    // for long entries.
    const bool longEntries = largest >= 0xffff;
    bits = (o.longData ? kBitLongItems : 0) | (o.xorMode ? kBitXor : 0) | (vertical ? kBitVertical : 0) |
           (longEntries ? kBitLongEntries : 0);
    Table table(out, 16, 2);
    for (int plane = 0; plane < to.depth; ++plane) {
        EntryLists &lists = planes[size_t(plane)];
        if (entries[size_t(plane)].empty()) continue;
        putEntries(entries[size_t(plane)], longEntries ? 4 : 2, lists);
        table.list(uint32_t(plane), lists.data);
        table.list(uint32_t(8 + plane), lists.entries);
        changed |= uint8_t(1u << plane);
    }
    return {};
}

std::string encodeGeneral(const Planar &from, const Planar &to, const DeltaOptions &o, std::vector<uint8_t> &out,
                          uint8_t &changed, uint32_t &bits) {
    const uint32_t size = o.longData ? 4 : 2;
    // Columns need whole items in every row, the single run only in the whole plane. With longs,
    // 6-byte rows and 4 rows make 24 bytes, so only the horizontal way works; with 3 rows neither
    // does.
    const bool verticalFits = to.rowBytes % size == 0;
    const bool horizontalFits = (size_t(to.rowBytes) * size_t(to.height)) % size == 0;
    if (!verticalFits && !horizontalFits)
        return "operation 4 with long items cannot reach the last word of these planes; use words";
    std::vector<uint8_t> best;
    std::string fault = "no way to write this frame";
    for (bool vertical : {true, false}) {
        if (vertical ? !verticalFits : !horizontalFits) continue;
        std::vector<uint8_t> candidate;
        uint8_t candidateChanged = 0;
        uint32_t candidateBits = 0;
        fault = encodeGeneralOneWay(from, to, o, vertical, candidate, candidateChanged, candidateBits);
        if (!fault.empty()) return fault;
        // A candidate always holds its 64-byte table, so an empty `best` means that none has been
        // kept yet. On equal sizes the vertical one stays. `changed` and `bits` must be taken
        // along with the bytes they describe.
        if (best.empty() || candidate.size() < best.size()) {
            best = std::move(candidate);
            changed = candidateChanged;
            bits = candidateBits;
        }
    }
    out.insert(out.end(), best.begin(), best.end());
    return {};
}

// Operation l: word columns stepping down, offsets in words of the packed rows.
std::string encodeWordList(const Planar &from, const Planar &to, std::vector<uint8_t> &out, uint8_t &changed) {
    const size_t packed = size_t(to.width + 7) / 8, rowWords = packed / 2;
    if (packed % 2) return "operation l needs packed rows of whole words: a width of 16n or 16n + 9 to 16n + 15";
    // The largest offset is one less than this product, so at the limit of 0xffff it is 0xfffe and
    // can't be mistaken for the end mark.
    if (rowWords * size_t(to.height) > 0xffff) return "the picture is too big for operation l's 16-bit offsets";
    Table table(out, 16, 2);
    for (int plane = 0; plane < to.depth; ++plane) {
        const std::vector<uint8_t> before = planeRun(from, plane), after = planeRun(to, plane);
        EntryLists lists;
        std::vector<std::pair<size_t, int32_t>> entries;
        for (size_t j = 0; j < rowWords; ++j) {
            const Sequence s = itemsAt(before, after, 2 * j, size_t(to.rowBytes), size_t(to.height), 2, false);
            addEntries(s, changeRuns(s, 3, 1, kMaxSigned16), j, rowWords, 2, entries, lists);
        }
        if (entries.empty()) continue;
        putEntries(entries, 2, lists);
        table.list(uint32_t(plane), lists.data);
        table.list(uint32_t(8 + plane), lists.entries);
        changed |= uint8_t(1u << plane);
    }
    // ffmpeg reads a frame of operation l only when its DLTA is longer than the pointer table.
    if (out.size() - table.base <= 64) putU16(out, 0xffff);
    return {};
}

// Operations d and e: columns of longs or words stepping down; a long that would reach past the
// row starts 2 bytes earlier instead, over a column already written.
std::string encodeCounted(const Planar &from, const Planar &to, uint32_t size, std::vector<uint8_t> &out,
                          uint8_t &changed) {
    const size_t rowBytes = size_t(to.rowBytes), packed = size_t(to.width + 7) / 8;
    if (rowBytes < size) return "operation d needs rows of at least 4 bytes: a width of 17 pixels or more";
    std::vector<size_t> columns;
    for (size_t c = 0; c + size <= rowBytes; c += size) columns.push_back(c);
    // Rows of 10 bytes give long columns at 0, 4 and 6. The last one overlaps bytes 6 and 7 of the
    // one before, which is harmless because both store the final values; XORed values would not
    // allow it.
    if (rowBytes % size) columns.push_back(rowBytes - size);
    Table table(out, uint32_t(to.depth), 1);
    for (int plane = 0; plane < to.depth; ++plane) {
        const std::vector<uint8_t> before = planeRun(from, plane), after = planeRun(to, plane);
        std::vector<uint8_t> list;
        size_t count = 0;
        for (size_t c : columns) {
            const Sequence s = itemsAt(before, after, c, rowBytes, size_t(to.height), size, false);
            for (const Run &r : changeRuns(s, 2, 0, kMaxSigned16)) {
                // The sign is the reverse of operations 4 and l: positive is a repeat, negative a
                // literal run.
                putN(list, size, r.repeat ? uint32_t(r.length) : uint32_t(-int32_t(r.length)));
                // Reading steps by rowBytes, but the stored offset counts rows of `packed` bytes.
                // At a width of 320 (40 bytes), row 5 of the column at byte 4 is 204.
                putU32(list, uint32_t(r.start * packed + c));
                for (size_t k = 0; k < (r.repeat ? 1 : r.length); ++k) putN(list, size, s.value[r.start + k]);
                ++count;
            }
        }
        if (!count) continue;
        if (size == 2 && count > 0xffff) return "plane " + std::to_string(plane) + " needs more entries than e counts";
        // The count comes before the entries but is known only after them, so they are gathered
        // first. It also takes the place of an end mark.
        std::vector<uint8_t> counted;
        putN(counted, size, uint32_t(count));
        counted.insert(counted.end(), list.begin(), list.end());
        table.list(uint32_t(plane), counted);
        changed |= uint8_t(1u << plane);
    }
    return {};
}

// J: for each byte column, the runs of rows where any plane changes; runs of the same rows in
// neighbouring columns make one pile. Commands gather the groups of one shape.
std::string encodeWallPile(const Planar &from, const Planar &to, bool xorMode, std::vector<uint8_t> &out,
                           uint8_t &changed) {
    const size_t packed = size_t(to.width + 7) / 8;
    const bool narrow = to.width < 320;
    // Pictures narrower than 320 pixels are addressed as if centred in 40-byte rows. At a width of
    // 256, `left` is 64 / 16 = 4 bytes, so row 10, column 3 becomes 10 * 40 + 3 + 4 = 407.
    const size_t perRow = narrow ? 40 : packed, left = narrow ? size_t(320 - to.width) / 16 : 0;
    std::map<std::pair<size_t, size_t>, std::vector<size_t>> columnsOfRows; // (first row, rows) -> columns
    for (size_t c = 0; c < packed; ++c) {
        Sequence s;
        for (int y = 0; y < to.height; ++y) {
            bool differs = false;
            for (int plane = 0; plane < to.depth; ++plane) {
                const bool d = from.row(y, plane)[c] != to.row(y, plane)[c];
                differs |= d;
                if (d) changed |= uint8_t(1u << plane);
            }
            // Repeats are turned off below, so changeRuns looks only at the flags and any value
            // will do.
            s.value.push_back(0);
            s.changed.push_back(differs);
        }
        for (const Run &r : changeRuns(s, 0, 0, 0xffff)) columnsOfRows[{r.start, r.length}].push_back(c);
    }
    struct Group {
        size_t offset, row, column;
    };
    std::map<std::pair<size_t, size_t>, std::vector<Group>> groups; // (rows, bytes) -> groups
    for (const auto &[rows, columns] : columnsOfRows) {
        // Columns were added in ascending order, so neighbours stand next to each other here.
        // Columns 3, 4, 5 and 9 with the same rows make one pile 3 bytes wide and one wall of a
        // single byte.
        for (size_t k = 0; k < columns.size();) {
            size_t bytes = 1;
            while (k + bytes < columns.size() && columns[k + bytes] == columns[k] + bytes) ++bytes;
            const size_t offset = rows.first * perRow + columns[k] + left;
            if (offset > 0xffff) return "the picture is too big for J's 16-bit offsets";
            groups[{rows.second, bytes}].push_back({offset, rows.first, columns[k]});
            k += bytes;
        }
    }
    for (const auto &[shape, list] : groups) {
        const auto [rows, bytes] = shape;
        // The group count is a 16-bit field, so 70000 groups of one shape become two commands, of
        // 65535 and 4465.
        for (size_t first = 0; first < list.size(); first += 0xffff) {
            const size_t count = std::min<size_t>(0xffff, list.size() - first);
            putU16(out, bytes == 1 ? 1 : 2);
            putU16(out, xorMode ? 1 : 0);
            putU16(out, uint16_t(rows));
            if (bytes != 1) putU16(out, uint16_t(bytes));
            putU16(out, uint16_t(count));
            for (size_t g = first; g < first + count; ++g) {
                putU16(out, uint16_t(list[g].offset));
                // A group holds every plane's bytes, row by row and plane by plane within a row,
                // even for planes that don't change there. Those get their own value again, or 0
                // with XOR.
                for (size_t y = list[g].row; y < list[g].row + rows; ++y)
                    for (int plane = 0; plane < to.depth; ++plane)
                        for (size_t b = 0; b < bytes; ++b) {
                            const uint8_t before = from.row(int(y), plane)[list[g].column + b];
                            const uint8_t after = to.row(int(y), plane)[list[g].column + b];
                            putU8(out, xorMode ? uint8_t(before ^ after) : after);
                        }
                // Keeps the next word on an even position: 3 rows of 1 byte in 5 planes are 15
                // bytes and need one more.
                if ((rows * bytes * size_t(to.depth)) & 1) putU8(out, 0);
            }
        }
    }
    putU16(out, 0);
    return {};
}

} // namespace

std::string encodePositional(const Planar &from, const Planar &to, const DeltaOptions &o, std::vector<uint8_t> &out,
                             uint8_t &changed, uint32_t &bits) {
    // The encoders only add bits to `changed`, so it must start at 0. `bits` is set by operation 4
    // alone; J puts its XOR flag into each command instead.
    changed = 0;
    bits = 0;
    switch (o.op) {
    case DeltaOp::longDelta: return encodeShortLong(from, to, 4, out, changed);
    case DeltaOp::shortDelta: return encodeShortLong(from, to, 2, out, changed);
    case DeltaOp::general: return encodeGeneral(from, to, o, out, changed, bits);
    case DeltaOp::wordList: return encodeWordList(from, to, out, changed);
    case DeltaOp::counted32: return encodeCounted(from, to, 4, out, changed);
    case DeltaOp::counted16: return encodeCounted(from, to, 2, out, changed);
    case DeltaOp::wallPile: return encodeWallPile(from, to, o.xorMode, out, changed);
    default: return "not a positional delta";
    }
}

} // namespace iffwrite
