/* The i386 Windows modules' calls of the functions they import from
 * Hwacc.dll and Itemhub.dll, whose calling convention the contracts do not
 * fix: a board maker's library may be __cdecl (the caller removes the
 * arguments) or __stdcall (the callee does). The product calls each by its
 * contract name as a __cdecl function; that name is a thunk which pushes
 * the caller's argument bytes again, calls the import (the name's
 * __imp__ slot; the import library binds nothing else to the name), then
 * restores the stack pointer from its frame, whatever the callee removed.
 * Registers: ebp holds the frame (both conventions preserve it); eax and
 * edx carry the result back untouched. */
#ifndef STUBS_IMPORT_THUNK_I386_H
#define STUBS_IMPORT_THUNK_I386_H

#define IMPORT_THUNK_TEXT(name, bytes)                                                                       \
    ".text\n"                                                                                                \
    ".globl _" #name "\n"                                                                                    \
    ".def _" #name "; .scl 2; .type 32; .endef\n"                                                            \
    "_" #name ":\n"                                                                                          \
    "    pushl %ebp\n"                                                                                       \
    "    movl %esp, %ebp\n"                                                                                  \
    /* The last argument word lies at ebp + 4 + bytes, the first at ebp + 8. */                               \
    "    .set import_thunk_at, 4 + " #bytes "\n"                                                             \
    "    .rept " #bytes " / 4\n"                                                                             \
    "    pushl import_thunk_at(%ebp)\n"                                                                      \
    "    .set import_thunk_at, import_thunk_at - 4\n"                                                        \
    "    .endr\n"                                                                                            \
    "    call *__imp__" #name "\n"                                                                           \
    "    movl %ebp, %esp\n"                                                                                  \
    "    popl %ebp\n"                                                                                        \
    "    ret\n"

/* bytes: one of the HWACC_ARGUMENT_BYTES_* / ITEMHUB_ARGUMENT_BYTES_*
 * values, expanded before it is put into the text. */
#define IMPORT_THUNK_EXPANDED(name, bytes) __asm__(IMPORT_THUNK_TEXT(name, bytes));
#define IMPORT_THUNK(name, bytes) IMPORT_THUNK_EXPANDED(name, bytes)

#endif
