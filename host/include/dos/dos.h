#ifndef DOS_DOS_H
#define DOS_DOS_H

#define SIGBREAKB_CTRL_C 12
#define SIGBREAKF_CTRL_C (1UL << SIGBREAKB_CTRL_C) // 0x1000: the user pressed Ctrl-C

#endif
