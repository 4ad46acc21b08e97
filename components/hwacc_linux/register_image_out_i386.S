/* HwaccOutWithRegisters(const uint32_t words[7], uint32_t port, uint32_t value):
 * loads the general registers from the image and writes the value's byte
 * to the port (which word goes into which register: include/hwacc.h). */
    .text
    .globl HwaccOutWithRegisters
    .hidden HwaccOutWithRegisters
    .type HwaccOutWithRegisters, @function
HwaccOutWithRegisters:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %ecx
    movl 0(%ecx), %eax
    movb 28(%esp), %al
    movl 12(%ecx), %edx
    movw 24(%esp), %dx
    movl 4(%ecx), %ebx
    movl 16(%ecx), %esi
    movl 20(%ecx), %edi
    movl 24(%ecx), %ebp
    movl 8(%ecx), %ecx
    outb %al, %dx
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
    .size HwaccOutWithRegisters, . - HwaccOutWithRegisters
    .section .note.GNU-stack, "", @progbits
