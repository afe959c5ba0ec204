// Writers of IFF ILBM pictures and ANIM animations from indexed pictures.
#ifndef TOOLS_IFFWRITE_IFFWRITE_H
#define TOOLS_IFFWRITE_IFFWRITE_H

#include "tools/iffwrite/anim_delta.h"
#include "tools/iffwrite/anim_writer.h"
#include "tools/iffwrite/byterun1.h"
#include "tools/iffwrite/iff_builder.h"
#include "tools/iffwrite/ilbm_writer.h"
#include "tools/iffwrite/picture.h"

#endif
