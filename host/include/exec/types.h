// Basic types of the platform, as its programs and libraries spell them.
//
// On the platform (32-bit PowerPC) a pointer is 32 bits; on the hosted build it is the host's
// width. Records that 68k code shares are big-endian on every host: BigEndian<T> stores such a
// field in that order and converts on access (a plain copy on a big-endian target).
#ifndef EXEC_TYPES_H
#define EXEC_TYPES_H

#include <stddef.h>
#include <stdint.h>

typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint16_t UWORD;
typedef int16_t WORD;
typedef uint8_t UBYTE;
typedef int8_t BYTE;
typedef int16_t BOOL;
typedef void *APTR;
typedef const void *CONST_APTR;
typedef char *STRPTR;
typedef const char *CONST_STRPTR;
typedef uintptr_t IPTR; // a word wide enough for an address: 32 bits on the platform

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#ifdef __cplusplus
// A field stored most significant byte first, whatever the host's order.
template <typename T>
struct BigEndian {
    UBYTE bytes[sizeof(T)];

    operator T() const {
        T value = 0;
        for (size_t i = 0; i < sizeof(T); ++i) value = T((value << 8) | bytes[i]);
        return value;
    }
    BigEndian &operator=(T value) {
        for (size_t i = sizeof(T); i-- > 0;) {
            bytes[i] = UBYTE(value & 0xFF);
            value = T(sizeof(T) > 1 ? (value >> 8) : 0);
        }
        return *this;
    }
};
typedef BigEndian<UWORD> BE_UWORD;
typedef BigEndian<ULONG> BE_ULONG;
static_assert(sizeof(BE_UWORD) == 2 && sizeof(BE_ULONG) == 4, "big-endian fields have no padding");
#endif

#endif
