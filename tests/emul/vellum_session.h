// Test support: the whole path. A real exec with the tested 68k backend (or the one a fixture
// names), vellum.library opened from the build's libs folder and its "main" interface, as a
// program gets them.
#ifndef TESTS_EMUL_VELLUM_SESSION_H
#define TESTS_EMUL_VELLUM_SESSION_H

#include "host/exec/exec.h"
#include "host/exec/options.h"
#include "support/file_io.h"

#include <interfaces/vellum.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace emultest {

class VellumSession : public ::testing::Test {
  protected:
    // The backend the session runs on: the tested one (VELLUM_TEST_CPU).
    virtual host::Options::Cpu cpu() const;
    void SetUp() override;
    void TearDown() override;

    EmulatorRegisters &registers() { return *exec->base()->EmulatorRegs; }

    ScratchDir scratch;
    std::string dir = scratch.path(); // a folder of this test's own
    std::unique_ptr<host::Exec> exec;
    struct ExecIFace *IExec = nullptr;
    struct Library *VellumBase = nullptr;
    struct VellumIFace *IVellum = nullptr;
};

} // namespace emultest

#endif
