/*
 * Picks the platform the catalogues ask and supplies defaults for one that never waits.
 */
#include "caps/GraphicsPlatform.h"

namespace caps {

namespace {
// Borrowed: the caller keeps it alive while set.
GraphicsPlatform* swappedPlatform = nullptr;
}

GraphicsPlatform& ActiveGraphicsPlatform()
{
    return swappedPlatform ? *swappedPlatform : SystemGraphicsPlatform();
}

bool GraphicsPlatform::DevicesPending(DeviceWait&) { return false; }
void GraphicsPlatform::WindowShown() {}

void UseGraphicsPlatform(GraphicsPlatform* platform) { swappedPlatform = platform; }

} // namespace caps
