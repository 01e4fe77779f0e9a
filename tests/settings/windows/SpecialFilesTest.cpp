// Device names where the settings file or an include is expected: loading
// must neither block on them nor read them.
#include "settings/SettingsFile.h"

#include "TestFiles.h"

#include <boost/property_tree/info_parser.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

namespace {

std::string LoadError(const std::string& path)
{
    try {
        SettingsTree tree;
        ReadSettingsFile(path, tree);
        return "";
    } catch (const boost::property_tree::info_parser_error& error) {
        return error.what();
    }
}

// Reading the console would wait for someone to type.
TEST(SpecialFile, DevicesAndFoldersAreRefused)
{
    TestFolder folder;
    std::filesystem::create_directory(folder.File("folder.info"));
    for (const std::string& name :
         {std::string("CON"), std::string("NUL"), folder.File("folder.info")}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(SettingsFileAvailable(name));
        EXPECT_NE(LoadError(name), "");
        std::cout << "        " << name << ": " << LoadError(name) << "\n";
        WriteBytes(folder.File("main.info"), "a 1\n#include \"" + name + "\"\n");
        // A device may not even open without access ("cannot open").
        EXPECT_NE(LoadError(folder.File("main.info")), "");
    }
}

} // namespace
