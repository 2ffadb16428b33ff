// One call into a plug-in file, made the way code of the Microsoft C++ ABI
// makes it, with everything the callee must hand back checked afterwards.
//
// The call runs with the stack `stackOffset` bytes off a 16-byte boundary
// at the call instruction (0, 4, 8 or 12: the Microsoft x86 ABI promises 4
// only), the callee-saved registers EBX, ESI, EDI and EBP set to known
// values, and the arguments pushed as the words given, first argument at
// the lowest address. A member function is thiscall: the object in ECX and
// the callee pops the words; the export and a variadic member are cdecl:
// the caller pops, and a variadic member takes its object as the first
// word. Afterwards the record holds EAX, EDX, the callee-saved registers,
// where the stack pointer came back, EFLAGS, and the x87 control word and
// MXCSR before and after the call; the direction flag, the x87 control word
// and MXCSR are then put back as they were, so that a callee's fault shows
// at its own call and nowhere after it.
//
// The host has one source file, which includes this header: it defines the
// code of the call and the two variables the code uses.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr int kSlotCallMostWords = 16;

struct SlotCall {
  // In.
  uint32_t code;           // the function called
  uint32_t object;         // ECX at the call
  uint32_t calleePops;     // 1: thiscall, 0: cdecl
  uint32_t stackOffset;    // ESP modulo 16 at the call instruction
  uint32_t wordCount;
  uint32_t words[kSlotCallMostWords];
  // Out.
  uint32_t eax;
  uint32_t edx;
  uint32_t ebx;
  uint32_t esi;
  uint32_t edi;
  uint32_t ebp;
  uint32_t espExpected;    // where ESP must be after the return
  uint32_t espAfter;
  uint32_t eflags;
  uint32_t mxcsrBefore;
  uint32_t mxcsrAfter;
  uint16_t fpuControlBefore;
  uint16_t fpuControlAfter;
  uint32_t espAtCall;
  uint32_t hostEsp;        // the caller's own stack pointer, kept across the call
};

// The offsets the assembly below uses.
static_assert(offsetof(SlotCall, words) == 20, "");
static_assert(offsetof(SlotCall, eax) == 84, "");
static_assert(offsetof(SlotCall, espExpected) == 108, "");
static_assert(offsetof(SlotCall, eflags) == 116, "");
static_assert(offsetof(SlotCall, mxcsrBefore) == 120, "");
static_assert(offsetof(SlotCall, fpuControlBefore) == 128, "");
static_assert(offsetof(SlotCall, espAtCall) == 132, "");
static_assert(offsetof(SlotCall, hostEsp) == 136, "");

// What the callee-saved registers hold during the call.
constexpr uint32_t kEbxDuringCall = 0xB1B2B3B4u;
constexpr uint32_t kEsiDuringCall = 0x51525354u;
constexpr uint32_t kEdiDuringCall = 0xD1D2D3D4u;
constexpr uint32_t kEbpDuringCall = 0xE1E2E3E4u;
constexpr uint32_t kDirectionFlag = 1u << 10;

extern "C" {
// The record of the call in flight: every callee-saved register is taken by
// a value of the check, so the record is found again through memory.
SlotCall* activeSlotCall;
uint32_t slotCallScratch;
void __cdecl MakeSlotCall(SlotCall* call);
}

// Below the caller's stack, room for the words and 256 bytes more, rounded
// down to 16, then raised by the offset.
__asm__(
    ".text\n"
    ".globl _MakeSlotCall\n"
    "_MakeSlotCall:\n"
    "  pushl %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 20(%esp), %eax\n"
    "  movl %esp, 136(%eax)\n"
    "  movl %eax, _activeSlotCall\n"
    "  movl 16(%eax), %ecx\n"
    "  shll $2, %ecx\n"
    "  movl %esp, %edx\n"
    "  subl %ecx, %edx\n"
    "  subl $256, %edx\n"
    "  andl $-16, %edx\n"
    "  addl 12(%eax), %edx\n"
    "  movl %edx, 132(%eax)\n"
    "  cmpl $0, 8(%eax)\n"
    "  je 1f\n"
    "  addl %ecx, %edx\n"
    "1:\n"
    "  movl %edx, 108(%eax)\n"
    "  movl 132(%eax), %esp\n"
    "  addl %ecx, %esp\n"
    "  movl 16(%eax), %ecx\n"
    "2:\n"
    "  testl %ecx, %ecx\n"
    "  jz 3f\n"
    "  pushl 16(%eax,%ecx,4)\n"
    "  decl %ecx\n"
    "  jmp 2b\n"
    "3:\n"
    "  fnstcw 128(%eax)\n"
    "  stmxcsr 120(%eax)\n"
    "  movl 4(%eax), %ecx\n"
    "  movl $0xB1B2B3B4, %ebx\n"
    "  movl $0x51525354, %esi\n"
    "  movl $0xD1D2D3D4, %edi\n"
    "  movl $0xE1E2E3E4, %ebp\n"
    "  call *(%eax)\n"
    "  movl %eax, _slotCallScratch\n"
    "  movl _activeSlotCall, %eax\n"
    "  movl %edx, 88(%eax)\n"
    "  movl _slotCallScratch, %edx\n"
    "  movl %edx, 84(%eax)\n"
    "  movl %ebx, 92(%eax)\n"
    "  movl %esi, 96(%eax)\n"
    "  movl %edi, 100(%eax)\n"
    "  movl %ebp, 104(%eax)\n"
    "  movl %esp, 112(%eax)\n"
    "  fnstcw 130(%eax)\n"
    "  stmxcsr 124(%eax)\n"
    "  pushfl\n"
    "  popl 116(%eax)\n"
    "  cld\n"
    "  fldcw 128(%eax)\n"
    "  ldmxcsr 120(%eax)\n"
    "  movl 136(%eax), %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");
