// Each way x86-64 code can load CIA-A's byte into a register, run for real on the counted way.
#include "cia_loads.h"
#include "display_fixture.h"

#include "host/display/cia.h"

#include <hardware/cia.h>

#include <string.h>
#include <sys/mman.h>

namespace {

// Each way a program's code can load the port's byte into a register, run for real: the fault
// handler must leave in the register exactly what the CPU's own load would have left.
constexpr uint64_t kBefore = 0x1122334455667788; // the destination's value before the load

// Loads with `load` into `reg` (its 64 bits set to kBefore first) and gives the 64 bits after.
// `setup` sets the address registers the load uses, `clobbers` names them.
#define PORT_LOAD(name, reg, setup, load, ...)                                                                         \
    uint64_t name() {                                                                                                  \
        uint64_t out;                                                                                                  \
        asm volatile("movq %1, %%" reg "\n\t" setup load "\n\tmovq %%" reg ", %0"                                      \
                     : "=r"(out)                                                                                       \
                     : "r"(kBefore)                                                                                    \
                     : reg, "memory", ##__VA_ARGS__);                                                                  \
        return out;                                                                                                    \
    }

PORT_LOAD(movzxAbsoluteEax, "rax", "", "movzbl 0xbfe001, %%eax")
PORT_LOAD(movzxAbsoluteR9d, "r9", "", "movzbl 0xbfe001, %%r9d")
PORT_LOAD(movzxAbsoluteRax, "rax", "", "movzbq 0xbfe001, %%rax")
PORT_LOAD(movzxAbsoluteBx, "rbx", "", "movzbw 0xbfe001, %%bx")
PORT_LOAD(movsxAbsoluteEcx, "rcx", "", "movsbl 0xbfe001, %%ecx")
PORT_LOAD(movsxAbsoluteR12, "r12", "", "movsbq 0xbfe001, %%r12")
PORT_LOAD(movsxAbsoluteDx, "rdx", "", "movsbw 0xbfe001, %%dx")
PORT_LOAD(movAbsoluteAl, "rax", "", "movb 0xbfe001, %%al")
PORT_LOAD(movAbsoluteAh, "rax", "", "movb 0xbfe001, %%ah")
PORT_LOAD(movAbsoluteBh, "rbx", "", "movb 0xbfe001, %%bh")
PORT_LOAD(movAbsoluteSil, "rsi", "", "movb 0xbfe001, %%sil")
PORT_LOAD(movAbsoluteR10b, "r10", "", "movb 0xbfe001, %%r10b")
// What flipbook's read compiles to in the normal build (movzx of an absolute address, above) and
// in the sanitizer build (movzx from an address in the destination register itself).
PORT_LOAD(movzxBaseRaxIntoEax, "rax", "movl $0xbfe001, %%eax\n\t", "movzbl (%%rax), %%eax")
PORT_LOAD(movzxBaseRdi, "rax", "movl $0xbfe001, %%edi\n\t", "movzbl (%%rdi), %%eax", "rdi")
PORT_LOAD(movzxBaseDisp8, "r11", "movl $0xbfe000, %%edi\n\t", "movzbl 1(%%rdi), %%r11d", "rdi")
PORT_LOAD(movzxBaseDisp32, "rax", "movl $0xbfd000, %%ebx\n\t", "movzbl 0x1001(%%rbx), %%eax", "rbx")
PORT_LOAD(movzxNegativeDisp8, "rax", "movl $0xbfe010, %%esi\n\t", "movzbl -15(%%rsi), %%eax", "rsi")
PORT_LOAD(movzxBaseRbp, "rax", "movq %%rbp, %%r8\n\tmovl $0xbfe001, %%ebp\n\t",
          "movzbl (%%rbp), %%eax\n\tmovq %%r8, %%rbp", "r8")
PORT_LOAD(movzxBaseR13, "rax", "movl $0xbfe001, %%r13d\n\t", "movzbl (%%r13), %%eax", "r13")
PORT_LOAD(movzxBaseR12, "r8", "movl $0xbfe001, %%r12d\n\t", "movzbl (%%r12), %%r8d", "r12")
PORT_LOAD(movzxBaseIndexScale, "rdx", "movl $0xbfdff9, %%esi\n\tmovl $2, %%ecx\n\t", "movzbl (%%rsi,%%rcx,4), %%edx",
          "rsi", "rcx")
PORT_LOAD(movzxExtendedIndex, "r15", "movl $0xbfe000, %%r14d\n\tmovl $1, %%r9d\n\t", "movzbl (%%r14,%%r9,1), %%r15d",
          "r14", "r9")
PORT_LOAD(movzxIndexOnly, "rax", "movl $0x5ff000, %%ecx\n\t", "movzbl 1(,%%rcx,2), %%eax", "rcx")
PORT_LOAD(movBaseIndexDh, "rdx", "movl $0xbfe000, %%edi\n\tmovl $1, %%eax\n\t", "movb (%%rdi,%%rax), %%dh", "rdi",
          "rax")
// Not a load into a register: the long way.
PORT_LOAD(testAbsolute, "rax", "", "testb $0x40, 0xbfe001\n\tsetz %%al")

// A 32-bit displacement from RIP reaches the port only from code within 2 GiB of it: one
// instruction assembled by hand on a page of its own near it, "movzbl port(%rip), %eax; ret".
uint64_t movzxRipRelative() {
    static void *page = [] {
        void *at = mmap(reinterpret_cast<void *>(0x00c00000), 4096, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (at == MAP_FAILED) return static_cast<void *>(nullptr);
        auto *code = static_cast<uint8_t *>(at);
        int32_t displacement = int32_t(int64_t(CIAA_PRA_ADDRESS) - int64_t(uintptr_t(code) + 7));
        code[0] = 0x0F, code[1] = 0xB6, code[2] = 0x05; // movzx eax, byte [rip + disp32]
        memcpy(code + 3, &displacement, 4);
        code[7] = 0xC3; // ret
        mprotect(at, 4096, PROT_READ | PROT_EXEC);
        return at;
    }();
    if (!page) return ~uint64_t(0);
    return reinterpret_cast<uint32_t (*)()>(page)();
}

TEST_F(DisplayTest, EachByteLoadOfThePortLeavesTheRegisterAsTheCpuWould) {
    struct Case {
        const char *form;
        uint64_t (*load)();
        uint64_t up, down; // the register after the load with the button up (0xFE) / down (0xBE)
        bool stepped;      // taken the long way
    } cases[] = {
        {"movzx eax, [abs]", movzxAbsoluteEax, 0xFE, 0xBE, false},
        {"movzx r9d, [abs]", movzxAbsoluteR9d, 0xFE, 0xBE, false},
        {"movzx rax, [abs]", movzxAbsoluteRax, 0xFE, 0xBE, false},
        {"movzx bx, [abs]", movzxAbsoluteBx, 0x11223344556600FE, 0x11223344556600BE, false},
        {"movsx ecx, [abs]", movsxAbsoluteEcx, 0xFFFFFFFE, 0xFFFFFFBE, false},
        {"movsx r12, [abs]", movsxAbsoluteR12, 0xFFFFFFFFFFFFFFFE, 0xFFFFFFFFFFFFFFBE, false},
        {"movsx dx, [abs]", movsxAbsoluteDx, 0x112233445566FFFE, 0x112233445566FFBE, false},
        {"mov al, [abs]", movAbsoluteAl, 0x11223344556677FE, 0x11223344556677BE, false},
        {"mov ah, [abs]", movAbsoluteAh, 0x112233445566FE88, 0x112233445566BE88, false},
        {"mov bh, [abs]", movAbsoluteBh, 0x112233445566FE88, 0x112233445566BE88, false},
        {"mov sil, [abs]", movAbsoluteSil, 0x11223344556677FE, 0x11223344556677BE, false},
        {"mov r10b, [abs]", movAbsoluteR10b, 0x11223344556677FE, 0x11223344556677BE, false},
        {"movzx eax, [rax]", movzxBaseRaxIntoEax, 0xFE, 0xBE, false},
        {"movzx eax, [rdi]", movzxBaseRdi, 0xFE, 0xBE, false},
        {"movzx r11d, [rdi + 1]", movzxBaseDisp8, 0xFE, 0xBE, false},
        {"movzx eax, [rbx + 0x1001]", movzxBaseDisp32, 0xFE, 0xBE, false},
        {"movzx eax, [rsi - 15]", movzxNegativeDisp8, 0xFE, 0xBE, false},
        {"movzx eax, [rbp]", movzxBaseRbp, 0xFE, 0xBE, false},
        {"movzx eax, [r13]", movzxBaseR13, 0xFE, 0xBE, false},
        {"movzx r8d, [r12]", movzxBaseR12, 0xFE, 0xBE, false},
        {"movzx edx, [rsi + rcx * 4]", movzxBaseIndexScale, 0xFE, 0xBE, false},
        {"movzx r15d, [r14 + r9]", movzxExtendedIndex, 0xFE, 0xBE, false},
        {"movzx eax, [rcx * 2 + 1]", movzxIndexOnly, 0xFE, 0xBE, false},
        {"mov dh, [rdi + rax]", movBaseIndexDh, 0x112233445566FE88, 0x112233445566BE88, false},
        {"movzx eax, [rip + disp32]", movzxRipRelative, 0xFE, 0xBE, false},
        {"test [abs], 0x40; setz al", testAbsolute, 0x1122334455667700, 0x1122334455667701, true},
    };
    for (bool down : {false, true}) {
        start(countedReads(down));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.form) + (down ? ", button down" : ", button up"));
            unsigned long reads = host::display::cia::reads(), stepped = host::display::cia::steppedReads();
            uint64_t after = c.load();
            if (c.load == movzxRipRelative && after == ~uint64_t(0)) continue; // no page near the port
            EXPECT_EQ(after, down ? c.down : c.up) << std::hex << after;
            EXPECT_EQ(host::display::cia::reads(), reads + 1);
            EXPECT_EQ(host::display::cia::steppedReads(), stepped + (c.stepped ? 1 : 0));
        }
        stop();
    }
}

} // namespace
