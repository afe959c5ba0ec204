// Installation: the resident tag by which the loader finds the module, and its init routine,
// which makes the "main" interface of vellum.library and adds it to the library.
#include "module.h"

#include <exec/execbase.h>
#include <exec/tags.h>
#include <interfaces/exec.h>

namespace {

const char LibraryName[] = VELLUMNAME;
const char ModuleName[] = VELLUM_MAIN_NAME;

// Read-only: at namespace scope the tag list is not copied into writable data for each call.
const struct TagItem InterfaceTags[] = {
    {MIT_VectorTable, (IPTR)main_vectors},
    {MIT_Version, VELLUM_MAIN_VERSION},
    {MIT_Name, (IPTR)ModuleName},
    {TAG_END, 0},
};

} // namespace

extern "C" {

void InitFunction(APTR, APTR, struct ExecBase *SysBase) {
    struct ExecIFace *IExec = (struct ExecIFace *)SysBase->MainInterface;
    struct Library *VellumBase = IExec->OpenLibrary(IExec, LibraryName, 0);
    if (!VellumBase) return;

    struct Interface *iface = IExec->MakeInterfaceTags(IExec, VellumBase, InterfaceTags);
    if (!iface) return; // the library stays open: the record that would have held it is missing

    // Complete before adding: from AddInterface on, programs can find the record.
    iface->Data.IExecPrivate = IExec;
    IExec->AddInterface(IExec, VellumBase, iface);
}

// The module's only writable data, and the last of it.
struct Resident MyResident = {
    RTC_MATCHWORD, &MyResident, &MyResident + 1, RTF_NATIVE, 0, 0, -120, ModuleName, ModuleName, (APTR)InitFunction,
};
}
