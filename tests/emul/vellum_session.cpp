/*
 * Builds a fresh exec for each test, opens the library and then its interface, and releases them
 * in reverse.
 */
#include "vellum_session.h"

#include "host/emul/gate/emulator_choice.h"
#include "host/exec/arena.h"
#include "support/tested_cpu.h"

namespace emultest {

host::Options::Cpu VellumSession::cpu() const { return testedCpu(); }

void VellumSession::SetUp() {
    host::arena::map();
    exec = std::make_unique<host::Exec>(host::makeEmulator(cpu()));
    exec->setLibsDir(VELLUM_LIBS_DIR);
    IExec = exec->iface();
    VellumBase = IExec->OpenLibrary(IExec, VELLUMNAME, VELLUM_MIN_VERSION);
    // A fatal failure here skips the test body, but TearDown still runs, hence its null checks.
    ASSERT_NE(VellumBase, nullptr);
    IVellum = reinterpret_cast<struct VellumIFace *>(
        IExec->GetInterface(IExec, VellumBase, "main", VELLUM_MAIN_VERSION, nullptr));
    ASSERT_NE(IVellum, nullptr);
}

void VellumSession::TearDown() {
    if (IVellum) IExec->DropInterface(IExec, reinterpret_cast<struct Interface *>(IVellum));
    if (VellumBase) IExec->CloseLibrary(IExec, VellumBase);
    // Goes last because the two releases above call through IExec, obtained from this object.
    exec.reset();
}

} // namespace emultest
