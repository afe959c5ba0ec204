// FindChunk: stepping from a form of an open image to the next, or to a chunk inside it.
#include "chunks.h"
#include "state.h"
#include "vellum_core.h"

namespace vellum {

using namespace core;

void *FindChunk(void *position, uint32_t id) {
    Form form;
    if (!openForm(position, form)) return nullptr;
    if (id == 0) {
        if (form.next < form.parentEnd) {
            form.image->knownPosition = form.next;
            form.image->knownParentEnd = form.parentEnd;
        }
        return const_cast<uint8_t *>(form.next);
    }
    Chunk c;
    if (!findInForm(form, id, c)) return nullptr;
    return const_cast<uint8_t *>(c.header);
}

} // namespace vellum
