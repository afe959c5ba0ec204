// The ways a save can fail on the file system, for the tests of the host build of the library and
// of the 68k library in the emulator: each case sets up the save's target, injects its failure
// and checks what the save left.
#ifndef TESTS_SUPPORT_SAVE_FAILURES_H
#define TESTS_SUPPORT_SAVE_FAILURES_H

#include "common/files.h"

#include <optional>
#include <stdint.h>
#include <string>
#include <sys/types.h>

struct SaveFailure {
    const char *what;
    int kind;                           // what is at the name: S_IFREG (an older file), S_IFIFO, S_IFDIR
    std::optional<files::Step> failing; // the step made to fail
    int32_t expected;                   // IFFError once the save is over: 0, 1 or 18
};

extern const SaveFailure kSaveFailures[6];

// One case in a fresh `folder`: the target `picture.iff` as the case has it, the failure injected.
// The test holds a FIFO open at both ends, so a save that wrongly opened it would write into it
// rather than wait.
class SaveScene {
  public:
    SaveScene(const std::string &folder, const SaveFailure &failure);
    ~SaveScene(); // no injected failure outlives the case
    SaveScene(const SaveScene &) = delete;
    SaveScene &operator=(const SaveScene &) = delete;

    const std::string &target() const { return target_; }
    // The save's error value, the older file byte for byte unless the save succeeded, what is at
    // the name still of its kind, and nothing else left in the folder.
    void check(int32_t result) const;

  private:
    const SaveFailure &failure_;
    std::string folder_, target_;
    int fifo_ = -1;
};

// A save of `target` in another process, stopped with its temporary written: killed at once
// (`killed`), so that the temporary is left behind as a killed save leaves it, or kept running
// until this goes. Waits on the child's word that its temporary is there, never on a timer.
class StrandedSave {
  public:
    StrandedSave(const std::string &target, bool killed);
    ~StrandedSave();
    StrandedSave(const StrandedSave &) = delete;
    StrandedSave &operator=(const StrandedSave &) = delete;

    // The temporary's path, empty when the child did not get as far as writing it.
    const std::string &temporary() const { return temporary_; }

  private:
    pid_t pid_ = -1;
    int hold_ = -1; // the live child's end of its wait
    std::string temporary_;
};

#endif
