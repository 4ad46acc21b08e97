// The page's files, built into the program (no file beside it is read).
#ifndef TOOLS_BOARDCTL_SERVE_PAGE_ASSETS_H
#define TOOLS_BOARDCTL_SERVE_PAGE_ASSETS_H

#include <span>
#include <string_view>

namespace boardctl::serve {

struct PageAsset {
    const char *path; // "/", "/page.js"
    std::string_view content;
    const char *type; // its media type (UTF-8 text)
};

std::span<const PageAsset> PageAssets();

} // namespace boardctl::serve

#endif
