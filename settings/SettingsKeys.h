#pragma once

// Key paths of the engine's settings file, spelled as the engine reads
// them ("Sensetivity" included).
namespace keys {

constexpr const char* AnisoFiltration = "Video.AnisoFiltration";
constexpr const char* ModeWidth = "Video.Mode.Width";
constexpr const char* ModeHeight = "Video.Mode.Height";
constexpr const char* FullScreen = "Video.Mode.FullScreen";
constexpr const char* VSync = "Video.Mode.VSync";
constexpr const char* SampleCount = "Video.Multisample.SCount";
constexpr const char* SampleQuality = "Video.Multisample.SQuality";
constexpr const char* NearClip = "Video.ClipDist.Near";
constexpr const char* FarClip = "Video.ClipDist.Far";
constexpr const char* MouseSensitivityX = "Input.Mouse.Sensetivity.x";
constexpr const char* MouseSensitivityY = "Input.Mouse.Sensetivity.y";
constexpr const char* ShowCursor = "Input.Mouse.ShowCursor";

} // namespace keys
