// A stand-in for exec that records what the module asks of it. Portable: it needs nothing of
// the hosted platform, so the module's tests run on any target the module builds for.
#ifndef TESTS_MODULE_FAKE_EXEC_H
#define TESTS_MODULE_FAKE_EXEC_H

#include <exec/execbase.h>
#include <interfaces/exec.h>
#include <interfaces/vellum.h>

#include <string>
#include <vector>

struct FakeExec {
    struct ExecIFace iface {};
    struct ExecBase base {};
    struct EmulatorRegisters regs {};

    // EmulateTags
    std::vector<ULONG> words; // the last request, end tag included
    APTR start = nullptr;     // its start address
    int requests = 0;
    ULONG result = 0;      // what the "legacy routine" leaves in D0
    bool scribble = false; // the routine changes every register of the set

    // Installation
    std::vector<std::string> calls;    // one line per exec call, in order
    struct Library *library = nullptr; // what OpenLibrary gives
    bool makeFails = false;            // MakeInterfaceTags gives null
    struct VellumIFace made {};        // the record MakeInterfaceTags gives
    APTR execPrivateAtAdd = nullptr;   // the record's IExecPrivate when AddInterface came

    FakeExec();
    ~FakeExec();

    // A record as the platform makes it from the module's vector table, with the library base.
    void makeRecord(struct VellumIFace &record, ULONG libraryBase);
};

#endif
