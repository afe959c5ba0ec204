// Screens through intuition and graphics as a program calls them: the libraries and GfxBase,
// the records OpenScreen makes, depth order, colours, offsets, closing, the trace.
#include "display_fixture.h"
#include "planes.h"

#include <graphics/view.h>
#include <intuition/screens.h>

#include <sys/mman.h>

using host::display::Rgb;

namespace {

// Drives the two libraries through their interfaces and checks three things: the records they fill
// in, the picture the display composes, and the arena bytes left in use. Each test calls start,
// opens screens from a NewScreen description and closes them before it ends. Picture checks follow
// one path: set a plane bit, load colour registers, then read the monitor picture at the place
// where that pixel should appear. The remaining tests cover refused calls, the trace, the fail
// option and the vertical blank count.
TEST_F(DisplayTest, LibrariesCarryTheDisplayDefaultsAndCountTheirInterfaces) {
    struct Case {
        const char *options;
        UWORD columns, rows;
        WORD viewDx;
    } cases[] = {
        {"", 640, 256, 129},
        {"columns=704:rows=301:view_dx=-5", 704, 301, -5},
    };
    // Each case brings up a system of its own, so the second shows that the options reach a fresh
    // GfxBase and are not left over from the first.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        host::Options options;
        std::string error;
        ASSERT_TRUE(host::parseOptions(c.options, options, error)) << error;
        start(options);
        EXPECT_EQ(GfxBase->NormalDisplayColumns, c.columns);
        EXPECT_EQ(GfxBase->NormalDisplayRows, c.rows);
        // The view exists before any screen is opened, and it carries the view_dx option.
        ASSERT_NE(GfxBase->ActiView, nullptr);
        EXPECT_EQ(GfxBase->ActiView->DxOffset, c.viewDx);

        EXPECT_STREQ(IGraphics->Data.Name, "graphics.library.main");
        EXPECT_STREQ(IIntuition->Data.Name, "intuition.library.main");
        EXPECT_EQ(IGraphics->Data.Version, 1u);
        EXPECT_EQ(IIntuition->Data.Version, 1u);
        EXPECT_EQ(IGraphics->Data.LibBase, &GfxBase->LibNode);
        EXPECT_EQ(IIntuition->Data.LibBase, IntuitionBase);
        EXPECT_EQ(IIntuition->Data.RefCount, 1u); // GetInterface obtained it once
        IIntuition->Obtain(IIntuition);
        EXPECT_EQ(IIntuition->Data.RefCount, 2u);
        IIntuition->Release(IIntuition);
        EXPECT_EQ(IIntuition->Data.RefCount, 1u);
        // Ends this case's system so that the next start begins anew. TearDown's own stop then
        // finds no Exec and skips the release.
        stop();
    }
}

// The platform's own interfaces keep one rule: Obtain and Release each answer the count as it
// was before their change.
TEST_F(DisplayTest, EveryPlatformInterfaceAnswersTheCountBeforeTheChange) {
    start();
    struct Case {
        const char *name;
        struct Interface *iface;
    } cases[] = {
        {"exec", reinterpret_cast<struct Interface *>(IExec)},
        {"graphics", reinterpret_cast<struct Interface *>(IGraphics)},
        {"intuition", reinterpret_cast<struct Interface *>(IIntuition)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Counts are checked relative to this value, as the interfaces need not start at the same
        // one. With 1 held, the two Obtains answer 1 and 2 and leave 3; the two Releases answer 3
        // and 2 and leave 1 again, so stop can still drop the interface as usual.
        const ULONG held = c.iface->Data.RefCount;
        EXPECT_EQ(c.iface->Obtain(c.iface), held);
        EXPECT_EQ(c.iface->Obtain(c.iface), held + 1);
        EXPECT_EQ(c.iface->Data.RefCount, held + 2);
        EXPECT_EQ(c.iface->Release(c.iface), held + 2);
        EXPECT_EQ(c.iface->Release(c.iface), held + 1);
        EXPECT_EQ(c.iface->Data.RefCount, held);
    }
}

TEST_F(DisplayTest, OpenScreenMakesItsRecordsAndPlanesInTheArena) {
    start();
    // Widths cover exact and rounded rows: 321 pixels need 21 words, so 42 bytes, while 320 need
    // 20 words, so 40 bytes. Depths cover both sides of the register minimum: depth 1 would give 2
    // registers and is raised to 32, depth 6 gives 64 and depth 8 gives 256.
    struct Case {
        int width, height, depth;
        UWORD modes;
        UWORD bytesPerRow; // whole 16-bit words per row
        UWORD registers;   // colour registers that exist: 1 << depth, at least 32
    } cases[] = {
        {320, 256, 5, 0, 40, 32},
        {321, 3, 1, 0, 42, 32},
        {16, 1, 8, HAM, 2, 256},
        {704, 566, 4, HIRES | LACE, 88, 32},
        {352, 283, 6, EXTRA_HALFBRITE, 44, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.depth));
        struct NewScreen ns = description(c.width, c.height, c.depth, c.modes);
        struct Screen *s = IIntuition->OpenScreen(IIntuition, &ns);
        ASSERT_NE(s, nullptr);
        // The whole record must lie in the arena, not just its first byte.
        EXPECT_TRUE(host::arena::contains(uintptr_t(s), sizeof *s));
        EXPECT_EQ(s->Width, c.width);
        EXPECT_EQ(s->Height, c.height);
        EXPECT_EQ(s->ViewPort.Modes, c.modes);
        EXPECT_EQ(s->ViewPort.DxOffset, 0);
        EXPECT_EQ(s->ViewPort.DyOffset, 0);
        ASSERT_NE(s->ViewPort.ColorMap, nullptr);
        EXPECT_EQ(s->ViewPort.ColorMap->Count, c.registers);

        // Two records, one set of planes.
        struct BitMap *rp = s->RastPort.BitMap;
        ASSERT_NE(rp, nullptr);
        // The RastPort has a BitMap record of its own, apart from the one embedded in the screen.
        // Drawing through either must reach the same memory.
        EXPECT_NE(rp, &s->BitMap);
        EXPECT_TRUE(host::arena::contains(uintptr_t(rp), sizeof *rp));
        const struct BitMap *both[] = {&s->BitMap, rp};
        for (const struct BitMap *bm : both) {
            EXPECT_EQ(UWORD(bm->BytesPerRow), c.bytesPerRow);
            EXPECT_EQ(UWORD(bm->Rows), c.height);
            EXPECT_EQ(bm->Depth, c.depth);
            // For the RastPort's record this proves the planes are shared. For both records it
            // proves that entries from the depth up to 8 are null.
            for (int k = 0; k < 8; ++k) EXPECT_EQ(ULONG(bm->Planes[k]), k < c.depth ? ULONG(s->BitMap.Planes[k]) : 0u);
        }
        // Planes in the arena, apart from each other, cleared.
        uint32_t planeSize = uint32_t(c.bytesPerRow) * uint32_t(c.height);
        for (int k = 0; k < c.depth; ++k) {
            uint32_t at = s->BitMap.Planes[k];
            ASSERT_TRUE(host::arena::contains(at, planeSize));
            for (int j = 0; j < k; ++j) {
                uint32_t other = s->BitMap.Planes[j];
                // Two ranges are apart when one starts at or after the end of the other. For
                // 320x256 each plane takes 40 * 256 = 10240 bytes.
                EXPECT_TRUE(at >= other + planeSize || other >= at + planeSize) << "planes " << j << " and " << k;
            }
            const auto *bytes = static_cast<const uint8_t *>(host::arena::pointer(at));
            // ASSERT stops at the first byte that is not zero, where EXPECT could report
            // thousands.
            for (uint32_t i = 0; i < planeSize; ++i) ASSERT_EQ(bytes[i], 0) << "plane " << k << " byte " << i;
        }
        EXPECT_EQ(IIntuition->CloseScreen(IIntuition, s), TRUE);
    }
}

TEST_F(DisplayTest, DescriptionTheDisplayCannotShowGivesNullAndKeepsNothing) {
    start();
    // Gives the custom bitmap case a pointer that is not null; its contents are all zero.
    struct BitMap custom {};
    struct Case {
        const char *name;
        struct NewScreen ns;
    } cases[] = {
        {"depth 0", description(320, 256, 0)},
        {"depth 9", description(320, 256, 9)},
        {"depth 128 and over", description(320, 256, 128)},
        {"width 0", description(0, 256, 5)},
        {"negative width", description(-1, 256, 5)},
        {"too wide", description(16369, 16, 1)},
        {"height 0", description(320, 0, 5)},
        {"too tall", description(16, 16385, 1)},
        {"not a custom screen", description(320, 256, 5, 0, 0x0001)},
        {"custom bitmap", description(320, 256, 5, 0, CUSTOMSCREEN | CUSTOMBITMAP)},
    };
    // Taken after start, so what the libraries themselves hold is already counted and a difference
    // can come only from the refused calls.
    size_t before = host::arena::bytesInUse();
    for (Case &c : cases) {
        // description has no parameter for the bitmap, so this one case is completed here.
        if (std::string(c.name) == "custom bitmap") c.ns.CustomBitMap = &custom;
        EXPECT_EQ(IIntuition->OpenScreen(IIntuition, &c.ns), nullptr) << c.name;
    }
    EXPECT_EQ(IIntuition->OpenScreen(IIntuition, nullptr), nullptr);
    // A refused open must give back whatever it had taken by then. Checking once after the loop
    // covers all the cases together.
    EXPECT_EQ(host::arena::bytesInUse(), before);
    EXPECT_EQ(hardware().openScreens(), 0u);

    // The largest screen there is opens (one plane: it fits the arena).
    struct NewScreen largest = description(16368, 16384, 1);
    struct Screen *s = IIntuition->OpenScreen(IIntuition, &largest);
    ASSERT_NE(s, nullptr);
    // 16368 pixels are 1023 words, so 2046 bytes a row; with 16384 rows the single plane takes
    // 33521664 bytes.
    EXPECT_EQ(UWORD(s->BitMap.BytesPerRow), 2046);
    EXPECT_EQ(IIntuition->CloseScreen(IIntuition, s), TRUE);
}

TEST_F(DisplayTest, ScreensOpenInFrontOrBehindAndComeToFront) {
    start();
    struct NewScreen front = description(32, 8, 1);
    struct NewScreen behind = description(32, 8, 1, 0, CUSTOMSCREEN | SCREENBEHIND | SCREENQUIET);
    struct Screen *a = IIntuition->OpenScreen(IIntuition, &front);
    struct Screen *b = IIntuition->OpenScreen(IIntuition, &behind);
    ASSERT_TRUE(a && b);
    // b opened later but asked to be behind, so the order from the front is a, b.
    EXPECT_EQ(hardware().frontScreen(), a);
    EXPECT_EQ(a->NextScreen, b);
    EXPECT_EQ(b->NextScreen, nullptr);

    struct Screen *c = IIntuition->OpenScreen(IIntuition, &front);
    ASSERT_NE(c, nullptr);
    // Without SCREENBEHIND a new screen goes to the front, giving c, a, b.
    EXPECT_EQ(hardware().frontScreen(), c);
    EXPECT_EQ(c->NextScreen, a);

    IIntuition->ScreenToFront(IIntuition, b);
    EXPECT_EQ(hardware().frontScreen(), b);
    // b moves from the back to the front and the others keep their order: b, c, a. The old last
    // link, from a to b, must be cut, or the list would form a ring.
    EXPECT_EQ(b->NextScreen, c);
    EXPECT_EQ(c->NextScreen, a);
    EXPECT_EQ(a->NextScreen, nullptr);
    // The active view must follow the front screen, as programs find the shown ViewPort through
    // it.
    EXPECT_EQ(GfxBase->ActiView->ViewPort, &b->ViewPort);

    // Closing in this order takes the last screen, then the front one, then the only one left.
    for (struct Screen *s : {a, b, c}) EXPECT_EQ(IIntuition->CloseScreen(IIntuition, s), TRUE);
}

// Register 1 white on pixel (0, 0) of a lores screen: the display shows it at the normal
// display's corner (64, 64 in the monitor picture), doubled.
void markCorner(struct Screen *s, struct GraphicsIFace *graphics, const std::vector<UWORD> &table) {
    // Value 1 sets the top bit of plane 0's first byte and clears that bit in any further plane.
    // The table needs at least two entries for register 1 to be loaded.
    auto planes = DisplayTest::planesOf(s->BitMap);
    setPixel(planes.data(), unsigned(planes.size()), UWORD(s->BitMap.BytesPerRow), 0, 0, 1);
    graphics->LoadRGB4(graphics, &s->ViewPort, table.data(), WORD(table.size()));
}

TEST_F(DisplayTest, ScreenOpenedBehindShowsNothingUntilItComesToFront) {
    start();
    struct NewScreen behind = description(32, 8, 1, 0, CUSTOMSCREEN | SCREENBEHIND | SCREENQUIET);
    struct Screen *s = IIntuition->OpenScreen(IIntuition, &behind);
    ASSERT_NE(s, nullptr);
    markCorner(s, IGraphics, bigEndianTable({0x000, 0xFFF}));
    // The pixel and its colour are already in place, so black here means the screen is hidden, not
    // that it is empty.
    EXPECT_EQ(shownAt(shown(), 64, 64), 0x000000u);
    IIntuition->ScreenToFront(IIntuition, s);
    EXPECT_EQ(shownAt(shown(), 64, 64), 0xFFFFFFu);
    EXPECT_EQ(IIntuition->CloseScreen(IIntuition, s), TRUE);
}

TEST_F(DisplayTest, OffsetsShowOnceMadeAndRethought) {
    start();
    struct NewScreen ns = description(32, 8, 1);
    struct Screen *s = IIntuition->OpenScreen(IIntuition, &ns);
    ASSERT_NE(s, nullptr);
    markCorner(s, IGraphics, bigEndianTable({0x000, 0xFFF}));
    // The starting position, without which the later checks could not show that the pixel moved.
    EXPECT_EQ(shownAt(shown(), 64, 64), 0xFFFFFFu);

    // -16 lores pixels and -13 rows: 32 columns left and 26 rows up in the monitor picture.
    s->ViewPort.DxOffset = -16;
    s->ViewPort.DyOffset = -13;
    EXPECT_EQ(shownAt(shown(), 64, 64), 0xFFFFFFu) << "offsets show only through MakeScreen";
    // New offsets take two steps: MakeScreen takes them from the ViewPort, and RethinkDisplay puts
    // the result on show. The checks after each step keep the two apart.
    EXPECT_EQ(IIntuition->MakeScreen(IIntuition, s), 0);
    EXPECT_EQ(shownAt(shown(), 64, 64), 0xFFFFFFu) << "MakeScreen alone leaves the display as it is";
    EXPECT_EQ(IIntuition->RethinkDisplay(IIntuition), 0);
    auto frame = shown();
    EXPECT_EQ(shownAt(frame, 64, 64), 0x000000u);
    // 64 - 32 = 32 across and 64 - 26 = 38 down. The doubled pixel covers 32 to 33 by 38 to 39, so
    // its two opposite corners are white and column 34, the next lores pixel, is black.
    EXPECT_EQ(shownAt(frame, 32, 38), 0xFFFFFFu);
    EXPECT_EQ(shownAt(frame, 33, 39), 0xFFFFFFu);
    EXPECT_EQ(shownAt(frame, 34, 38), 0x000000u);
    EXPECT_EQ(IIntuition->CloseScreen(IIntuition, s), TRUE);
}

TEST_F(DisplayTest, LoadRGB4LoadsBigEndianEntriesUpToTheRegistersThatExist) {
    start();
    struct NewScreen ns = description(16, 1, 1); // 32 registers
    struct Screen *s = IIntuition->OpenScreen(IIntuition, &ns);
    ASSERT_NE(s, nullptr);
    // Points at the live registers, so the checks below see each load without fetching it again.
    const UWORD *registers = s->ViewPort.ColorMap->ColorTable;
    // A new screen's registers: the grey ramp, (i mod 16) x 0x111.
    for (unsigned i = 0; i < 32; ++i) ASSERT_EQ(registers[i], (i % 16) * 0x111) << "register " << i;

    // The last entry has its top four bits set as well, to show that they are dropped: 0xFFFF is
    // stored as 0xFFF.
    std::vector<UWORD> table = bigEndianTable({0xF00, 0x0F0, 0x00F, 0xFFFF});
    IGraphics->LoadRGB4(IGraphics, &s->ViewPort, table.data(), 0);
    // The count is signed. Read as an unsigned word, -3 would be 65533 and the whole table would
    // be loaded.
    IGraphics->LoadRGB4(IGraphics, &s->ViewPort, table.data(), -3);
    EXPECT_EQ(registers[0], 0x000) << "a count of 0 or less loads nothing";
    EXPECT_EQ(registers[1], 0x111);

    IGraphics->LoadRGB4(IGraphics, &s->ViewPort, table.data(), 2);
    EXPECT_EQ(registers[0], 0xF00);
    EXPECT_EQ(registers[1], 0x0F0);
    EXPECT_EQ(registers[2], 0x222) << "past the count the register keeps its colour";

    IGraphics->LoadRGB4(IGraphics, &s->ViewPort, table.data(), 4);
    EXPECT_EQ(registers[3], 0xFFF) << "only the 12 colour bits are kept";

    // What the display shows follows the registers: pixel 0 in register 0.
    EXPECT_EQ(shownAt(shown(), 64, 64), 0xFF0000u);

    // 40 entries offered, 32 registers: the table is read no further than entry 31 (the page
    // behind it is not readable).
    long pageSize = sysconf(_SC_PAGESIZE);
    auto *pages = static_cast<uint8_t *>(
        mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(pages + pageSize, pageSize, PROT_NONE), 0);
    // 32 entries of 2 bytes end exactly at the protected page, so reading entry 32 would fault and
    // end the test program.
    auto *edge = reinterpret_cast<UWORD *>(pages + pageSize - 64);
    std::vector<uint16_t> colours(32);
    // Each register gets a different value, 0x100 to 0x11F, so an entry loaded into the wrong
    // register is noticed.
    for (unsigned i = 0; i < 32; ++i) colours[i] = uint16_t(0x100 + i);
    std::vector<UWORD> full = bigEndianTable(colours);
    memcpy(edge, full.data(), 64);
    IGraphics->LoadRGB4(IGraphics, &s->ViewPort, edge, 40);
    for (unsigned i = 0; i < 32; ++i) EXPECT_EQ(registers[i], 0x100 + i) << "register " << i;
    EXPECT_EQ(s->ViewPort.ColorMap->Count, 32);
    munmap(pages, 2 * pageSize);
    EXPECT_EQ(IIntuition->CloseScreen(IIntuition, s), TRUE);
}

TEST_F(DisplayTest, CloseScreenFreesEverythingAndRefusesWhatIsNotOpen) {
    start();
    size_t before = host::arena::bytesInUse();
    struct NewScreen ns = description(320, 256, 5);
    struct Screen *a = IIntuition->OpenScreen(IIntuition, &ns);
    struct Screen *b = IIntuition->OpenScreen(IIntuition, &ns);
    ASSERT_TRUE(a && b);
    // Two screens of 5 planes, each 40 * 256 bytes, make 102400. The total must be greater, as the
    // records take room too.
    EXPECT_GT(host::arena::bytesInUse(), before + 2 * 5 * 40 * 256);

    // b opened last and is in front, so closing it leaves a to take its place.
    EXPECT_EQ(IIntuition->CloseScreen(IIntuition, b), TRUE);
    EXPECT_EQ(hardware().frontScreen(), a) << "the screen behind comes to the front";
    EXPECT_EQ(IIntuition->CloseScreen(IIntuition, a), TRUE);
    EXPECT_EQ(host::arena::bytesInUse(), before);
    EXPECT_EQ(hardware().frontScreen(), nullptr);

    // A screen record that OpenScreen never made. Together with the second close of a and the
    // null, it covers the pointers CloseScreen must answer with FALSE, leaving the arena as it
    // was.
    struct Screen stranger {};
    EXPECT_EQ(IIntuition->CloseScreen(IIntuition, a), FALSE) << "closed twice";
    EXPECT_EQ(IIntuition->CloseScreen(IIntuition, nullptr), FALSE);
    EXPECT_EQ(IIntuition->CloseScreen(IIntuition, &stranger), FALSE);
    EXPECT_EQ(host::arena::bytesInUse(), before);
}

TEST_F(DisplayTest, EveryCallIsTracedInCallOrder) {
    host::Options options;
    options.trace = scratch.file("trace");
    start(options);
    // The trace names records by address, so ns, table and bad stay in scope until the expected
    // lines are built from them.
    struct NewScreen ns = description(32, 8, 2);
    struct Screen *s = IIntuition->OpenScreen(IIntuition, &ns);
    ASSERT_NE(s, nullptr);
    std::vector<UWORD> table = bigEndianTable({0x000, 0xFFF});
    IIntuition->MakeScreen(IIntuition, s);
    IIntuition->RethinkDisplay(IIntuition);
    IGraphics->LoadRGB4(IGraphics, &s->ViewPort, table.data(), 2);
    IIntuition->ScreenToFront(IIntuition, s);
    IGraphics->WaitTOF(IGraphics);
    IIntuition->CloseScreen(IIntuition, s);
    IIntuition->CloseScreen(IIntuition, s);
    // Depth 9 is refused, and the refused call is traced as well, with a null result and no bitmap
    // fields.
    struct NewScreen bad = description(32, 8, 9);
    IIntuition->OpenScreen(IIntuition, &bad);

    // Read while the trace is still open, so the lines must have reached the file by now and not
    // only when stop closes it.
    std::vector<std::string> lines = linesOf(readText(options.trace));
    std::vector<std::string> want = {
        "OpenScreen " + hexWord(&ns) + " -> " + hexWord(s) + " bitmap " + hexWord(&s->BitMap) + " rastport.bitmap " +
            hexWord(s->RastPort.BitMap),
        "MakeScreen " + hexWord(s) + " -> 0x0",
        "RethinkDisplay -> 0x0",
        "LoadRGB4 " + hexWord(&s->ViewPort) + " " + hexWord(table.data()) + " 2",
        "ScreenToFront " + hexWord(s),
        "WaitTOF",
        "CloseScreen " + hexWord(s) + " -> 0x1",
        "CloseScreen " + hexWord(s) + " -> 0x0",
        "OpenScreen " + hexWord(&bad) + " -> 0x0",
    };
    // Exec's own lines (OpenLibrary, GetInterface) come first.
    ASSERT_GE(lines.size(), want.size());
    // Compares just the tail, so the number of lines start causes does not matter. The size check
    // above keeps this iterator inside the vector.
    std::vector<std::string> ours(lines.end() - long(want.size()), lines.end());
    EXPECT_EQ(ours, want);
}

TEST_F(DisplayTest, FailOptionMakesTheKthOpenScreenReturnNull) {
    host::Options options;
    std::string error;
    // The number after @ counts calls from 1, and the failure happens once: the second open gives
    // null and the third works again.
    ASSERT_TRUE(host::parseOptions("fail=OpenScreen@2", options, error));
    start(options);
    struct NewScreen ns = description(32, 8, 1);
    struct Screen *first = IIntuition->OpenScreen(IIntuition, &ns);
    struct Screen *second = IIntuition->OpenScreen(IIntuition, &ns);
    struct Screen *third = IIntuition->OpenScreen(IIntuition, &ns);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    // The failed open must not be counted as a screen, so two are open after three calls.
    EXPECT_EQ(hardware().openScreens(), 2u);
    IIntuition->CloseScreen(IIntuition, first);
    IIntuition->CloseScreen(IIntuition, third);
}

TEST_F(DisplayTest, HeadlessWaitTOFCountsEveryBlank) {
    start();
    // Compared as a difference, so blanks counted before this point do no harm. Headless, each
    // WaitTOF must add exactly one.
    uint64_t before = hardware().verticalBlanks();
    for (int i = 0; i < 100; ++i) IGraphics->WaitTOF(IGraphics);
    EXPECT_EQ(hardware().verticalBlanks(), before + 100);
}

} // namespace
