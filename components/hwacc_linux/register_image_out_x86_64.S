/* HwaccOutWithRegisters(const uint32_t words[7], uint32_t port, uint32_t value):
 * loads the general registers from the image and writes the value's byte
 * to the port (which word goes into which register: include/hwacc.h). */
    .text
    .globl HwaccOutWithRegisters
    .hidden HwaccOutWithRegisters
    .type HwaccOutWithRegisters, @function
HwaccOutWithRegisters:
    pushq %rbx
    pushq %rbp
    movq %rdi, %r8
    movl %edx, %r9d
    movl %esi, %r10d
    movl 0(%r8), %eax
    movb %r9b, %al
    movl 12(%r8), %edx
    movw %r10w, %dx
    movl 4(%r8), %ebx
    movl 8(%r8), %ecx
    movl 16(%r8), %esi
    movl 20(%r8), %edi
    movl 24(%r8), %ebp
    outb %al, %dx
    popq %rbp
    popq %rbx
    ret
    .size HwaccOutWithRegisters, . - HwaccOutWithRegisters
    .section .note.GNU-stack, "", @progbits
