#pragma once

#include <functional>
#include <memory>

// Waits from the toolkit's event loop, without holding it up, for the
// graphics platform's answer about devices that is still on its way
// (caps::GraphicsPlatform::DevicesPending), and then calls `answered`
// once, from the event loop: when the answer has come, or when the
// platform's deadline for it has passed. Nothing is called once the watch
// is destroyed; `answered` must not destroy it.
class DeviceAnswerWatch {
public:
    virtual ~DeviceAnswerWatch() = default;

    static std::unique_ptr<DeviceAnswerWatch> Start(std::function<void()> answered);
};
