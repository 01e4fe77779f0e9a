#include "settings/AdministratorSave.h"

// A refused save on Linux is told as it is: there is nothing to offer.
bool AdministratorCouldSave(const SettingsWriteError&) { return false; }

std::unique_ptr<AdministratorSaveRun> StartAdministratorSave(const SettingsTree&, void*)
{
    return nullptr;
}

std::optional<int> RunElevatedSaveIfAsked(const std::vector<std::wstring>&) { return std::nullopt; }
