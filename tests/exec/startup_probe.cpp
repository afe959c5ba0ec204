// A program that reports what the start-up gave it: its arguments, where they and its stack
// live, and IExec. Its exit code is its first argument.
#include "host/exec/arena.h"

#include <proto/exec.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    int local = 0;
    printf("argc %d\n", argc);
    for (int i = 1; i < argc; ++i)
        printf("arg %s %s\n", argv[i], host::arena::contains(IPTR(argv[i]), 1) ? "arena" : "elsewhere");
    printf("stack %s\n", host::arena::contains(IPTR(&local), sizeof local) ? "arena" : "elsewhere");
    printf("IExec %s\n", IExec && IExec->OpenLibrary ? "set" : "missing");
    return argc > 1 ? atoi(argv[1]) : 0;
}
