// Every result code the update library's exports document: what any run,
// faulted or fuzzed, must end with.
#ifndef TESTS_SUPPORT_DOCUMENTED_RESULTS_H
#define TESTS_SUPPORT_DOCUMENTED_RESULTS_H

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "include/romwriter.h"

namespace documented_results {

inline constexpr std::uint32_t kDocumentedResults[] = {UPDX_RESULT_SUCCESS,
                                                       UPDX_RESULT_WRONG_PROJECT,
                                                       UPDX_RESULT_WRONG_MODEL,
                                                       UPDX_RESULT_WRONG_CUSTOMER,
                                                       UPDX_RESULT_UPDATE_REFUSED,
                                                       UPDX_RESULT_WRONG_LAYOUT,
                                                       UPDX_RESULT_NO_TAG_BLOCK,
                                                       UPDX_RESULT_FLASH_WINDOW,
                                                       UPDX_RESULT_TOP_WINDOW,
                                                       UPDX_RESULT_SECURE_FLASH_SETUP,
                                                       UPDX_RESULT_DATA_BUFFER_ADDRESS,
                                                       UPDX_RESULT_COMMAND_BLOCK_ADDRESS,
                                                       UPDX_RESULT_DATA_BUFFER_MAPPING,
                                                       UPDX_RESULT_COMMAND_BLOCK_MAPPING,
                                                       UPDX_RESULT_NOT_A_CAPSULE,
                                                       UPDX_RESULT_CAPSULE_NOT_LOADED,
                                                       UPDX_RESULT_SECURITY_REFUSED,
                                                       UPDX_RESULT_BACKUP_REFUSED,
                                                       UPDX_RESULT_BAD_IMAGE_OFFSET,
                                                       UPDX_RESULT_FLASH_ERRORS};

inline bool IsDocumentedResult(std::uint32_t result)
{
    return std::find(std::begin(kDocumentedResults), std::end(kDocumentedResults), result) !=
           std::end(kDocumentedResults);
}

} // namespace documented_results

#endif
