/*
 * Lists the screen's display modes and creates Direct3D 11 devices that report their multisample
 * quality levels, both reached through one platform object. Listing walks from factory to adapter
 * to output, copies the modes and releases all three; it needs neither window nor device. Creating
 * a device takes the shared hidden window, builds a small swap chain on it and passes the COM
 * pointers to an object that owns them from then on. Failures of the DXGI and Direct3D calls come
 * back as false, null or 0, not as exceptions.
 */
#include "caps/GraphicsPlatform.h"
#include "caps/windows/ProbeWindow.h"

#include <windows.h>

#include <d3d11.h>
#include <dxgi.h>

// Windows answers through DXGI (display modes of the first output of the
// first adapter) and a throw-away Direct3D 11 device made on a hidden
// window (multisample quality levels).
namespace caps {

namespace {

// Takes the pointer by reference so that the caller's own variable becomes null and a second call
// does nothing. Null is accepted, which lets cleanup run however far the set-up got.
template <typename Interface>
void Release(Interface*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// One pixel format for both requests, so the count that the first one
// reports is the count of the records that the second one fills. A mode
// list that grows between the two (a display plugged in) is asked again.
bool ListOutputModes(IDXGIOutput& output, std::vector<DisplayMode>& modes)
{
    const DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM;
    // When the list outgrows its buffer on all three attempts, the result is false and nothing has
    // been added to modes.
    for (int attempt = 0; attempt < 3; ++attempt) {
        UINT count = 0;
        if (FAILED(output.GetDisplayModeList(format, DXGI_ENUM_MODES_INTERLACED, &count, nullptr)))
            return false;
        // A count of 0 skips the fetch and still succeeds, adding no modes.
        std::vector<DXGI_MODE_DESC> records(count);
        if (count > 0) {
            const HRESULT result = output.GetDisplayModeList(format, DXGI_ENUM_MODES_INTERLACED,
                                                             &count, records.data());
            // This code is itself a failure code, so it must be tested before FAILED, or the retry
            // would never happen.
            if (result == DXGI_ERROR_MORE_DATA)
                continue;
            if (FAILED(result))
                return false;
        }
        // Only the records the fetch says it filled.
        records.resize(std::min<std::size_t>(count, records.size()));
        // Appends without clearing. The refresh rate is dropped, so 1920 x 1080 at 60 and at 75 Hz
        // gives two entries of equal size.
        for (const DXGI_MODE_DESC& record : records)
            modes.push_back({record.Width, record.Height});
        return true;
    }
    return false;
}

D3D_DRIVER_TYPE Direct3DDriverType(DriverType type)
{
    // Without a default label, compilers can warn when a new driver type is not handled here.
    switch (type) {
    case DriverType::Hardware:
        return D3D_DRIVER_TYPE_HARDWARE;
    case DriverType::Software:
        return D3D_DRIVER_TYPE_WARP;
    case DriverType::Reference:
        break;
    }
    return D3D_DRIVER_TYPE_REFERENCE;
}

// Takes over the one reference the creating call returned for each pointer and adds none. A copy
// would release the same references twice, hence the deleted copy operations.
class Direct3DDevice : public GraphicsDevice {
public:
    Direct3DDevice(ID3D11Device* device, IDXGISwapChain* swapChain, ID3D11DeviceContext* context)
        : m_device(device), m_swapChain(swapChain), m_context(context)
    {
    }
    ~Direct3DDevice() override
    {
        Release(m_context);
        Release(m_swapChain);
        Release(m_device);
    }
    Direct3DDevice(const Direct3DDevice&) = delete;
    Direct3DDevice& operator=(const Direct3DDevice&) = delete;

    // The result is a count, so 4 means that qualities 0 to 3 can be used. 0 stands both for an
    // unsupported sample count and for a failed call.
    std::uint32_t DepthStencilQualityLevels(std::uint32_t sampleCount) override
    {
        UINT levels = 0;
        if (FAILED(m_device->CheckMultisampleQualityLevels(DXGI_FORMAT_D24_UNORM_S8_UINT,
                                                           sampleCount, &levels)))
            return 0;
        return levels;
    }

private:
    ID3D11Device* m_device;
    IDXGISwapChain* m_swapChain;
    ID3D11DeviceContext* m_context;
};

class WindowsPlatform : public GraphicsPlatform {
public:
    bool ListDisplayModes(std::vector<DisplayMode>& modes) override
    {
        IDXGIFactory* factory = nullptr;
        if (FAILED(CreateDXGIFactory(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory))))
            return false;
        IDXGIAdapter* adapter = nullptr;
        IDXGIOutput* output = nullptr;
        bool listed = false;
        // The output is asked for only once there is an adapter; whatever was not obtained stays
        // null for the releases below.
        if (SUCCEEDED(factory->EnumAdapters(0, &adapter)) &&
            SUCCEEDED(adapter->EnumOutputs(0, &output)))
            listed = ListOutputModes(*output, modes);
        Release(output);
        Release(adapter);
        Release(factory);
        return listed;
    }

    std::unique_ptr<GraphicsDevice> CreateDevice(DriverType type) override
    {
        const HWND window = ProbeWindow();
        if (!window)
            return nullptr;
        RECT client;
        GetClientRect(window, &client);

        DXGI_SWAP_CHAIN_DESC description = {};
        description.BufferDesc.Width = static_cast<UINT>(client.right - client.left);
        description.BufferDesc.Height = static_cast<UINT>(client.bottom - client.top);
        description.BufferDesc.RefreshRate.Numerator = 60;
        description.BufferDesc.RefreshRate.Denominator = 1;
        description.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        // One sample is enough here, because the quality levels are asked of the device and do not
        // depend on this swap chain.
        description.SampleDesc.Count = 1;
        description.SampleDesc.Quality = 0;
        description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        description.BufferCount = 1;
        description.OutputWindow = window;
        description.Windowed = TRUE;
        description.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;

        // Direct3D tries these in order and takes the first it can provide; a device that reaches
        // only 9.x is refused.
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                            D3D_FEATURE_LEVEL_10_0};
        IDXGISwapChain* swapChain = nullptr;
        ID3D11Device* device = nullptr;
        ID3D11DeviceContext* context = nullptr;
        D3D_FEATURE_LEVEL obtained;
        // The adapter must be null, since Direct3D rejects an explicit adapter combined with a
        // specific driver type. The 3 is the length of levels and must change with it.
        if (FAILED(D3D11CreateDeviceAndSwapChain(nullptr, Direct3DDriverType(type), nullptr, 0,
                                                 levels, 3, D3D11_SDK_VERSION, &description,
                                                 &swapChain, &device, &obtained, &context)))
            return nullptr;
        return std::make_unique<Direct3DDevice>(device, swapChain, context);
    }
};

} // namespace

// Made on the first call and kept until the program ends; callers share it and must not delete it.
GraphicsPlatform& SystemGraphicsPlatform()
{
    static WindowsPlatform platform;
    return platform;
}

} // namespace caps
