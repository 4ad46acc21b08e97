// The update library's secure-flash service as a newly loaded library has
// it: not set up, no policy asked, no buffer kept (see fresh_secure_flash.cpp).
#ifndef FUZZ_SUPPORT_FRESH_SECURE_FLASH_H
#define FUZZ_SUPPORT_FRESH_SECURE_FLASH_H

void ForgetSecureFlash();

#endif
