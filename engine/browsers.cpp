#include "engine/browsers.h"

namespace tidora {

FoundFolders find_browser_caches(const BrowserPlaces& places) {
    (void)places;
    return {};
}

} // namespace tidora
