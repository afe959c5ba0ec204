/*
 * Builds in memory a list of small picture and animation files, most with a single fault, and
 * pairs each with the step that must meet it and the error expected there. The helpers assemble
 * sound parts, and a case then swaps, cuts or overwrites one of them, so that nothing else in the
 * file can cause a refusal first. Cases that expect kIffOk hold the line on the other side: files
 * that are odd or plain good and must be accepted. The order runs from the outer FORM inwards to
 * the bitmap header, the pixel data and the animation deltas.
 */
#include "malformed_cases.h"

#include <algorithm>
#include <stdexcept>

#include "errors.h"
#include "support/iff_read.h"

namespace {

using namespace vellum;

// The word at `at`; a case that reads past its file is built wrong.
uint32_t get32(const Bytes &b, size_t at) {
    // The size is tested first, since b.size() - at would wrap round for an offset behind the end.
    if (at > b.size() || b.size() - at < 4) throw std::out_of_range("read past the file");
    return be32(b.data() + at);
}

// Offset of the first chunk header `id` in the file.
size_t offsetOf(const Bytes &b, std::string_view id) {
    // Looks at every byte offset instead of walking the chunks, so an identifier that also turned
    // up inside earlier data would be found there first.
    for (size_t at = 0; at + 4 <= b.size(); ++at)
        if (get32(b, at) == id4(id)) return at;
    throw std::logic_error("no such chunk");
}

// Offset right behind the ANIM's first frame.
size_t behindFirstFrame(const Bytes &b) {
    // The ANIM header takes 12 bytes (FORM, length, type), so the first frame's own FORM begins at
    // 12 and its length is at 16. The length leaves out the 8 header bytes and the pad byte that
    // follows odd contents; both are added here.
    const uint32_t length = get32(b, 16);
    return 12 + 8 + length + (length & 1);
}

// One picture shared by the still cases, 24 x 6 with 3 planes. The fixed seed gives the same files
// on each run.
const Indexed &picture() {
    static const Indexed p = randomPicture(24, 6, 3, 1);
    return p;
}

// An ILBM whose BMHD is `header`, then CMAP and a BODY of `bodyData`.
Bytes ilbmWith(const Bytes &header, const Bytes &bodyData) {
    return form("ILBM", {chunk("BMHD", header), chunk("CMAP", cmap(picture().palette)), chunk("BODY", bodyData)});
}

// Packed by default, to agree with the compression of 1 that header() puts in by default. A case
// with a plain body must pass compression 0 as well, or it would fail for the wrong reason.
Bytes goodBody(bool packed = true) { return body(picture(), packed); }

Bytes header(uint32_t width = 24, uint32_t height = 6, uint32_t planes = 3, uint32_t masking = 0,
             uint32_t compression = 1) {
    return bmhd(width, height, planes, masking, compression);
}

// A BODY that starts with `firstRow` (rows of 4 bytes at 24 pixels wide).
Bytes bodyStartingWith(const Bytes &firstRow) { return concat({firstRow, goodBody()}); }

// An ANIM of a 16 x 6 x 1 picture (32 x 6 for `wide`) and one delta frame made of `frameChunks`.
Bytes animWith(const std::vector<Bytes> &frameChunks, bool wide = false) {
    // At 16 pixels a row is 2 bytes, two byte columns or one word column. The wide picture has 4
    // bytes a row, room for one column of longs.
    static const Indexed narrowPicture = randomPicture(16, 6, 1, 2);
    static const Indexed widePicture = randomPicture(32, 6, 1, 3);
    IlbmOptions first;
    first.extraChunks.push_back(chunk("ANHD", anhd(0, 0)));
    return form("ANIM", {ilbm(wide ? widePicture : narrowPicture, first), form("ILBM", frameChunks)});
}

// A DLTA: the 16-pointer table, plane 0's stream (and plane 0's data list at `dataPointer`).
Bytes dltaWith(const Bytes &stream, uint32_t dataPointer = 0, const Bytes &dataList = {}) {
    // Sized once and filled in (GCC 12 misreports growing a 64-byte vector at -O3).
    Bytes d(64 + stream.size() + (dataPointer ? dataList.size() : 0), 0);
    // Pointer 0 leads to byte 64, right behind the table of 16 longs. The pointers left at 0 stand
    // for planes without changes.
    set32(d, 0, 64);
    std::copy(stream.begin(), stream.end(), d.begin() + 64);
    if (dataPointer) {
        // Byte 32 is pointer 8, the first of the second half, where operation 7 keeps its data
        // lists. The pointer is written as given, even if it leads nowhere; to reach dataList it
        // must be 64 plus the size of the stream.
        set32(d, 32, dataPointer);
        std::copy(dataList.begin(), dataList.end(), d.begin() + 64 + long(stream.size()));
    }
    return d;
}

Bytes deltaFrame(uint32_t operation, uint32_t bits, const Bytes &dlta, bool wide = false) {
    return animWith({chunk("ANHD", anhd(operation, bits)), chunk("DLTA", dlta)}, wide);
}

} // namespace

std::vector<MalformedCase> malformedCases() {
    std::vector<MalformedCase> c;
    const Bytes good = ilbm(picture());
    auto add = [&](std::string name, Check check, int32_t expected, Bytes file) {
        c.push_back(MalformedCase{std::move(name), check, expected, std::move(file)});
    };

    // The outer FORM.
    add("empty", Check::open, kIffNotIff, {});
    // Three bytes cannot hold the identifier, so the file counts as no IFF at all. The six bytes
    // of header-cut do name a FORM but break off inside the length, and that counts as truncated.
    add("short-magic", Check::open, kIffNotIff, {'F', 'O', 'R'});
    {
        Bytes list = good;
        std::copy_n("LIST", 4, list.begin());
        add("list-not-form", Check::open, kIffNotIff, list);
    }
    add("header-cut", Check::open, kIffTruncated, {'F', 'O', 'R', 'M', 0, 0});
    // A length of 2 leaves no room for the four-byte type.
    add("form-without-type", Check::open, kIffNotIff, {'F', 'O', 'R', 'M', 0, 0, 0, 2, 'I', 'L'});
    {
        Bytes b = good;
        // The file is far shorter than this length too, yet the expected error is kIffTooBig: the
        // cap has to be tested before the length is held against the file.
        set32(b, 4, 0xFFFFFFFF);
        add("length-all-ones", Check::open, kIffTooBig, b);
        set32(b, 4, 16u << 20);
        add("length-over-cap", Check::open, kIffTooBig, b);
        // good.size() - 8 is the true length, so this one claims 100 bytes that are not there
        // while staying well under the cap.
        set32(b, 4, uint32_t(good.size() - 8 + 100));
        add("length-past-file", Check::open, kIffTruncated, b);
    }
    {
        // FORM of odd length, the file ending without the pad byte: accepted.
        Bytes b = form("ILBM",
                       {chunk("BMHD", header(24, 6, 3, 0, 0)), chunk("BODY", goodBody(false)), chunk("ANNO", {'x'})});
        // Drops the pad byte behind the one-byte ANNO, then sets the FORM's length to the bytes
        // that remain, which makes it odd.
        b.pop_back();
        set32(b, 4, uint32_t(b.size() - 8));
        add("odd-form-without-final-pad", Check::decode, kIffOk, b);
    }

    // The bitmap header.
    {
        Bytes shortHeader = header();
        shortHeader.pop_back();
        add("bmhd-short", Check::decode, kIffBadBmhd, ilbmWith(shortHeader, goodBody()));
    }
    add("bmhd-zero-width", Check::decode, kIffBadBmhd, ilbmWith(header(0), goodBody()));
    add("bmhd-zero-height", Check::decode, kIffBadBmhd, ilbmWith(header(24, 0), goodBody()));
    add("bmhd-no-planes", Check::decode, kIffBadBmhd, ilbmWith(header(24, 6, 0), goodBody()));
    add("bmhd-nine-planes", Check::decode, kIffBadBmhd, ilbmWith(header(24, 6, 9), goodBody()));
    add("bmhd-compression-2", Check::decode, kIffBadBmhd, ilbmWith(header(24, 6, 3, 0, 2), goodBody()));
    add("bmhd-masking-4", Check::decode, kIffBadBmhd, ilbmWith(header(24, 6, 3, 4), goodBody()));
    add("no-bmhd", Check::decode, kIffNoBmhd, form("ILBM", {chunk("BODY", goodBody())}));
    add("no-body", Check::decode, kIffNoBody, form("ILBM", {chunk("BMHD", header())}));

    // Chunks that do not fit.
    {
        Bytes b = good;
        const size_t body = offsetOf(b, "BODY");
        // Two more, not one, so that the length stays even and padding plays no part.
        set32(b, body + 4, get32(b, body + 4) + 2);
        add("body-longer-than-form", Check::decode, kIffBadChunk, b);
        Bytes first = good;
        // The first chunk begins at byte 12, behind the FORM header, so its length is at 16.
        set32(first, 16, 0x7FFFFFFF);
        add("bmhd-longer-than-form", Check::decode, kIffBadChunk, first);
    }
    {
        // Five stray bytes between BMHD and BODY: a chunk header cut off.
        Bytes b = form("ILBM", {chunk("BMHD", header()), Bytes{'C', 'M', 'A', 'P', 0}});
        add("chunk-header-cut", Check::decode, kIffBadChunk, b);
    }
    {
        // A CMAP of 9 bytes without its pad byte: the reader, looking one byte further, finds
        // the BODY's header misaligned.
        Bytes c = chunk("CMAP", cmap({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
        // The local c hides the list of cases inside this block; add still reaches the list, which
        // it captured by reference.
        c.pop_back();
        Bytes b = form("ILBM", {chunk("BMHD", header()), c, chunk("BODY", goodBody())});
        add("odd-chunk-without-pad", Check::decode, kIffBadChunk, b);
    }

    // BODY data.
    add("byterun1-literal-past-row", Check::decode, kIffBadByteRun1,
        ilbmWith(header(), bodyStartingWith({0x04, 1, 2, 3, 4, 5})));
    // In ByteRun1 a control byte n up to 127 is followed by n + 1 literal bytes, and one from 129
    // up repeats the next byte 257 - n times. So 0x04 above asks for 5 bytes and 0xF0 for 257 -
    // 240 = 17, both too many for a row of 4.
    add("byterun1-repeat-past-row", Check::decode, kIffBadByteRun1, ilbmWith(header(), bodyStartingWith({0xF0, 7})));
    {
        Bytes cut = goodBody();
        cut.resize(cut.size() / 2);
        add("byterun1-data-ends", Check::decode, kIffBadByteRun1, ilbmWith(header(), cut));
        Bytes plain = goodBody(false);
        plain.pop_back();
        add("plain-body-short", Check::decode, kIffBadByteRun1, ilbmWith(header(24, 6, 3, 0, 0), plain));
        // Masking 1 puts a mask row behind the three plane rows. The header thus calls for 4 x 4 x
        // 6 = 96 bytes, while the body has the 72 of the three planes.
        add("mask-plane-missing", Check::decode, kIffBadByteRun1, ilbmWith(header(24, 6, 3, 1, 0), goodBody(false)));
    }
    // The picture would unpack to 8 planes x 8192 bytes x 65535 rows, 4294901760 bytes in all. The
    // 16 zeros of the body are eight one-byte literals and yield 8.
    add("huge-picture-tiny-body", Check::decode, kIffBadByteRun1, ilbmWith(header(65535, 65535, 8), Bytes(16, 0)));

    // Chunky (PBM) and contiguous (ACBM) pictures: good ones as the fuzzer's seeds, then faults.
    {
        add("pbm", Check::decode, kIffOk, pbm(picture(), true));
        const Indexed odd = randomPicture(23, 5, 8, 4);
        add("pbm-odd-width-plain", Check::decode, kIffOk, pbm(odd, false));
        add("acbm", Check::decode, kIffOk, acbm(picture()));
        auto pbmWith = [](const Bytes &header, const Bytes &bodyData) {
            return form("PBM ",
                        {chunk("BMHD", header), chunk("CMAP", cmap(picture().palette)), chunk("BODY", bodyData)});
        };
        Bytes plain = chunkyBody(picture(), false);
        plain.pop_back();
        add("pbm-body-short", Check::decode, kIffBadByteRun1, pbmWith(header(24, 6, 3, 0, 0), plain));
        Bytes packed = chunkyBody(picture(), true);
        packed.resize(packed.size() / 2);
        add("pbm-packed-data-ends", Check::decode, kIffBadByteRun1, pbmWith(header(), packed));
        // Rows of 24 bytes: a run of 25, a literal of 26.
        const Bytes rest = chunkyBody(picture(), true);
        add("pbm-repeat-past-row", Check::decode, kIffBadByteRun1, pbmWith(header(), concat({{0xE8, 7}, rest})));
        // The control byte 25 announces 26 literals; growing the vector to 27 appends exactly
        // those 26.
        Bytes literal{25};
        literal.resize(27, 3);
        add("pbm-literal-past-row", Check::decode, kIffBadByteRun1, pbmWith(header(), concat({literal, rest})));
        add("pbm-nine-planes", Check::decode, kIffBadBmhd, pbmWith(header(24, 6, 9), rest));
        add("pbm-mask-plane", Check::decode, kIffBadBmhd, pbmWith(header(24, 6, 3, 1), rest));
        // The identifier is a parameter so that one case can file sound planes under BODY, which
        // an ACBM must not accept in place of ABIT.
        auto acbmWith = [](const Bytes &header, const Bytes &planes, const char *id = "ABIT") {
            return form("ACBM", {chunk("BMHD", header), chunk("CMAP", cmap(picture().palette)), chunk(id, planes)});
        };
        Bytes planes = contiguousPlanes(picture());
        planes.pop_back();
        add("acbm-abit-short", Check::decode, kIffBadByteRun1, acbmWith(header(24, 6, 3, 0, 0), planes));
        // header() announces compression 1, and that alone must refuse an ACBM; the planes
        // themselves are complete.
        add("acbm-packed", Check::decode, kIffBadBmhd, acbmWith(header(), contiguousPlanes(picture())));
        add("acbm-without-abit", Check::decode, kIffNoBody,
            acbmWith(header(24, 6, 3, 0, 0), contiguousPlanes(picture()), "BODY"));
        add("rgbn-not-decoded", Check::decode, kIffNotPicture,
            form("RGBN", {chunk("BMHD", header()), chunk("BODY", goodBody())}));
    }

    // Display modes.
    add("camg-short", Check::modes, kIffBadCamg,
        form("ILBM", {chunk("BMHD", header()), chunk("CAMG", {0x80, 0x00}), chunk("BODY", goodBody())}));

    // Animation frames.
    add("frame-without-anhd", Check::play, kIffNoAnhd, animWith({chunk("DLTA", Bytes(64, 0))}));
    // Ten bytes are too few for an ANHD. Every byte is 5, so the operation, the first of them, is
    // a known one and only the size is at fault.
    add("anhd-short", Check::play, kIffNoAnhd, animWith({chunk("ANHD", Bytes(10, 5)), chunk("DLTA", Bytes(64, 0))}));
    add("unknown-operation", Check::play, kIffUnknownDelta, deltaFrame(6, 0, Bytes(64, 0)));
    add("no-dlta", Check::play, kIffNoDelta, animWith({chunk("ANHD", anhd(5, 0))}));
    // 32 bytes are half of the 16-pointer table, so not even the pointers can be read whole.
    add("dlta-short", Check::play, kIffBadDelta, deltaFrame(5, 0, Bytes(32, 0)));
    {
        Bytes d(64, 0);
        // 0x10000 is 65536, in a chunk of 64 bytes.
        set32(d, 0, 0x10000);
        add("dlta-pointer-past-chunk", Check::play, kIffBadDelta, deltaFrame(5, 0, d));
    }
    // The column announces 200 operations. The first, 0x81, wants one literal byte and the stream
    // is already at its end.
    add("op5-ops-past-data", Check::play, kIffBadDelta, deltaFrame(5, 0, dltaWith({200, 0x81})));
    // One operation for the first byte column, a skip of 7 rows where there are 6; the closing 0
    // is the second column's operation count.
    add("op5-skip-past-rows", Check::play, kIffBadDelta, deltaFrame(5, 0, dltaWith({1, 7, 0})));
    // 0x87 is 7 literal bytes for 6 rows. All seven are present, so the fault is the height and
    // not missing data.
    add("op5-uniq-past-rows", Check::play, kIffBadDelta, deltaFrame(5, 0, dltaWith({1, 0x87, 1, 2, 3, 4, 5, 6, 7, 0})));
    // A 0 introduces a repeat: count 7, then the value 0xFF, again one row too many.
    add("op5-same-past-rows", Check::play, kIffBadDelta, deltaFrame(5, 0, dltaWith({1, 0, 7, 0xFF, 0})));
    add("op7-data-pointer-past-chunk", Check::play, kIffBadDelta, deltaFrame(7, 0, dltaWith({1, 0x81}, 0xFFFF)));
    // The stream takes bytes 64 and 65, so the data list starts at 66. Operation 7 with bit 0
    // clear works in words: 0x82 asks for two of them, 4 bytes, and the list has 2.
    add("op7-data-list-short", Check::play, kIffBadDelta, deltaFrame(7, 0, dltaWith({1, 0x82}, 66, {0xAA, 0xBB})));
    add("op8-long-uniq-past-rows", Check::play, kIffBadDelta,
        deltaFrame(8, 1, dltaWith({0, 0, 0, 1, 0x80, 0, 0, 7, 1, 2, 3, 4}), true));
    {
        Bytes b = deltaFrame(5, 0, dltaWith({0}));
        // Overwrites the length of the second frame's FORM. At 1048576 it is below the cap on a
        // file's length but far past the end of the ANIM.
        set32(b, behindFirstFrame(b) + 4, 0x00100000);
        add("frame-longer-than-anim", Check::play, kIffBadChunk, b);
    }
    add("first-frame-without-bmhd", Check::play, kIffNoBmhd, form("ANIM", {form("ILBM", {chunk("BODY", goodBody())})}));
    {
        // A chunk that is no frame between frames ends the pass there: accepted.
        Bytes b = deltaFrame(5, 0, dltaWith({0}));
        const Bytes stray = chunk("ANNO", {'h', 'i'});
        // The delta frame stays in the file behind the stray chunk. The ANIM's length is set anew
        // so that it still covers that frame, and playing has to stop before it without an error.
        b.insert(b.begin() + long(behindFirstFrame(b)), stray.begin(), stray.end());
        set32(b, 4, uint32_t(b.size() - 8));
        add("chunk-between-frames", Check::play, kIffOk, b);
    }
    // The deltas that name their places, on the 16 x 6 x 1 picture: rows of 2 bytes, a plane of 6
    // words; each first with a good frame (a seed for the fuzzer), then its faults.
    {
        // Fills the table up to count pointers of 4 bytes; those not given are 0 and leave their
        // planes alone. The count must be at least the number given, since resize would cut the
        // rest off.
        auto table = [](uint32_t count, std::initializer_list<uint32_t> first) {
            Bytes t = longs(first);
            t.resize(4 * count, 0);
            return t;
        };
        auto frame = [&](const char *name, uint32_t operation, uint32_t bits, const Bytes &dlta, int32_t expected) {
            add(name, Check::play, expected, deltaFrame(operation, bits, dlta));
        };
        // Eight pointers take 32 bytes, so a first pointer of 32 leads right behind the table.
        const Bytes eight = table(8, {32});
        // One word, 0xAAAA, then a run with its count of 2 and two words, then the 0xFFFF that
        // closes a list.
        frame("op3-good", 3, 0, concat({eight, words({0, 0xAAAA, 0xFFFE, 2, 0xBBBB, 0xCCCC, 0xFFFF})}), kIffOk);
        frame("op3-dlta-short", 3, 0, Bytes(30, 0), kIffBadDelta);
        frame("op3-pointer-past-chunk", 3, 0, concat({table(8, {0x100}), words({0xFFFF})}), kIffBadDelta);
        // The plane's words are numbered 0 to 5, so offset 6 is the first one outside.
        frame("op3-offset-past-plane", 3, 0, concat({eight, words({6, 0x1111, 0xFFFF})}), kIffDeltaPastPicture);
        // The run announces three words and one follows.
        frame("op3-run-past-data", 3, 0, concat({eight, words({0xFFFE, 3, 0x1111})}), kIffBadDelta);
        // The store itself is good. What is missing is the closing 0xFFFF, which has an error
        // value of its own.
        frame("op3-list-without-end", 3, 0, concat({eight, words({0, 0x1111})}), kIffDeltaUnended);
        // The same list layout as operation 3, but each store takes a long.
        frame("op2-good", 2, 0, concat({eight, words({1}), longs({0x11223344}), words({0xFFFF})}), kIffOk);
        frame("op2-run-past-plane", 2, 0, concat({eight, words({0xFFFE, 3}), Bytes(12, 7), words({0xFFFF})}),
              kIffDeltaPastPicture);
        frame("op2-list-without-end", 2, 0, concat({eight, words({0}), longs({1})}), kIffDeltaUnended);
        // Operation 4, pointers in words: data at byte 64, entries at byte 66 (vertical: bit 4).
        const Bytes sixteen = table(16, {32, 0, 0, 0, 0, 0, 0, 0, 33});
        // 0xFFFA is -6: a negative count repeats one data word, here 0x1234 down all 6 rows.
        frame("op4-good", 4, 0x10, concat({sixteen, words({0x1234}), words({0, 0xFFFA, 0xFFFF})}), kIffOk);
        frame("op4-entries-pointer-past-chunk", 4, 0x10,
              concat({table(16, {32, 0, 0, 0, 0, 0, 0, 0, 0x7FFF}), words({0x1234, 0xFFFF})}), kIffBadDelta);
        // Plane 0 has a data pointer while its entries pointer is left at 0.
        frame("op4-data-without-entries", 4, 0x10, concat({table(16, {32}), words({0x1234, 0xFFFF})}), kIffBadDelta);
        frame("op4-offset-past-plane", 4, 0, concat({sixteen, words({0x1234}), words({6, 1, 0xFFFF})}),
              kIffDeltaPastPicture);
        // A row is one word, so starting at word 1 means starting in row 1; six stores downwards
        // would end in row 6, and the last row is 5.
        frame("op4-run-past-rows", 4, 0x10, concat({sixteen, words({0x1234}), words({1, 0xFFFA, 0xFFFF})}),
              kIffDeltaPastPicture);
        // Entries first, the data list last: three words wanted, one there.
        const Bytes dataLast = table(16, {35, 0, 0, 0, 0, 0, 0, 0, 32});
        // The entries take bytes 64 to 69, which puts the data at byte 70, word 35.
        frame("op4-size-past-data", 4, 0x10, concat({dataLast, words({0, 3, 0xFFFF}), words({0x1234})}), kIffBadDelta);
        frame("op4-list-without-end", 4, 0x10, concat({sixteen, words({0x1234}), words({0, 1})}), kIffDeltaUnended);
        // Three repeats down the whole plane: 18 stores, past twice the plane's 6 items and 2.
        frame("op4-repeats-past-budget", 4, 0x10,
              concat({table(16, {32, 0, 0, 0, 0, 0, 0, 0, 35}), words({1, 2, 3}),
                      words({0, 0xFFFA, 0, 0xFFFA, 0, 0xFFFA, 0xFFFF})}),
              kIffBadDelta);
        // J: narrower than 320, so offsets count rows of 40 bytes from byte 19 on.
        frame("J-good", 'J', 0, concat({words({1, 0, 2, 1, 19}), Bytes{0x11, 0x22}, words({0})}), kIffOk);
        // No zero word closes the commands here: running out of data exactly behind a command is a
        // good end as well. The 0 behind 0x77 pads the data to an even length.
        frame("J-ends-with-the-data", 'J', 0, concat({words({1, 0, 1, 1, 19}), Bytes{0x77, 0}}), kIffOk);
        // 6 x 40 + 19 = 259 is the place in row 6, below the last row.
        frame("J-offset-past-picture", 'J', 0, concat({words({1, 0, 1, 1, 6 * 40 + 19}), Bytes{0x11, 0}, words({0})}),
              kIffDeltaPastPicture);
        // Byte 5 of a 40-byte row lies left of byte 19, where this narrow picture begins.
        frame("J-offset-left-of-picture", 'J', 0, concat({words({1, 0, 1, 1, 5}), Bytes{0x11, 0}, words({0})}),
              kIffDeltaPastPicture);
        // Command 2 gives a count of bytes besides that of rows: three bytes side by side, in a
        // row that has 2.
        frame("J-pile-past-row", 'J', 0, concat({words({2, 0, 1, 3, 1, 19}), Bytes{1, 2, 3, 0}, words({0})}),
              kIffDeltaPastPicture);
        // The group covers 4 rows with a byte for each, and one byte is there.
        frame("J-group-past-chunk", 'J', 0, concat({words({1, 0, 4, 1, 19}), Bytes{0x11}}), kIffBadDelta);
        frame("J-unknown-command", 'J', 0, words({3, 0}), kIffBadDelta);
        frame("J-unknown-flag", 'J', 0, concat({words({1, 2, 1, 1, 19}), Bytes{0x11, 0}, words({0})}), kIffBadDelta);
        // d and e: one pointer per plane; rows of 2 bytes, so a long runs on into the next row.
        frame("d-good", 'd', 0, concat({table(1, {4}), longs({1, 0xFFFFFFFF, 0, 0x11223344})}), kIffOk);
        // The chunk is 8 bytes long, one pointer and one long, and the pointer says 64.
        frame("d-pointer-past-chunk", 'd', 0, concat({table(1, {0x40}), longs({0})}), kIffBadDelta);
        // Five operations are announced and the chunk ends after the first.
        frame("d-count-past-data", 'd', 0, concat({table(1, {4}), longs({5, 1, 0, 0x11111111})}), kIffBadDelta);
        // The plane is 6 rows of 2 bytes, bytes 0 to 11, so offset 12 starts just outside it.
        frame("d-offset-past-picture", 'd', 0, concat({table(1, {4}), longs({1, 1, 12, 0x11111111})}),
              kIffDeltaPastPicture);
        // Offset 10 is inside, but a long covers bytes 10 to 13 and the last two have no row to
        // run on into.
        frame("d-long-past-last-row", 'd', 0, concat({table(1, {4}), longs({1, 1, 10, 0x11111111})}),
              kIffDeltaPastPicture);
        frame("d-bit-6", 'd', 0x40, concat({table(1, {4}), longs({0})}), kIffUnknownDelta);
        // One operation: a count of 2, a long offset of 0 and the word to repeat. A positive count
        // repeats; a negative one, as in the next case, is followed by that many words.
        frame("e-good", 'e', 0, concat({table(1, {4}), words({1, 2}), longs({0}), words({0x1234})}), kIffOk);
        // 0xFFF9 is -7, seven words from the data. The 14 bytes are all there, but the picture has
        // 6 rows of one word.
        frame("e-run-past-rows", 'e', 0, concat({table(1, {4}), words({1, 0xFFF9}), longs({0}), Bytes(14, 1)}),
              kIffDeltaPastPicture);
        // Two operations are announced and one follows.
        frame("e-count-past-data", 'e', 0, concat({table(1, {4}), words({2, 1}), longs({0}), words({1})}),
              kIffBadDelta);
        // l: pointers in words as for 4; offsets in words of the packed rows (1 word each).
        frame("l-good", 'l', 0, concat({sixteen, words({0x1234}), words({1, 0xFFFB, 0xFFFF})}), kIffOk);
        frame("l-entries-pointer-past-chunk", 'l', 0,
              concat({table(16, {32, 0, 0, 0, 0, 0, 0, 0, 0x7FFF}), words({0x1234, 0xFFFF})}), kIffBadDelta);
        frame("l-offset-past-plane", 'l', 0, concat({sixteen, words({0x1234}), words({6, 1, 0xFFFF})}),
              kIffDeltaPastPicture);
        // The entry asks for three words from byte 70 on, and one is there.
        frame("l-count-past-data", 'l', 0, concat({dataLast, words({0, 3, 0xFFFF}), words({0x1234})}), kIffBadDelta);
        frame("l-list-without-end", 'l', 0, concat({sixteen, words({0x1234}), words({0, 1})}), kIffDeltaUnended);
    }
    // Operation 0 replaces the picture from a BODY instead of a DLTA. The control byte 5 asks for
    // 6 literals: a row has 2 bytes, and a single one follows.
    add("op0-frame-bad-body", Check::play, kIffBadByteRun1,
        animWith({chunk("ANHD", anhd(0, 0)), chunk("BODY", {0x05, 1})}));
    return c;
}
