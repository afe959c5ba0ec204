// The display hardware as intuition and graphics drive it: open screens front to back, their
// colour registers, the set-up the display shows, the vertical blank and the capture.
//
// Every operation takes the one lock, so the program's thread and the hardware thread (which
// composes the monitor picture at a vertical blank) never see a screen half made or half freed.
// Each operation that can change the picture marks it changed; so does the exec when a 68k
// routine returns (it may have written planes); the window composes only a changed picture.
// The program writes its planes without the lock, as on the machine, and the window shows them
// only once marked changed: a program that draws into its planes with its own code and then only
// waits is not redrawn.
//
// A screen's records (Screen, the RastPort's own BitMap, the ColorMap) and its planes live in
// the arena. The compositor never reads them: it reads the host-side copy made at OpenScreen, so
// a program that scribbles on its records cannot make the display read outside the planes.
#ifndef HOST_DISPLAY_HARDWARE_H
#define HOST_DISPLAY_HARDWARE_H

#include "host/display/capture.h"
#include "host/display/compositor.h"
#include "host/exec/options.h"

#include <intuition/screens.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host::display {

// Largest screen OpenScreen makes (its planes must also fit into the arena's free space).
inline constexpr int kMaxScreenWidth = 16368;
inline constexpr int kMaxScreenHeight = 16384;

// A new screen's colour registers: a grey ramp, register i = (i mod 16) x 0x111, from black
// (0x000) to white (0xFFF), repeated every 16 registers.
inline constexpr uint16_t defaultColour(unsigned index) { return uint16_t((index & 15) * 0x111); }

// Colour registers of a screen of this depth: 1 << depth, at least 32 (the classic set).
inline constexpr unsigned registerCount(unsigned depth) { return depth >= 5 ? 1u << depth : 32u; }

// A screen as the display shows it: its size, planes and display modes.
struct ScreenFacts {
    unsigned width = 0, height = 0, depth = 0;
    uint16_t modes = 0;
    bool operator==(const ScreenFacts &) const = default;
};

struct HardwareSettings {
    unsigned columns = 640, rows = 256;     // the normal display (GfxBase)
    std::shared_ptr<CaptureFolder> capture; // opened; null: no capture
    // A capture that failed (said once, then no more captures); unset: one line on standard error.
    std::function<void(const std::string &error)> onCaptureFailure;
    bool paced = false;          // WaitTOF waits for the hardware's vertical blank
    FailureInjection::Plan fail; // OpenScreen calls that must fail
};

// The settings that come from the options: the normal display's size and `fail`.
HardwareSettings settingsFor(const Options &options);

class Hardware {
  public:
    explicit Hardware(const HardwareSettings &settings); // keeps its own copy
    ~Hardware();                                         // closes every screen still open
    Hardware(const Hardware &) = delete;
    Hardware &operator=(const Hardware &) = delete;

    // Intuition. Null, or FALSE, for a description that cannot be shown or a screen not open; null
    // too for an OpenScreen that `fail` names.
    struct Screen *openScreen(const struct NewScreen *description);
    bool closeScreen(struct Screen *screen);
    bool screenToFront(struct Screen *screen);
    bool makeScreen(struct Screen *screen); // takes the viewport's offsets and modes
    void rethinkDisplay();                  // shows what MakeScreen took, for every screen

    // Graphics. False when `vp` belongs to no open screen. Returns the registers loaded.
    bool loadRGB4(struct ViewPort *vp, const UWORD *colours, WORD count, unsigned &loaded);
    void waitTOF(); // paced: until the next verticalBlank(); else counts one blank

    // The hardware thread: one vertical blank (wakes WaitTOF), and the picture to show.
    void verticalBlank();
    void stopPacing(); // WaitTOF no longer waits (the hardware thread is gone)
    void composeDisplay(Rgb *frame);
    // The picture may differ from the one composed last (any thread).
    void markChanged() { changed_.store(true, std::memory_order_release); }
    // True, once, when the picture was marked changed since the last call.
    bool takeChanged() { return changed_.exchange(false, std::memory_order_acq_rel); }
    const Monitor &monitor() const { return monitor_; }

    // The view whose first viewport is kept the front screen's (GfxBase->ActiView).
    void setView(struct View *view);

    // What the front screen is, for the window's title: false when no screen is open.
    bool frontFacts(ScreenFacts &facts);

    // Inspection for tests and the libraries.
    uint64_t verticalBlanks();
    struct Screen *frontScreen(); // null when none is open
    size_t openScreens();

  private:
    struct Setup {
        WORD dx = 0, dy = 0;
        UWORD modes = 0;
    };
    struct Open {
        struct Screen *record = nullptr; // the arena block (Screen, RastPort BitMap, ColorMap)
        uint8_t *planes = nullptr;       // arena block of all planes
        Playfield fetch;                 // planes and size as opened
        uint16_t registers[256];         // the colour registers, 0x0RGB
        unsigned count = 0;              // registers that exist
        Setup made, shown;               // by MakeScreen; what the display shows
        bool revealed = false;           // a screen opened behind stays dark until it is in front
    };

    Open *find(const struct Screen *screen);
    Open *findByViewPort(const struct ViewPort *vp);
    void relink(); // NextScreen chain and viewport list from the order
    void rethinkLocked();
    void composeLocked(const Open *screen, Rgb *frame);
    void capture(const Open &front);
    static void release(Open &screen);

    HardwareSettings settings_;
    FailureInjection failures_;
    Monitor monitor_;
    std::mutex mutex_;
    std::condition_variable blank_;
    uint64_t blanks_ = 0;
    bool paced_ = false;
    std::vector<std::unique_ptr<Open>> order_; // front first
    bool captureFailed_ = false;
    struct View *view_ = nullptr;
    std::atomic<bool> changed_{true};
};

} // namespace host::display

#endif
