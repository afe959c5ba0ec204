// Runs stillview or flipbook on the hosted platform, headless, and gathers what the run left:
// standard output, the exit code, the trace and the pictures captured at each ScreenToFront.
#ifndef TESTS_PROGRAMS_HOSTED_RUN_H
#define TESTS_PROGRAMS_HOSTED_RUN_H

#include "programs/trace_reader.h"
#include "support/file_io.h"
#include "support/pictures.h"
#include "support/process.h"

#include <cstdint>
#include <string>
#include <vector>

struct HostedRun {
    ProcessResult process;
    std::vector<TraceCall> trace;
    std::string captureDir;

    std::vector<std::string> ledger() const { return resourceLedger(trace); }
    // front-0001.png, front-0002.png, ... as captured, in order.
    std::vector<RgbPicture> frontPictures() const;
};

// Runs `program` with `arguments` and AMIHOST_OPTIONS display=headless, trace=..., capture=...
// plus `options` (e.g. "button=down", "fail=OpenScreen@1"). A run that does not end within
// `seconds` (a guard, not a measure) is stopped and fails the test.
HostedRun runHosted(const ScratchDir &scratch, const std::string &program, const std::vector<std::string> &arguments,
                    const std::vector<std::string> &options = {}, unsigned seconds = 60);

// flipbook: every form position the run handed the library lies on a frame inside the ANIM
// (`file`: the ANIM's bytes), and the image was closed by its handle.
void expectPositionsInside(const HostedRun &run, const std::vector<uint8_t> &file);

// The lines the frame prints around the display routine's.
std::string errorValueLine(long value);

// The resources of the frame around those of the display routine, as resourceLedger names them.
std::vector<std::string> frameLedger(const std::vector<std::string> &display);

#endif
