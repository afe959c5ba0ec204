// The classic machine's CIA-A, port A: bit 6 is low while the left mouse button is held down.
#ifndef HARDWARE_CIA_H
#define HARDWARE_CIA_H

#define CIAA_PRA_ADDRESS 0xBFE001UL
#define CIAB_GAMEPORT0 6
#define CIAF_GAMEPORT0 (1 << CIAB_GAMEPORT0) // 0x40

#endif
