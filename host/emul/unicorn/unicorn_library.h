// libunicorn, opened when the Unicorn backend is first asked for (cpu=unicorn), so that a run on
// the interpreter never loads it and a system without it runs everything else.
#ifndef HOST_EMUL_UNICORN_LIBRARY_H
#define HOST_EMUL_UNICORN_LIBRARY_H

#include <stdint.h>
#include <string>
#include <unicorn/unicorn.h>

namespace host::emul {

// The entry points the backend uses, by their names without the uc_ prefix.
struct UnicornLibrary {
    decltype(&::uc_open) open;
    decltype(&::uc_close) close;
    decltype(&::uc_strerror) strerror;
    decltype(&::uc_ctl) ctl;
    decltype(&::uc_mem_map_ptr) mem_map_ptr;
    decltype(&::uc_reg_read) reg_read;
    decltype(&::uc_reg_write) reg_write;
    decltype(&::uc_reg_read_batch) reg_read_batch;
    decltype(&::uc_reg_write_batch) reg_write_batch;
    decltype(&::uc_emu_start) emu_start;
    decltype(&::uc_emu_stop) emu_stop;
    decltype(&::uc_hook_add) hook_add;
    decltype(&::uc_hook_del) hook_del;

    // The header's uc_ctl_* shorthands.
    uc_err setCpuModel(uc_engine *uc, int model) const { return ctl(uc, UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1), model); }
    uc_err removeCache(uc_engine *uc, uint64_t begin, uint64_t end) const {
        return ctl(uc, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), begin, end);
    }
};

// Opens libunicorn the first time (once per process); null, with the reason, when it is not
// installed or lacks an entry point.
const UnicornLibrary *loadUnicorn(std::string &error);

// The library loadUnicorn opened (it must have).
const UnicornLibrary &unicorn();

} // namespace host::emul

#endif
