// An emulator backend that runs no 68k code: it records each request, can scribble on every
// register of the current set as a careless routine would, and answers with a set D0.
#ifndef TESTS_SUPPORT_RECORDING_EMULATOR_H
#define TESTS_SUPPORT_RECORDING_EMULATOR_H

#include "host/exec/emulator.h"

#include <vector>

struct RecordedRequest {
    uint32_t start;
    int32_t offset;
    std::vector<std::pair<uint8_t, uint32_t>> loads; // (register, value), in request order
    EmulatorRegisters registersSeen;                 // the set as the routine found it
};

class RecordingEmulator : public host::Emulator68k {
  public:
    std::vector<RecordedRequest> requests;
    uint32_t result = 0;
    bool scribble = false;
    host::LoadedLibrary library{0x10012340, 23}; // what loadLibrary reports
    std::vector<std::string> loaded;             // paths loaded

    void initRegisters(EmulatorRegisters &regs) override { regs.R[host::A7] = 0x10140000; }

    bool loadLibrary(const std::string &path, host::LoadedLibrary &out, std::string &) override {
        loaded.push_back(path);
        out = library;
        return true;
    }

    host::EmulatorOutcome run(const host::EmulatorRequest &request, EmulatorRegisters &regs) override {
        RecordedRequest r{request.start, request.offset, {}, regs};
        for (unsigned i = 0; i < request.loadCount; ++i)
            r.loads.emplace_back(request.loads[i].reg, request.loads[i].value);
        requests.push_back(r);
        if (scribble)
            for (uint32_t k = 0; k < 16; ++k) regs.R[k] = 0xBAD00000 + k;
        regs.R[host::D0] = result;
        return host::EmulatorOutcome{result, nullptr};
    }
};

#endif
