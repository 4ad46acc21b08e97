/* Item host contract: the records exchanged with the host and the one
 * operation the plug-in calls, Register.
 *
 * The plug-in is 32-bit on every platform: the pointer-valued words of the
 * records (name, options, data) hold 32-bit addresses. */
#ifndef ITEMHUB_H
#define ITEMHUB_H

/* Bytes of arguments Register takes on the i386 stack (see
 * HWACC_ARGUMENT_BYTES_* in hwacc.h): the i386 Windows plug-in calls it
 * through a thunk, so a __cdecl and a __stdcall Itemhub.dll both work. The
 * three callbacks the plug-in hands over are __cdecl. */
#define ITEMHUB_ARGUMENT_BYTES_Register 12

#ifndef __ASSEMBLER__
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How the host presents one item; ten 32-bit words. */
typedef struct ItemDescriptor {
    uint32_t id;    /* 0xGGTTNNNN: group, type, number */
    uint32_t name;  /* const char *, or 0 */
    uint32_t flags; /* ITEM_FLAG_* */
    uint32_t defaultValue;
    uint32_t minimum; /* bits 23-0: lowest raw value (24-bit signed); 31-24: scale exponent */
    uint32_t step;
    uint32_t count;   /* number of selectable values, 0 for none */
    uint32_t options; /* const char *const[count], or 0; entries may be 0 */
    uint32_t lowerLimit;
    uint32_t upperLimit;
} ItemDescriptor;

/* The host's record for one get or set; eight 32-bit words. Words 1, 4
 * and 5 belong to the host. */
typedef struct ItemStatus {
    int32_t result; /* ITEM_RESULT_* */
    uint32_t reserved1;
    uint32_t value;
    uint32_t operation; /* OPERATION_* (set only) */
    uint32_t reserved4;
    uint32_t reserved5;
    uint32_t length; /* block items: capacity in, bytes written out */
    uint32_t data;   /* block items: uint8_t * */
} ItemStatus;

enum {
    ITEM_RESULT_FAILED = 0,
    ITEM_RESULT_OK = 1,
    ITEM_RESULT_UNSUPPORTED = 2,
    ITEM_RESULT_DEFAULT = 0x20, /* added to ITEM_RESULT_OK */
    ITEM_RESULT_BUFFER_TOO_SMALL = 0x40,
    ITEM_RESULT_NOT_HANDLED = -1
};

enum { OPERATION_STORE = 0x1, OPERATION_APPLY = 0x2 };

#define ITEM_FLAG_HIDDEN 0x40000000u
#define ITEM_FLAG_MONITOR 0x20000000u
#define ITEM_FLAG_DIRECT 0x08000000u
#define ITEM_FLAG_INTERNAL 0x04000000u
#define ITEM_FLAG_LOCKED 0x02000000u

typedef void (*ItemDescribeCallback)(ItemDescriptor *descriptor);
typedef ItemStatus *(*ItemGetCallback)(ItemStatus *status);
typedef ItemStatus *(*ItemSetCallback)(ItemStatus *status);

/* Offers one item; the host keeps the three callbacks for the life of the
 * plug-in. */
void Register(ItemDescribeCallback describe, ItemGetCallback get, ItemSetCallback set);

#ifdef __cplusplus
}
#endif
#endif /* __ASSEMBLER__ */

#endif
