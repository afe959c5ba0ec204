/*
 * Fills an exec interface table with plain functions that log their arguments into the one live
 * FakeExec and answer with outcomes the test chose beforehand. Those functions find the object
 * through a file-level pointer, which the constructor sets and the destructor clears. So a
 * FakeExec must be alive while the module calls in, and two must not overlap. Emulator requests
 * and installation calls are recorded separately, for the test to read afterwards.
 */
#include "fake_exec.h"

#include "module.h"

#include <stdio.h>
#include <string.h>

namespace {

FakeExec *active = nullptr;

std::string hexWord(IPTR value) {
    char text[24];
    snprintf(text, sizeof text, "0x%llx", (unsigned long long)value);
    return text;
}

ULONG EmulateTags(struct ExecIFace *, APTR start, const ULONG *request) {
    FakeExec &f = *active;
    f.words.clear();
    // Steps by tag and value, but leaves before reading a value for TAG_END: a request without
    // arguments gives 2 + 2 + 1 = 5 words.
    for (const ULONG *w = request;; w += 2) {
        f.words.push_back(w[0]);
        if (w[0] == TAG_END) break;
        f.words.push_back(w[1]);
    }
    f.start = start;
    ++f.requests;
    // Changes the registers only once the request is copied, so the recorded words stay as sent.
    if (f.scribble)
        for (ULONG k = 0; k < 16; ++k) f.regs.R[k] = 0xDEAD0000 + k;
    return f.result;
}

struct Library *OpenLibrary(struct ExecIFace *, CONST_STRPTR name, ULONG version) {
    active->calls.push_back("OpenLibrary " + std::string(name) + " " + std::to_string(version));
    return active->library;
}

void CloseLibrary(struct ExecIFace *, struct Library *library) {
    active->calls.push_back("CloseLibrary " + hexWord((IPTR)library));
}

struct Interface *MakeInterfaceTags(struct ExecIFace *, struct Library *library, const struct TagItem *tags) {
    std::string line = "MakeInterfaceTags ";
    line += hexWord((IPTR)library);
    for (const struct TagItem *t = tags;; ++t) {
        line += ' ';
        line += hexWord(t->ti_Tag);
        if (t->ti_Tag == TAG_END) break;
        line += ' ';
        line += t->ti_Tag == MIT_Name ? std::string((CONST_STRPTR)t->ti_Data) : hexWord(t->ti_Data);
    }
    active->calls.push_back(line);
    if (active->makeFails) return nullptr;
    active->made.Data.LibBase = library;
    return (struct Interface *)&active->made;
}

void AddInterface(struct ExecIFace *, struct Library *library, struct Interface *iface) {
    active->calls.push_back("AddInterface " + hexWord((IPTR)library) + " " + hexWord((IPTR)iface));
    // Sampled during the call; read from the record later, a pointer stored too late would look
    // right.
    active->execPrivateAtAdd = iface->Data.IExecPrivate;
}

} // namespace

FakeExec::FakeExec() {
    base.MainInterface = (struct Interface *)&iface;
    base.EmulatorRegs = &regs;
    iface.Data.LibBase = &base.LibNode;
    iface.EmulateTags = EmulateTags;
    iface.OpenLibrary = OpenLibrary;
    iface.CloseLibrary = CloseLibrary;
    iface.MakeInterfaceTags = MakeInterfaceTags;
    iface.AddInterface = AddInterface;
    active = this;
}

FakeExec::~FakeExec() { active = nullptr; }

void FakeExec::makeRecord(struct VellumIFace &record, ULONG libraryBase) {
    memset(&record, 0, sizeof record);
    // One block copy, so the record's slots from Obtain on must lie contiguous and in table order.
    memcpy(&record.Obtain, main_vectors, VELL_SLOT_COUNT * sizeof(APTR));
    record.Data.LibBase = (struct Library *)(IPTR)libraryBase;
    record.Data.IExecPrivate = &iface;
}
