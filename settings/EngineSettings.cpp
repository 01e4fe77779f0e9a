#include "settings/SettingsFile.h"

#include "settings/SettingsKeys.h"

#include <iomanip>
#include <locale>
#include <set>
#include <sstream>

namespace {

// The engine parses with the classic locale, so the text must not follow
// the user's (digit grouping, decimal comma). ptree's own translators use
// the global locale and write a float with all its digits (0.1f becomes
// "0.100000001"), hence the formatting here.
template <class T>
std::string Text(T value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::boolalpha << std::setprecision(7) << value;
    return out.str();
}

template <class T>
void Put(SettingsTree& tree, const char* key, T value)
{
    tree.put(key, Text(value));
}

// The pair to store, or nothing when the window had none to offer and the
// file already names both keys.
std::optional<std::pair<std::uint32_t, std::uint32_t>>
PairToPut(const SettingsTree& tree, const char* firstKey, const char* secondKey,
          const std::optional<std::pair<std::uint32_t, std::uint32_t>>& chosen,
          const std::pair<std::uint32_t, std::uint32_t>& fallback)
{
    if (chosen)
        return chosen;
    if (tree.get_child_optional(firstKey) && tree.get_child_optional(secondKey))
        return std::nullopt;
    return fallback;
}

} // namespace

void PutEngineSettings(SettingsTree& tree, const EngineSettings& values,
                       const SettingsFallbacks& fallbacks)
{
    Put(tree, keys::AnisoFiltration, values.anisotropy);
    if (const auto mode = PairToPut(tree, keys::ModeWidth, keys::ModeHeight, values.screenMode,
                                    fallbacks.screenMode)) {
        Put(tree, keys::ModeWidth, mode->first);
        Put(tree, keys::ModeHeight, mode->second);
    }
    Put(tree, keys::FullScreen, values.fullScreen);
    Put(tree, keys::VSync, values.vsync);
    if (const auto samples = PairToPut(tree, keys::SampleCount, keys::SampleQuality,
                                       values.multisample, fallbacks.multisample)) {
        Put(tree, keys::SampleCount, samples->first);
        Put(tree, keys::SampleQuality, samples->second);
    }
    Put(tree, keys::NearClip, 0.1f);
    Put(tree, keys::FarClip, values.viewDistance);
    Put(tree, keys::MouseSensitivityX, values.mouseSensitivityX);
    Put(tree, keys::MouseSensitivityY, values.mouseSensitivityY);
    Put(tree, keys::ShowCursor, false);
}

std::size_t EntriesSaveMayAdd(const SettingsTree& tree)
{
    static const char* const stored[] = {
        keys::AnisoFiltration, keys::ModeWidth,   keys::ModeHeight,        keys::FullScreen,
        keys::VSync,           keys::SampleCount, keys::SampleQuality,     keys::NearClip,
        keys::FarClip,         keys::MouseSensitivityX, keys::MouseSensitivityY,
        keys::ShowCursor};
    // Every missing node along each path is one entry, counted once.
    std::set<std::string> missing;
    for (const char* key : stored) {
        const std::string path = key;
        for (std::size_t dot = path.find('.');; dot = path.find('.', dot + 1)) {
            const std::string prefix = path.substr(0, dot);
            if (!tree.get_child_optional(prefix))
                missing.insert(prefix);
            if (dot == std::string::npos)
                break;
        }
    }
    return missing.size();
}
