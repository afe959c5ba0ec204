// The viewers' shared pieces against stand-in interfaces: the centring, the screen description,
// the palette load and the delay text.
#include "viewer.h"

#include <proto/exec.h>

#include <gtest/gtest.h>

#include <string.h>
#include <vector>

struct ExecIFace *IExec; // the frame is not run here

namespace {

struct Calls {
    std::vector<std::string> log;
    ULONG viewModes = 0;
    LONG colorCount = 0;
    std::vector<std::pair<struct ViewPort *, WORD>> loads;
} calls;

LONG MakeScreen(struct IntuitionIFace *, struct Screen *) {
    calls.log.push_back("MakeScreen");
    return 0;
}
LONG RethinkDisplay(struct IntuitionIFace *) {
    calls.log.push_back("RethinkDisplay");
    return 0;
}
ULONG GetViewModes(struct VellumIFace *, APTR) { return calls.viewModes; }
LONG GetColorTab(struct VellumIFace *, APTR, UWORD *) { return calls.colorCount; }
// Keeps the viewport and the count but not the colours, so the tests using it say nothing about
// colour values.
void LoadRGB4(struct GraphicsIFace *, struct ViewPort *vp, const UWORD *, WORD count) {
    calls.loads.emplace_back(vp, count);
}

class ViewerParts : public ::testing::Test {
  protected:
    struct GfxBase gfx {};
    struct View view {};
    struct IntuitionIFace intuition {};
    struct VellumIFace vellum {};
    struct GraphicsIFace graphics {};

    void SetUp() override {
        calls = Calls{};
        gfx.ActiView = &view;
        intuition.MakeScreen = MakeScreen;
        intuition.RethinkDisplay = RethinkDisplay;
        vellum.VELL_GetViewModes = GetViewModes;
        vellum.VELL_GetColorTab = GetColorTab;
        graphics.LoadRGB4 = LoadRGB4;
        GfxBase = &gfx;
        IIntuition = &intuition;
        IVellum = &vellum;
        IGraphics = &graphics;
    }
    // The globals point into the fixture object, which is destroyed after each test, so they must
    // not keep those addresses.
    void TearDown() override {
        GfxBase = nullptr;
        IIntuition = nullptr;
        IVellum = nullptr;
        IGraphics = nullptr;
    }
};

TEST_F(ViewerParts, SetOverscanCentresAsTheDisplayRulesGive) {
    struct Case {
        UWORD columns, rows, width, height, modes;
        WORD viewDx, dx, dy;
    };
    // Halves are cut towards zero: a 323 pixel wide screen gives (320 - 323) / 2 = -1. Height 400
    // against 256 rows would give -72 and is held at -32, while width 640 without HIRES keeps its
    // full -160. With LACE the rows count double: (512 - 566) / 2 = -27. In the HAM rows the
    // view's offset plus `dx` stays at 96 or more: width 400 would give -40, but 129 - 40 is 89,
    // so -33 is expected.
    const Case cases[] = {
        // the two worked examples
        {640, 256, 704, 566, HIRES | LACE, 129, -32, -27},
        {640, 256, 400, 283, HAM, 129, -33, -13},
        // the table of further inputs
        {640, 256, 320, 256, 0, 129, 0, 0},
        {640, 256, 320, 200, 0, 129, 0, 0},
        {640, 256, 352, 283, 0, 129, -16, -13},
        {640, 256, 320, 400, 0, 129, 0, -32},
        {640, 256, 323, 259, 0, 129, -1, -1},
        {640, 256, 640, 256, 0, 129, -160, 0},
        {640, 256, 640, 512, HIRES | LACE, 129, 0, 0},
        {640, 200, 704, 200, HIRES, 129, -32, 0},
        {640, 480, 320, 240, 0, 129, 0, 0},
        {640, 301, 320, 400, 0, 129, 0, -32},
        {640, 300, 320, 400, 0, 129, 0, -32}, // 300 is used as it is: (400 - 300) / 2 = 50, cut to 32
        {640, 300, 320, 340, 0, 129, 0, -20},
        {640, 301, 320, 170, 0, 129, 0, -10}, // 301 is halved to 150
        {640, 256, 352, 283, HAM, 129, -16, -13},
        {640, 256, 384, 283, HAM, 129, -32, -13},
        {640, 256, 320, 256, HAM, 96, 0, 0},
        {640, 256, 320, 256, HAM, 95, 1, 0},
        {640, 256, 320, 256, HAM, 64, 32, 0},
        {641, 256, 322, 256, 0, 129, -1, 0}, // odd columns lose their odd unit
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.columns << "x" << c.rows << " screen " << c.width << "x" << c.height
                                          << " modes " << std::hex << c.modes << std::dec << " view " << c.viewDx);
        gfx.NormalDisplayColumns = c.columns;
        gfx.NormalDisplayRows = c.rows;
        view.DxOffset = c.viewDx;
        struct Screen screen {};
        screen.Width = (WORD)c.width;
        screen.Height = (WORD)c.height;
        screen.ViewPort.Modes = c.modes;
        screen.ViewPort.DxOffset = 99; // never read
        // Emptied for each case, so the comparison below proves exactly one MakeScreen followed by
        // one RethinkDisplay. The order matters: the first rebuilds the screen's own display
        // instructions and the second merges them into the display.
        calls.log.clear();
        SetOverscan(&screen);
        EXPECT_EQ(screen.ViewPort.DxOffset, c.dx);
        EXPECT_EQ(screen.ViewPort.DyOffset, c.dy);
        EXPECT_EQ(calls.log, (std::vector<std::string>{"MakeScreen", "RethinkDisplay"}));
    }
}

TEST_F(ViewerParts, TheScreenDescriptionCopiesTheHeaderAndDropsTheHighModeBits) {
    struct BitMapHeader header {};
    // Negative as a signed WORD, which is why the check below casts the width back to UWORD.
    header.w = 0x8001; // copied bit for bit
    header.h = 283;
    // 200 is 0xC8, which read as a signed byte would come out as -56.
    header.nPlanes = 200; // widened without sign extension
    // The low 16 bits, 0x8804, are what fits in ViewModes; the 9 above them has to be dropped.
    calls.viewModes = 0x00098804;
    struct NewScreen ns;
    // Filled with a non-zero pattern so that a field DescribeScreen forgets to set fails its check
    // for 0 or null.
    memset(&ns, 0x5A, sizeof ns);
    DescribeScreen(&ns, nullptr, &header, CUSTOMSCREEN | SCREENBEHIND | SCREENQUIET);
    EXPECT_EQ((UWORD)ns.Width, 0x8001);
    EXPECT_EQ(ns.Height, 283);
    EXPECT_EQ(ns.Depth, 200);
    EXPECT_EQ(ns.ViewModes, 0x8804);
    // CUSTOMSCREEN 0x000F, SCREENBEHIND 0x0080 and SCREENQUIET 0x0100 together.
    EXPECT_EQ(ns.Type, 0x018F);
    EXPECT_EQ(ns.LeftEdge, 0);
    EXPECT_EQ(ns.TopEdge, 0);
    EXPECT_EQ(ns.DetailPen, 0);
    EXPECT_EQ(ns.BlockPen, 0);
    EXPECT_EQ(ns.Font, nullptr);
    EXPECT_EQ(ns.DefaultTitle, nullptr);
    EXPECT_EQ(ns.Gadgets, nullptr);
    EXPECT_EQ(ns.CustomBitMap, nullptr);
}

// Counts above 32 are cut to 32 and negative ones become 0. Even then each screen gets its one
// LoadRGB4 call, in the order of the array.
TEST_F(ViewerParts, PaletteLoadGivesEachScreenAtMost32Colours) {
    const std::pair<LONG, WORD> counts[] = {{0, 0}, {5, 5}, {32, 32}, {33, 32}, {256, 32}, {-1, 0}, {-70000, 0}};
    struct Screen one {
    }, two{};
    struct Screen *const screens[] = {&one, &two};
    UWORD table[256];
    for (const auto &[count, loaded] : counts) {
        calls.loads.clear();
        calls.colorCount = count;
        LoadPalette(nullptr, table, screens, 2);
        using Loads = std::vector<std::pair<struct ViewPort *, WORD>>;
        EXPECT_EQ(calls.loads, (Loads{{&one.ViewPort, loaded}, {&two.ViewPort, loaded}})) << count;
    }
}

// Leading white space and one sign are accepted, and reading stops at the first character that is
// no digit, so "1e3" is 1 and text without a number is 0. Beyond the range of a LONG, where atoi's
// result is undefined, the nearest limit is expected: 2147483648 gives 2147483647.
TEST(DelayText, KeepsAtoiForNumbersAndTextAndLimitsTheRest) {
    const std::pair<const char *, LONG> cases[] = {
        {"2", 2},
        {"0", 0},
        {"-5", -5},
        {"+7", 7},
        {"  12", 12},
        {"\t3x", 3},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"2147483647", 2147483647},
        {"-2147483648", (LONG)0x80000000},
        {"2147483648", 2147483647},
        {"99999999999999999999", 2147483647},
        {"-99999999999999999999", (LONG)0x80000000},
        {"1e3", 1},
    };
    for (const auto &[text, value] : cases) EXPECT_EQ(TextToLong(text), value) << '"' << text << '"';
}

} // namespace
