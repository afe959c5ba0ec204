/*
 * Puts hand-assembled instruction words into arena memory and runs them on a given emulator, with
 * the caller's register set passed through by reference.
 */
#include "code68k.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace emultest {

Code68k::Code68k(const std::vector<uint16_t> &words) {
    // Two bytes a word and two to spare: three words ask for 8 bytes, an empty list still for 2.
    void *block = host::arena::alloc(uint32_t(2 * words.size() + 2));
    if (!block) abort();
    address_ = host::arena::address(block);
    uint8_t *p = static_cast<uint8_t *>(block);
    for (uint16_t word : words) {
        *p++ = uint8_t(word >> 8);
        *p++ = uint8_t(word);
    }
}

// Only the 68k address was kept, so the host pointer is worked out from it again.
Code68k::~Code68k() { host::arena::free(host::arena::pointer(address_)); }

EmulatorRegisters freshRegisters(host::Emulator68k &emulator) {
    EmulatorRegisters regs;
    emulator.initRegisters(regs);
    return regs;
}

host::EmulatorOutcome runCode(host::Emulator68k &emulator, uint32_t start, int32_t offset, EmulatorRegisters &regs) {
    host::EmulatorRequest request{start, offset, nullptr, 0};
    return emulator.run(request, regs);
}

uint32_t call(host::Emulator68k &emulator, uint32_t start, int32_t offset, EmulatorRegisters &regs) {
    const host::EmulatorOutcome outcome = runCode(emulator, start, offset, regs);
    if (!outcome.returned()) {
        host::reportFault(*outcome.fault);
        // Ends at once, running no destructors or atexit handlers; d0 is read only after a normal
        // return.
        _exit(host::kFaultExitCode);
    }
    return outcome.d0;
}

std::string hex8(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

} // namespace emultest
