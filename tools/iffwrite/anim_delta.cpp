#include "tools/iffwrite/anim_delta.h"

#include <algorithm>
#include <limits>

#include "tools/iffwrite/anim_positional.h"
#include "tools/iffwrite/iff_builder.h"

namespace iffwrite {

namespace {

constexpr size_t kNever = std::numeric_limits<size_t>::max();

// "5", or the letter of J, d, e and l.
std::string opName(DeltaOp op) {
    const int n = int(op);
    return n < 10 ? std::to_string(n) : std::string(1, char(n));
}

struct Op {
    enum Kind : uint8_t { skip, same, uniq } kind;
    uint32_t count;
    uint32_t first; // same, uniq: the row of the first value
};

// Largest count of each op and of ops in one column.
struct Limits {
    size_t skip, same, uniq, ops;
};

constexpr Limits kByteOps{127, 255, 127, 255};             // operations 5 and 7: op bytes, count byte
constexpr Limits kWordOps{0x7fff, 0x7fff, 0x7fff, 0x7fff}; // operation 8

// One column of one plane, top to bottom.
struct Column {
    std::vector<uint32_t> value;  // what an op stores in each row: the new value, or new ^ old
    std::vector<uint8_t> changed; // the row differs from the earlier picture
    size_t end = 0;               // one past the last changed row
};

size_t unchangedRun(const Column &c, size_t i, size_t cap) {
    size_t n = 0;
    while (i + n < c.end && n < cap && !c.changed[i + n]) ++n;
    return n;
}

size_t equalRun(const Column &c, size_t i, size_t cap) {
    size_t n = 1;
    while (i + n < c.end && n < cap && c.value[i + n] == c.value[i]) ++n;
    return n;
}

// Ops for the column, where an unchanged stretch between changes becomes a skip only when it
// is at least `minSkip` rows long (shorter ones are stored over) and equal values become a same
// op from `minSame` rows on. False when the ops exceed the limits.
bool encodeColumn(const Column &c, const Limits &lim, size_t minSkip, size_t minSame, std::vector<Op> &ops) {
    ops.clear();
    auto push = [&](Op::Kind kind, size_t count, size_t first) {
        ops.push_back({kind, uint32_t(count), uint32_t(first)});
        return ops.size() <= lim.ops;
    };
    auto sameRunAt = [&](size_t i, size_t cap) { return minSame != kNever && equalRun(c, i, cap) >= minSame; };
    size_t i = 0;
    while (i < c.end) {
        if (!c.changed[i]) {
            size_t run = unchangedRun(c, i, kNever);
            if (ops.empty() || run >= minSkip) {
                while (run) {
                    size_t n = std::min(run, lim.skip);
                    if (!push(Op::skip, n, 0)) return false;
                    i += n;
                    run -= n;
                }
                continue;
            }
        }
        if (sameRunAt(i, minSame)) {
            size_t n = equalRun(c, i, lim.same);
            if (!push(Op::same, n, i)) return false;
            i += n;
            continue;
        }
        size_t j = i + 1;
        while (j < c.end && j - i < lim.uniq && !sameRunAt(j, minSame) &&
               (c.changed[j] || unchangedRun(c, j, minSkip) < minSkip))
            ++j;
        if (!push(Op::uniq, j - i, i)) return false;
        i = j;
    }
    return true;
}

// Tries ever coarser codings until the column fits the op limits.
bool encodeColumnWithin(const Column &c, const Limits &lim, std::vector<Op> &ops) {
    static constexpr std::pair<size_t, size_t> kStages[] = {{1, 3},  {2, 3},      {4, 3},          {8, 3},
                                                            {16, 3}, {kNever, 3}, {kNever, kNever}};
    for (auto [minSkip, minSame] : kStages)
        if (encodeColumn(c, lim, minSkip, minSame, ops)) return true;
    return false;
}

void putN(std::vector<uint8_t> &out, int bytes, uint32_t v) {
    if (bytes == 1) putU8(out, uint8_t(v));
    else if (bytes == 2) putU16(out, uint16_t(v));
    else putU32(out, v);
}

uint32_t readN(const uint8_t *p, int bytes) {
    uint32_t v = 0;
    for (int k = 0; k < bytes; ++k) v = v << 8 | p[k];
    return v;
}

// Lists of one plane under construction.
struct PlaneLists {
    std::vector<uint8_t> ops;  // op lists (operation 8: everything)
    std::vector<uint8_t> data; // operation 7: data lists
    bool changed = false;
};

// Operations 5 and 7: op bytes; values inline (5) or in the data list (7) as `dataBytes`
// bytes, the column's `valueBytes`-wide value left-aligned in them.
void emitByteOps(const std::vector<Op> &ops, const Column &c, bool separateData, int dataBytes, int valueBytes,
                 PlaneLists &lists) {
    std::vector<uint8_t> &values = separateData ? lists.data : lists.ops;
    int shift = 8 * (dataBytes - valueBytes);
    putU8(lists.ops, uint8_t(ops.size()));
    for (const Op &op : ops) {
        switch (op.kind) {
        case Op::skip: putU8(lists.ops, uint8_t(op.count)); break;
        case Op::same:
            putU8(lists.ops, 0);
            putU8(lists.ops, uint8_t(op.count));
            putN(values, dataBytes, c.value[op.first] << shift);
            break;
        case Op::uniq:
            putU8(lists.ops, uint8_t(0x80 | op.count));
            for (uint32_t k = 0; k < op.count; ++k) putN(values, dataBytes, c.value[op.first + k] << shift);
            break;
        }
    }
}

// Operation 8: count and ops as `wordBytes`; same-counts and values as `valueBytes`.
void emitInlineOps(const std::vector<Op> &ops, const Column &c, int wordBytes, int valueBytes, PlaneLists &lists) {
    std::vector<uint8_t> &out = lists.ops;
    uint32_t uniqFlag = wordBytes == 2 ? 0x8000u : 0x80000000u;
    putN(out, wordBytes, uint32_t(ops.size()));
    for (const Op &op : ops) {
        switch (op.kind) {
        case Op::skip: putN(out, wordBytes, op.count); break;
        case Op::same:
            putN(out, wordBytes, 0);
            putN(out, valueBytes, op.count);
            putN(out, valueBytes, c.value[op.first]);
            break;
        case Op::uniq:
            putN(out, wordBytes, uniqFlag | op.count);
            for (uint32_t k = 0; k < op.count; ++k) putN(out, valueBytes, c.value[op.first + k]);
            break;
        }
    }
}

} // namespace

bool deltaOpNamed(std::string_view name, DeltaOp &op) {
    static constexpr std::pair<std::string_view, DeltaOp> kNames[] = {
        {"2", DeltaOp::longDelta},    {"3", DeltaOp::shortDelta}, {"4", DeltaOp::general},
        {"5", DeltaOp::byteVertical}, {"7", DeltaOp::vertical},   {"8", DeltaOp::verticalInline},
        {"J", DeltaOp::wallPile},     {"d", DeltaOp::counted32},  {"e", DeltaOp::counted16},
        {"l", DeltaOp::wordList}};
    for (auto [n, o] : kNames)
        if (n == name) {
            op = o;
            return true;
        }
    return false;
}

std::string checkDelta(const DeltaOptions &o) {
    const bool takesLong = o.op == DeltaOp::general || o.op == DeltaOp::vertical || o.op == DeltaOp::verticalInline;
    const bool takesXor = o.op == DeltaOp::general || o.op == DeltaOp::byteVertical || o.op == DeltaOp::wallPile;
    switch (o.op) {
    case DeltaOp::longDelta:
    case DeltaOp::shortDelta:
    case DeltaOp::general:
    case DeltaOp::byteVertical:
    case DeltaOp::vertical:
    case DeltaOp::verticalInline:
    case DeltaOp::wallPile:
    case DeltaOp::counted32:
    case DeltaOp::counted16:
    case DeltaOp::wordList:
        if (o.longData && !takesLong) return "operation " + opName(o.op) + " has no long form";
        if (o.xorMode && !takesXor) return "the XOR form is written for operations 4, 5 and J only";
        return {};
    }
    return "unknown delta operation " + std::to_string(int(o.op));
}

uint32_t anhdBits(const DeltaOptions &o) {
    uint32_t bits = 0;
    if (o.longData) bits |= 1; // bit 0: long data
    if (o.xorMode) bits |= 2;  // bit 1: XOR
    return o.op == DeltaOp::general || o.op == DeltaOp::byteVertical || o.op == DeltaOp::vertical ||
                   o.op == DeltaOp::verticalInline
               ? bits
               : 0;
}

std::string encodeDelta(const Planar &from, const Planar &to, const DeltaOptions &options, std::vector<uint8_t> &out,
                        uint8_t *changedPlanes, uint32_t *bits) {
    if (std::string fault = checkDelta(options); !fault.empty()) return fault;
    if (from.width != to.width || from.height != to.height || from.depth != to.depth || from.rowBytes != to.rowBytes ||
        from.bits.size() != to.bits.size())
        return "delta between pictures of different size or depth";
    if (to.depth > 8) return "more than 8 planes";
    if (bits) *bits = anhdBits(options);
    if (options.op != DeltaOp::byteVertical && options.op != DeltaOp::vertical &&
        options.op != DeltaOp::verticalInline) {
        uint8_t changed = 0;
        uint32_t chosen = 0;
        std::vector<uint8_t> dlta;
        if (std::string fault = encodePositional(from, to, options, dlta, changed, chosen); !fault.empty())
            return fault;
        out.insert(out.end(), dlta.begin(), dlta.end());
        if (changedPlanes) *changedPlanes = changed;
        if (bits) *bits = chosen;
        return {};
    }

    const bool byteColumns = options.op == DeltaOp::byteVertical;
    const int columnBytes = byteColumns ? 1 : options.longData ? 4 : 2;
    const int columns = (to.rowBytes + columnBytes - 1) / columnBytes;
    const size_t height = size_t(to.height);
    const Limits &limits = options.op == DeltaOp::verticalInline ? kWordOps : kByteOps;

    Column column;
    column.value.resize(height);
    column.changed.resize(height);
    std::vector<Op> ops;
    PlaneLists planes[8];
    uint8_t mask = 0;

    for (int plane = 0; plane < to.depth; ++plane) {
        PlaneLists &lists = planes[plane];
        for (int col = 0; col < columns; ++col) {
            int offset = col * columnBytes;
            int valueBytes = std::min(columnBytes, to.rowBytes - offset); // the last long may be a word
            column.end = 0;
            for (size_t y = 0; y < height; ++y) {
                uint32_t before = readN(from.row(int(y), plane) + offset, valueBytes);
                uint32_t after = readN(to.row(int(y), plane) + offset, valueBytes);
                column.value[y] = options.xorMode ? before ^ after : after;
                column.changed[y] = before != after;
                if (before != after) column.end = y + 1;
            }
            if (column.end) lists.changed = true;
            if (!encodeColumnWithin(column, limits, ops))
                return "plane " + std::to_string(plane) + " column " + std::to_string(col) +
                       " needs more ops than a column can hold";
            if (options.op == DeltaOp::verticalInline) emitInlineOps(ops, column, columnBytes, valueBytes, lists);
            else emitByteOps(ops, column, options.op == DeltaOp::vertical, columnBytes, valueBytes, lists);
        }
        if (lists.changed) mask |= uint8_t(1u << plane);
    }

    // 16 offsets, then each changed plane's lists, every list starting on an even offset.
    size_t base = out.size();
    out.resize(base + 64, 0);
    for (int plane = 0; plane < to.depth; ++plane) {
        PlaneLists &lists = planes[plane];
        if (!lists.changed) continue;
        patchU32(out, base + 4 * size_t(plane), uint32_t(out.size() - base));
        out.insert(out.end(), lists.ops.begin(), lists.ops.end());
        if (out.size() & 1) out.push_back(0);
        if (options.op == DeltaOp::vertical) {
            patchU32(out, base + 4 * size_t(8 + plane), uint32_t(out.size() - base));
            out.insert(out.end(), lists.data.begin(), lists.data.end());
        }
    }
    // ffmpeg stops a column of operation 8 once four bytes or fewer remain, which would drop a
    // closing one-word uniq op: a zero word after the lists keeps such a last op readable.
    if (options.op == DeltaOp::verticalInline && mask) putU16(out, 0);
    if (changedPlanes) *changedPlanes = mask;
    return {};
}

} // namespace iffwrite
