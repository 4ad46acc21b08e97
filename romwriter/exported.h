// Marks what the update library exports; the version script keeps the
// rest local.
#ifndef ROMWRITER_EXPORTED_H
#define ROMWRITER_EXPORTED_H

#define UPDX_EXPORT __attribute__((visibility("default")))

#endif
