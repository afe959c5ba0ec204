// Test support: bits of hand-assembled 68k code in the arena, and calls into them.
#ifndef TESTS_EMUL_CODE68K_H
#define TESTS_EMUL_CODE68K_H

#include "host/exec/arena.h"
#include "host/exec/emulator.h"
#include "host/exec/fault_report.h"

#include <initializer_list>
#include <stdint.h>
#include <string>
#include <vector>

namespace emultest {

// Instruction words, big-endian in an arena block of their own (fresh memory, so no code
// translated earlier can be stale for it).
class Code68k {
  public:
    Code68k(std::initializer_list<uint16_t> words) : Code68k(std::vector<uint16_t>(words)) {}
    explicit Code68k(const std::vector<uint16_t> &words);
    ~Code68k();
    Code68k(const Code68k &) = delete;
    Code68k &operator=(const Code68k &) = delete;

    uint32_t address() const { return address_; }

  private:
    uint32_t address_;
};

// A fresh register set as the emulator starts one.
EmulatorRegisters freshRegisters(host::Emulator68k &emulator);

// Runs the code at start + offset with the set as it is (no request loads): the outcome.
host::EmulatorOutcome runCode(host::Emulator68k &emulator, uint32_t start, int32_t offset, EmulatorRegisters &regs);

// The same, returning D0; a fault is reported and ends the process with the platform's exit
// code for it, as the platform's top does (for death tests and test children).
uint32_t call(host::Emulator68k &emulator, uint32_t start, int32_t offset, EmulatorRegisters &regs);

// "0x1000a2c0": the form the fault report uses for addresses.
std::string hex8(uint32_t value);

} // namespace emultest

#endif
