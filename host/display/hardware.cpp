/*
 * Keeps the open screens in one front-first list and works out from it what the display shows.
 * openScreen pairs the arena block the program sees with a host-side Open, and later calls find
 * that Open by the address of the program's Screen or ViewPort. Viewport changes pass through two
 * stages: makeScreen copies them into made, and rethinkLocked copies made into shown, which
 * composing, capture and the title's facts use. Opening, closing and bringing to front each
 * reorder the list, relink the program's records and rethink under one hold of mutex_. The blank
 * counter ties waitTOF to verticalBlank.
 */
#include "host/display/hardware.h"

#include "host/display/capture.h"
#include "host/exec/arena.h"

#include <algorithm>
#include <new>
#include <stdio.h>
#include <string.h>

namespace host::display {
namespace {

// One arena block per screen: the Screen and the records it points to.
struct ScreenBlock {
    struct Screen screen;
    struct BitMap rastPortBitMap; // the RastPort's own record, describing the same planes
    struct ColorMap colorMap;
};

// Refuses any screen that brings its own bitmap, by flag or by pointer. The size bounds let
// openScreen cast the signed fields to unsigned and keep its sums within 32 bits: at most 2046
// bytes x 16384 rows x 8 planes = 268,173,312.
bool canShow(const struct NewScreen &d) {
    return (d.Type & SCREENTYPE) == CUSTOMSCREEN && !(d.Type & CUSTOMBITMAP) && !d.CustomBitMap && d.Depth >= 1 &&
           d.Depth <= 8 && d.Width >= 1 && d.Width <= kMaxScreenWidth && d.Height >= 1 && d.Height <= kMaxScreenHeight;
}

// Planes beyond the depth are set to 0, so a two-plane screen has entries 2 to 7 empty.
void describePlanes(struct BitMap &bm, const Playfield &fetch) {
    bm.BytesPerRow = UWORD(fetch.bytesPerRow);
    bm.Rows = UWORD(fetch.height);
    bm.Flags = 0;
    bm.Depth = UBYTE(fetch.depth);
    bm.pad = 0;
    for (unsigned k = 0; k < 8; ++k) bm.Planes[k] = k < fetch.depth ? arena::address(fetch.planes[k]) : 0;
}

} // namespace

// Pacing and capture keep their defaults here; Display fills them in before it makes the Hardware.
HardwareSettings settingsFor(const Options &options) {
    HardwareSettings settings;
    settings.columns = options.columns;
    settings.rows = options.rows;
    settings.fail = options.fail;
    return settings;
}

Hardware::Hardware(const HardwareSettings &settings)
    : settings_(settings), failures_(settings.fail), monitor_(Monitor::forDisplay(settings.columns, settings.rows)),
      paced_(settings.paced) {}

// Takes no lock, so no other thread may still be calling in. It leaves view_ alone, since in
// Installed the view belongs to a member that is destroyed before the Hardware.
Hardware::~Hardware() {
    for (auto &open : order_) release(*open);
}

// Compares addresses without reading through the caller's pointer, so a closed or stray screen
// simply gives null. The caller holds mutex_.
Hardware::Open *Hardware::find(const struct Screen *screen) {
    for (auto &open : order_)
        if (screen && open->record == screen) return open.get();
    return nullptr;
}

Hardware::Open *Hardware::findByViewPort(const struct ViewPort *vp) {
    for (auto &open : order_)
        if (vp && &open->record->ViewPort == vp) return open.get();
    return nullptr;
}

// The record is the first member of its ScreenBlock, so freeing it also frees the RastPort's
// BitMap and the ColorMap.
void Hardware::release(Open &open) {
    arena::free(open.planes);
    arena::free(open.record);
}

// Rewrites every link from the list: with A, B, C open, A leads to B, B to C, and C to null. The
// caller holds mutex_.
void Hardware::relink() {
    for (size_t i = 0; i < order_.size(); ++i) {
        Open *behind = i + 1 < order_.size() ? order_[i + 1].get() : nullptr;
        order_[i]->record->NextScreen = behind ? behind->record : nullptr;
        order_[i]->record->ViewPort.Next = behind ? &behind->record->ViewPort : nullptr;
    }
}

struct Screen *Hardware::openScreen(const struct NewScreen *description) {
    if (failures_.failsNow("OpenScreen") || !description || !canShow(*description)) return nullptr;
    const struct NewScreen &d = *description;
    auto open = std::make_unique<Open>();
    Playfield &fetch = open->fetch;
    fetch.width = unsigned(d.Width);
    fetch.height = unsigned(d.Height);
    fetch.depth = unsigned(d.Depth);
    // Rows are rounded up to whole 16-bit words: width 320 gives 40 bytes, width 321 gives 42.
    fetch.bytesPerRow = ((fetch.width + 15) / 16) * 2;
    uint32_t planeSize = fetch.bytesPerRow * fetch.height;

    auto *block = static_cast<ScreenBlock *>(arena::alloc(sizeof(ScreenBlock)));
    open->planes = static_cast<uint8_t *>(arena::alloc(planeSize * fetch.depth));
    // Either allocation may fail alone. Nothing is in the list yet, so giving both back is the
    // whole clean-up.
    if (!block || !open->planes) {
        arena::free(block);
        arena::free(open->planes);
        return nullptr;
    }
    new (block) ScreenBlock{};
    open->record = &block->screen;
    // The planes lie one after another: at 320 x 256 a plane is 10240 bytes, so plane 2 starts at
    // byte 20480.
    for (unsigned k = 0; k < fetch.depth; ++k) fetch.planes[k] = open->planes + size_t(k) * planeSize;
    // This points into the Open itself, which must therefore never move. The list holds
    // unique_ptrs, so reordering it moves only the pointers. Copies of fetch see later colour
    // loads through the same pointer.
    fetch.registers = open->registers;

    open->count = registerCount(fetch.depth);
    for (unsigned i = 0; i < 256; ++i) open->registers[i] = defaultColour(i);
    block->colorMap.Count = UWORD(open->count);
    memcpy(block->colorMap.ColorTable, open->registers, sizeof open->registers);

    struct Screen &s = block->screen;
    s.LeftEdge = d.LeftEdge;
    s.TopEdge = d.TopEdge;
    s.Width = d.Width;
    s.Height = d.Height;
    s.Flags = d.Type;
    s.DefaultTitle = d.DefaultTitle;
    s.ViewPort.ColorMap = &block->colorMap;
    s.ViewPort.DWidth = d.Width;
    s.ViewPort.DHeight = d.Height;
    s.ViewPort.Modes = d.ViewModes;
    describePlanes(s.BitMap, fetch);
    describePlanes(block->rastPortBitMap, fetch);
    s.RastPort.BitMap = &block->rastPortBitMap;
    s.RastPort.FgPen = 1;

    // The offsets stay 0, and the rethink below copies this set-up into shown, so a new screen
    // needs no MakeScreen call to appear.
    open->made.modes = d.ViewModes;
    bool behind = (d.Type & SCREENBEHIND) != 0;
    // A screen opened behind when no other is open is first in the list yet still dark, until
    // screenToFront reveals it.
    open->revealed = !behind;

    std::lock_guard lock(mutex_);
    if (behind) order_.push_back(std::move(open));
    else order_.insert(order_.begin(), std::move(open));
    relink();
    rethinkLocked();
    return &block->screen;
}

bool Hardware::closeScreen(struct Screen *screen) {
    // Held outside the locked block so that the memory is freed only after the list, the links and
    // the view have let go of it. Composing holds the same lock, so none can still be reading
    // these planes by then.
    std::unique_ptr<Open> closed;
    {
        std::lock_guard lock(mutex_);
        for (auto it = order_.begin(); it != order_.end(); ++it) {
            if ((*it)->record != screen) continue;
            bool wasFront = it == order_.begin();
            closed = std::move(*it);
            order_.erase(it);
            // The screen that comes to the front shows, as the display has nothing else.
            if (wasFront && !order_.empty()) order_.front()->revealed = true;
            relink();
            rethinkLocked();
            break;
        }
    }
    if (!closed) return false;
    release(*closed);
    return true;
}

bool Hardware::screenToFront(struct Screen *screen) {
    std::lock_guard lock(mutex_);
    for (auto it = order_.begin(); it != order_.end(); ++it) {
        if ((*it)->record != screen) continue;
        // Taken out of its slot before the erase, which would otherwise destroy the Open.
        std::unique_ptr<Open> moved = std::move(*it);
        order_.erase(it);
        moved->revealed = true;
        order_.insert(order_.begin(), std::move(moved));
        relink();
        rethinkLocked();
        // Comes after the rethink so that the capture uses the set-up now shown. A screen that was
        // already in front is captured again.
        if (settings_.capture) capture(*order_.front());
        return true;
    }
    return false;
}

bool Hardware::makeScreen(struct Screen *screen) {
    std::lock_guard lock(mutex_);
    Open *open = find(screen);
    if (!open) return false;
    const struct ViewPort &vp = open->record->ViewPort;
    // Only noted here: the picture stays as it is until the next rethink.
    open->made = Setup{vp.DxOffset, vp.DyOffset, vp.Modes};
    return true;
}

void Hardware::rethinkDisplay() {
    std::lock_guard lock(mutex_);
    rethinkLocked();
}

void Hardware::rethinkLocked() {
    // The hardware thread may take this mark at once, but composeDisplay then waits for the lock
    // the caller holds, so it still sees the finished update.
    markChanged();
    for (auto &open : order_) open->shown = open->made;
    if (view_) view_->ViewPort = order_.empty() ? nullptr : &order_.front()->record->ViewPort;
}

void Hardware::setView(struct View *view) {
    std::lock_guard lock(mutex_);
    view_ = view;
    rethinkLocked();
}

bool Hardware::loadRGB4(struct ViewPort *vp, const UWORD *colours, WORD count, unsigned &loaded) {
    std::lock_guard lock(mutex_);
    loaded = 0;
    Open *open = findByViewPort(vp);
    if (!open) return false;
    // An empty load on a known viewport counts as success, with loaded left at 0.
    if (count <= 0 || !colours) return true;
    // Extra colours are ignored: 64 offered to a two-plane screen load 32.
    loaded = std::min(unsigned(count), open->count);
    markChanged();
    // The table is big-endian 16-bit words, as 68k code left it.
    const auto *bytes = reinterpret_cast<const UBYTE *>(colours);
    for (unsigned i = 0; i < loaded; ++i) {
        // The top four bits are dropped, so bytes 0xFF 0x80 give 0x0F80. This copy is the one
        // composed; the ColorTable entry is what the program can read back.
        open->registers[i] = uint16_t(((bytes[2 * i] << 8) | bytes[2 * i + 1]) & 0x0FFF);
        open->record->ViewPort.ColorMap->ColorTable[i] = open->registers[i];
    }
    return true;
}

void Hardware::waitTOF() {
    std::unique_lock lock(mutex_);
    if (!paced_) {
        ++blanks_;
        return;
    }
    uint64_t now = blanks_;
    // Waits for the count to change, not just for a wake-up, so a spurious wake goes back to
    // sleep. Testing paced_ as well frees a waiting program when stopPacing is called.
    blank_.wait(lock, [&] { return blanks_ != now || !paced_; });
}

void Hardware::verticalBlank() {
    {
        std::lock_guard lock(mutex_);
        ++blanks_;
    }
    blank_.notify_all();
}

void Hardware::stopPacing() {
    {
        std::lock_guard lock(mutex_);
        paced_ = false;
    }
    blank_.notify_all();
}

uint64_t Hardware::verticalBlanks() {
    std::lock_guard lock(mutex_);
    return blanks_;
}

struct Screen *Hardware::frontScreen() {
    std::lock_guard lock(mutex_);
    return order_.empty() ? nullptr : order_.front()->record;
}

bool Hardware::frontFacts(ScreenFacts &facts) {
    std::lock_guard lock(mutex_);
    // With no screen open, facts is left untouched.
    if (order_.empty()) return false;
    const Open &front = *order_.front();
    facts = ScreenFacts{front.fetch.width, front.fetch.height, front.fetch.depth, front.shown.modes};
    return true;
}

size_t Hardware::openScreens() {
    std::lock_guard lock(mutex_);
    return order_.size();
}

void Hardware::composeLocked(const Open *open, Rgb *frame) {
    if (!open || !open->revealed) {
        composeMonitor(monitor_, nullptr, 0, 0, frame);
        return;
    }
    // A copy, so the shown modes can be set without altering the playfield as opened. The edges
    // are read from the program's record at each compose, while the offsets are those last shown:
    // LeftEdge 10 with dx -4 puts the screen at 6.
    Playfield shown = open->fetch;
    shown.modes = open->shown.modes;
    composeMonitor(monitor_, &shown, open->record->LeftEdge + open->shown.dx, open->record->TopEdge + open->shown.dy,
                   frame);
}

void Hardware::composeDisplay(Rgb *frame) {
    std::lock_guard lock(mutex_);
    composeLocked(order_.empty() ? nullptr : order_.front().get(), frame);
}

// Both pictures written under the lock, so they show the same moment.
void Hardware::capture(const Open &front) {
    if (captureFailed_) return;
    Playfield shown = front.fetch;
    shown.modes = front.shown.modes;
    std::string error;
    if (settings_.capture->writeScreen(shown, monitor_, front.record->LeftEdge + front.shown.dx,
                                       front.record->TopEdge + front.shown.dy, error))
        return;
    // screenToFront still holds mutex_ here, so the handler must not call back into this Hardware.
    captureFailed_ = true;
    if (settings_.onCaptureFailure) settings_.onCaptureFailure(error);
    else fprintf(stderr, "capture: %s\n", error.c_str());
}

} // namespace host::display
