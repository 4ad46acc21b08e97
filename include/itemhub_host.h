/* Host side of libItemhub.so: what the item host sees of the registered
 * items, in registration order. */
#ifndef COMPONENTS_ITEMHUB_ITEMHUB_HOST_H
#define COMPONENTS_ITEMHUB_ITEMHUB_HOST_H

#include <stdint.h>

#include "include/itemhub.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ItemhubEntry {
    ItemDescribeCallback describe;
    ItemGetCallback get;
    ItemSetCallback set;
} ItemhubEntry;

/* Number of Register calls kept so far. */
uint32_t Itemhub_Count(void);
/* Copies entry index (0-based, registration order); returns 1, or 0 when
 * index is out of range. */
uint32_t Itemhub_GetEntry(uint32_t index, ItemhubEntry *entry);
/* Called after every Register with the new entry's index (null: none). */
typedef void (*ItemhubRegisterObserver)(uint32_t index, void *context);
void Itemhub_SetRegisterObserver(ItemhubRegisterObserver observer, void *context);
/* Forgets every entry. */
void Itemhub_Clear(void);

#ifdef __cplusplus
}
#endif

#endif
