#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The elevated copy's work for one hand-over file: its exit code (see
// HandOver.h). `betweenChecksAndWrite`, when given, runs once every check
// is done and before anything is written: tests change the folder there,
// as a program of the player's could.
std::uint32_t SaveHandedOver(const std::wstring& handOverPath,
                             const std::function<void()>& betweenChecksAndWrite = nullptr);
