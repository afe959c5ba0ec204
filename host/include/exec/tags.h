// Tag lists: (tag, value) pairs ended by TAG_END.
#ifndef EXEC_TAGS_H
#define EXEC_TAGS_H

#include <exec/types.h>

typedef ULONG Tag;

#define TAG_END 0UL
#define TAG_USER 0x80000000UL

struct TagItem {
    Tag ti_Tag;   // what the value means; TAG_END ends the list
    IPTR ti_Data; // the value: a number or an address
};

#endif
