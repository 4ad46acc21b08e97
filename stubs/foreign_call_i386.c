/* ForeignCall(function, argumentBytes, arguments...): calls a function the
 * i386 Windows plug-in found at run time in Hwacc.dll (GetProcAddress)
 * with argumentBytes of the arguments that follow, whatever its calling
 * convention, and returns its eax (see stubs/import_thunk_i386.h). */
__asm__(".text\n"
        ".globl _ForeignCall\n"
        ".def _ForeignCall; .scl 2; .type 32; .endef\n"
        "_ForeignCall:\n"
        "    pushl %ebp\n"
        "    movl %esp, %ebp\n"
        /* ebp + 8: the function; ebp + 12: the byte count; ebp + 16: the arguments. */
        "    movl 12(%ebp), %ecx\n"
        "1:  testl %ecx, %ecx\n"
        "    jz 2f\n"
        "    pushl 12(%ebp,%ecx)\n"
        "    subl $4, %ecx\n"
        "    jmp 1b\n"
        "2:  call *8(%ebp)\n"
        "    movl %ebp, %esp\n"
        "    popl %ebp\n"
        "    ret\n");
