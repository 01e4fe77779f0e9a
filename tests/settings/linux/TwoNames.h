#pragma once

// The engine's folder with the settings file under two names, so that
// Save writes it in place, and a state folder of the test's own for the
// copies' marks.
#include "TestFiles.h"
#include "settings/SettingsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

class TwoNames : public testing::Test {
protected:
    explicit TwoNames(std::string oldText) : m_oldText(std::move(oldText)) {}

    void SetUp() override
    {
        setenv("XDG_STATE_HOME", m_state.Path().c_str(), 1);
        WriteBytes(path, m_oldText);
        ASSERT_EQ(link(path.c_str(), second.c_str()), 0);
    }
    void TearDown() override { unsetenv("XDG_STATE_HOME"); }

    TestFolder m_state;
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    const std::string second = folder.File("second.info");
    const std::string copy = path + ".before-save";

private:
    std::string m_oldText;
};
