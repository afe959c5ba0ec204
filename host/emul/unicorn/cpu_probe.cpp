#include "host/emul/unicorn/cpu_probe.h"

#include "host/emul/gate/low_memory.h"
#include "host/emul/unicorn/unicorn_library.h"

#include <stdio.h>

namespace host::emul {
namespace {

// Each step adds to D0. A ColdFire stops at BFEXTU (or DBRA); a CPU that gets a step wrong
// ends with another sum.
constexpr uint16_t kProbe[] = {
    0x7000,                 // moveq   #0,d0
    0x7E00,                 // moveq   #0,d7
    0x223C, 0x1234, 0x5678, // move.l  #$12345678,d1
    0xE9C1, 0x2108,         // bfextu  d1{4:8},d2        d2 = $23
    0xD082,                 // add.l   d2,d0             d0 = $23
    0x7609,                 // moveq   #9,d3
    0x5240,                 // addq.w  #1,d0             ten times:
    0x51CB, 0xFFFC,         // dbra    d3,*-2            d0 = $2D
    0x283C, 0x0001, 0x0000, // move.l  #$10000,d4
    0x4C04, 0x4405,         // mulu.l  d4,d5:d4          d5:d4 = 1:0
    0xD085,                 // add.l   d5,d0             d0 = $2E
    0x3C3C, 0xFF80,         // move.w  #$FF80,d6
    0x49C6,                 // extb.l  d6                d6 = -128
    0xD086,                 // add.l   d6,d0             d0 = $FFFFFFAE
    0x3F00,                 // move.w  d0,-(sp)
    0x3E1F,                 // move.w  (sp)+,d7          d7 = $FFAE
    0xE15F,                 // rol.w   #8,d7             d7 = $AEFF
    0xD087,                 // add.l   d7,d0             d0 = $AEAD
};
constexpr uint32_t kProbeWords = sizeof kProbe / sizeof kProbe[0];
constexpr uint32_t kExpected = 0x0000AEAD;
static_assert(2 * kProbeWords <= kProbeCodeSize);

std::string hex32(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "0x%x", value);
    return text;
}

} // namespace

bool probeCpu(uc_engine *uc, std::string &why) {
    if (!loadUnicorn(why)) return false;
    for (uint32_t i = 0; i < kProbeWords; ++i) poke16(kProbeCode + 2 * i, kProbe[i]);
    const uint32_t end = kProbeCode + 2 * kProbeWords;
    unicorn().removeCache(uc, kProbeCode, end);

    uint32_t sp = kStackTop;
    if (unicorn().reg_write(uc, UC_M68K_REG_A7, &sp) != UC_ERR_OK) {
        why = "cannot set A7";
        return false;
    }
    // Stops at `end`. No instruction count: Unicorn drops all translated code (and clears its
    // whole code buffer, 100 ms and more) on the next run without one.
    uc_err err = unicorn().emu_start(uc, kProbeCode, end, 0, 0);
    uint32_t d0 = 0, pc = 0;
    unicorn().reg_read(uc, UC_M68K_REG_D0, &d0);
    unicorn().reg_read(uc, UC_M68K_REG_PC, &pc);
    if (err != UC_ERR_OK) {
        why = std::string(unicorn().strerror(err)) + " at PC " + hex32(pc);
        return false;
    }
    if (pc != end) {
        why = "stopped at PC " + hex32(pc) + " instead of " + hex32(end);
        return false;
    }
    if (d0 != kExpected) {
        why = "the probe gave D0 = " + hex32(d0) + ", a 68020 gives " + hex32(kExpected);
        return false;
    }
    return true;
}

} // namespace host::emul
