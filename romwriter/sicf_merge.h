// Merges the image's "SICF" record into the installed "SICF" area: the
// installed area's other records are kept, the image brings its own
// "SICF" record.
#ifndef ROMWRITER_SICF_MERGE_H
#define ROMWRITER_SICF_MERGE_H

#include <stdint.h>

// Offset of the image area's "SICF" record, or -1 when it has none.
int32_t FindSicfRecord(const uint8_t *area, uint32_t size);

// Merges into scratch (size bytes) and copies it over image; false when
// the merge does not apply (no "SICF" record in the image, or the record
// does not fit behind the installed records).
bool MergeSicfArea(const uint8_t *installed, uint8_t *image, uint8_t *scratch, uint32_t size);

// The same with a scratch buffer of physical memory, taken and released
// here; false also without one.
bool MergeSicfAreaInPhysicalScratch(const uint8_t *installed, uint8_t *image, uint32_t size);

#endif
