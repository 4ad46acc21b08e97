// The update library's secure-flash service compiled here, with its state
// in reach; linked before the library's archive, so this copy is the one
// the targets run. Forgetting it releases the buffers the service keeps for
// the life of a process, so every input sets the service up again.
#include "romwriter/secure_flash.cpp"

#include "fuzz/support/fresh_secure_flash.h"

void ForgetSecureFlash()
{
    for (FirmwareBuffer &buffer : gSecureFlash.buffers)
        buffer.Release();
    gSecureFlash = {};
}
