// The exec interface of the running program, set by the start-up before main.
#ifndef PROTO_EXEC_H
#define PROTO_EXEC_H

#include <interfaces/exec.h>

extern struct ExecIFace *IExec;

#endif
