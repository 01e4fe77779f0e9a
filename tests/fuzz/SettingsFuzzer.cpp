// libFuzzer target: the bytes are the engine's settings file, taken
// through the whole path the window follows: load, the window's reads,
// Save's twelve puts, the write, and a reload of what was written.
//
// Faults it traps on, besides anything the sanitizers catch:
// - an exception other than the ones the window catches;
// - a saved file that does not load again;
// - a saved file that reads back as another tree than the one saved;
// - a key of a loaded file that is lost, moved or changed by the save,
//   other than the twelve the puts write;
// - a put key that does not read back as the value put.
#include "caps/Catalogue.h"
#include "caps/GraphicsPlatform.h"
#include "caps/MsaaModes.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/info_parser.hpp>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace pt = boost::property_tree;

namespace {

[[noreturn]] void Fault(const std::string& why)
{
    std::fprintf(stderr, "\n*** settings fuzzer: %s\n", why.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

// ---------------------------------------------------------------------
// The anti-aliasing catalogue, filled by the real probe from a device of
// our own. Its counts have a plain and a quality entry that differ, so
// the window's second read of SQuality is reachable.

class FixedDevice : public caps::GraphicsDevice {
public:
    std::uint32_t DepthStencilQualityLevels(std::uint32_t sampleCount) override
    {
        switch (sampleCount) {
        case 2:
            return 4;
        case 4:
            return 2;
        case 8:
            return 1;
        default:
            return 0;
        }
    }
};

class FixedPlatform : public caps::GraphicsPlatform {
public:
    bool ListDisplayModes(std::vector<caps::DisplayMode>& modes) override
    {
        modes.clear();
        return true;
    }
    std::unique_ptr<caps::GraphicsDevice> CreateDevice(caps::DriverType) override
    {
        return std::make_unique<FixedDevice>();
    }
};

} // namespace

// Stands in for the Linux backend, which needs X and EGL.
caps::GraphicsPlatform& caps::SystemGraphicsPlatform()
{
    static FixedPlatform platform;
    return platform;
}

namespace {

// ---------------------------------------------------------------------
// The scratch folder: the working directory for the whole run, as the
// engine's file and relative includes are found there.

std::string g_scratch;
const char* const IncludedName = "part.info";

void RemoveScratch()
{
    if (g_scratch.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(g_scratch, ignored);
}

// libFuzzer resolves the corpus folders and artifact paths it is given
// after we have changed directory, so relative ones would land in the
// scratch folder and be lost with it. They are made absolute here, before
// libFuzzer parses its flags, and crash files go to where the run began.
void MakePathsAbsolute(int* argc, char*** argv, const std::string& startedIn)
{
    static std::vector<std::string> storage;
    static std::vector<char*> pointers;
    const auto absolute = [&](const std::string& path) {
        return path.empty() || path.front() == '/' ? path : startedIn + "/" + path;
    };
    static const char* const pathFlags[] = {
        "-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-merge_control_file=",
        "-features_dir=", "-mutation_graph_file=", "-data_flow_trace=",
    };
    bool hasArtifactPrefix = false;
    storage.reserve(static_cast<std::size_t>(*argc) + 1);
    for (int i = 0; i < *argc; ++i) {
        std::string argument = (*argv)[i];
        if (i == 0) {
            // libFuzzer refuses a changed argv[0].
        } else if (!argument.empty() && argument.front() != '-') {
            argument = absolute(argument);
        } else {
            for (const char* flag : pathFlags) {
                const std::size_t length = std::strlen(flag);
                if (argument.compare(0, length, flag) == 0) {
                    argument = flag + absolute(argument.substr(length));
                    hasArtifactPrefix |= std::strcmp(flag, "-artifact_prefix=") == 0;
                }
            }
        }
        storage.push_back(std::move(argument));
    }
    // Modes that start the fuzzer again do so by argv[0], from the
    // scratch folder.
    const std::string program = (*argv)[0];
    if (program.find('/') != std::string::npos && program.front() != '/' &&
        std::any_of(storage.begin() + 1, storage.end(), [](const std::string& argument) {
            return argument.rfind("-fork=", 0) == 0 || argument.rfind("-jobs=", 0) == 0 ||
                   argument.rfind("-workers=", 0) == 0 || argument.rfind("-merge=", 0) == 0;
        }))
        Fault("start the fuzzer by its absolute path for -fork, -jobs, -workers or -merge");
    if (!hasArtifactPrefix)
        storage.push_back("-artifact_prefix=" + startedIn + "/");
    for (std::string& argument : storage)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(storage.size());
    *argv = pointers.data();
}

// The input goes in as a fresh regular file: never through a link, so
// nothing outside the scratch folder is ever written.
void WriteInput(const std::uint8_t* data, std::size_t size)
{
    if (unlink(SettingsFileName) != 0 && errno != ENOENT)
        Fault(std::string("cannot remove the previous file: ") + std::strerror(errno));
    const int fd = open(SettingsFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        Fault(std::string("cannot create the input file: ") + std::strerror(errno));
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            Fault(std::string("cannot write the input file: ") + std::strerror(errno));
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    close(fd);
}

// ---------------------------------------------------------------------
// The window's reads (MyFrame::ApplySettingsToControls), in its order and
// types, ending at the first key that is missing or does not convert.

template <typename Value>
Value Required(const SettingsTree& settings, const char* key)
{
    return settings.get_child(key).get_value<Value>();
}

struct WindowReads {
    bool complete = false;
    int width = 0, height = 0;
    bool fullScreen = false, vsync = false;
    int sampleCount = 0;
    std::optional<unsigned> sampleQuality; // read only for some counts
    int farClip = 0, mouseX = 0, mouseY = 0, anisotropy = 0;
    std::string screenModeName, msaaName;
};

WindowReads ReadLikeTheWindow(const SettingsTree& settings)
{
    WindowReads read;
    try {
        read.width = Required<int>(settings, keys::ModeWidth);
        read.height = Required<int>(settings, keys::ModeHeight);
        read.screenModeName = ToString(read.width) + "x" + ToString(read.height);
        read.fullScreen = Required<bool>(settings, keys::FullScreen);
        read.vsync = Required<bool>(settings, keys::VSync);
        read.sampleCount = Required<int>(settings, keys::SampleCount);
        if (read.sampleCount <= 1) {
            read.msaaName = "off";
        } else {
            read.msaaName = MsaaModeName(static_cast<std::uint32_t>(read.sampleCount));
            const int storedQuality = settings.get<int>(keys::SampleQuality, 0);
            if (static_cast<std::int64_t>(LookupName(MsaaModeSettings, read.msaaName).second) !=
                storedQuality) {
                read.msaaName += MsaaQualitySuffix;
                read.sampleQuality = Required<unsigned int>(settings, keys::SampleQuality);
            }
        }
        read.farClip = Required<int>(settings, keys::FarClip);
        read.mouseX = Required<int>(settings, keys::MouseSensitivityX);
        read.mouseY = Required<int>(settings, keys::MouseSensitivityY);
        read.anisotropy = Required<int>(settings, keys::AnisoFiltration);
        read.complete = true;
    } catch (const pt::ptree_bad_data&) {
    } catch (const pt::ptree_bad_path&) {
    }
    return read;
}

// ---------------------------------------------------------------------
// Save's values, drawn from the input so every run saves something else.

class Draw {
public:
    Draw(const std::uint8_t* data, std::size_t size)
    {
        m_state = 14695981039346656037ull; // FNV-1a over the input
        for (std::size_t i = 0; i < size; ++i)
            m_state = (m_state ^ data[i]) * 1099511628211ull;
    }
    std::uint64_t Next() // splitmix64
    {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    bool Bool() { return Next() & 1; }
    // Mostly small, sometimes an extreme, as sliders and casts may give.
    int Int()
    {
        switch (Next() % 4) {
        case 0:
            return std::numeric_limits<int>::min() + static_cast<int>(Next() % 2);
        case 1:
            return std::numeric_limits<int>::max();
        default:
            return static_cast<int>(Next() % 20001) - 10000;
        }
    }
    // What a catalogue can hold: display sizes, and the MSAA table's pairs.
    std::pair<std::uint32_t, std::uint32_t> ScreenSize()
    {
        return {static_cast<std::uint32_t>(Next() % 65536),
                static_cast<std::uint32_t>(Next() % 65536)};
    }

private:
    std::uint64_t m_state;
};

struct Saved {
    EngineSettings values;
    SettingsFallbacks fallbacks;
};

Saved DrawSave(Draw& draw)
{
    Saved save;
    EngineSettings& values = save.values;
    values.anisotropy = draw.Int();
    if (draw.Next() % 3 != 0)
        values.screenMode = draw.ScreenSize();
    values.fullScreen = draw.Bool();
    values.vsync = draw.Bool();
    if (draw.Next() % 3 != 0 && !MsaaModeNames.empty()) {
        const std::string& name = MsaaModeNames[draw.Next() % MsaaModeNames.size()];
        values.multisample = LookupName(MsaaModeSettings, name);
    }
    values.viewDistance = draw.Int();
    values.mouseSensitivityX = draw.Int();
    values.mouseSensitivityY = draw.Int();
    // Save passes the display's size and keeps the default multisample.
    save.fallbacks.screenMode = draw.ScreenSize();
    return save;
}

// ---------------------------------------------------------------------
// What the puts must have written: each key path with the engine's text.

struct PutKey {
    std::vector<std::string> path;
    std::string text;
};

std::vector<std::string> Split(const char* path)
{
    std::vector<std::string> parts(1);
    for (const char* at = path; *at; ++at) {
        if (*at == '.')
            parts.emplace_back();
        else
            parts.back() += *at;
    }
    return parts;
}

std::string Text(int value) { return std::to_string(value); }
std::string Text(std::uint32_t value) { return std::to_string(value); }
std::string Text(bool value) { return value ? "true" : "false"; }

std::vector<PutKey> ExpectedPuts(const SettingsTree& loaded, const Saved& save)
{
    const EngineSettings& values = save.values;
    std::vector<PutKey> puts;
    const auto put = [&](const char* key, std::string text) {
        puts.push_back({Split(key), std::move(text)});
    };
    // A pair the window has no entry for keeps what the file holds when it
    // holds both keys; otherwise the fallback is written.
    const auto putPair = [&](const char* first, const char* second,
                             const std::optional<std::pair<std::uint32_t, std::uint32_t>>& chosen,
                             const std::pair<std::uint32_t, std::uint32_t>& fallback) {
        if (!chosen && loaded.get_child_optional(first) && loaded.get_child_optional(second))
            return;
        const auto pair = chosen ? *chosen : fallback;
        put(first, Text(pair.first));
        put(second, Text(pair.second));
    };
    put(keys::AnisoFiltration, Text(values.anisotropy));
    putPair(keys::ModeWidth, keys::ModeHeight, values.screenMode, save.fallbacks.screenMode);
    put(keys::FullScreen, Text(values.fullScreen));
    put(keys::VSync, Text(values.vsync));
    putPair(keys::SampleCount, keys::SampleQuality, values.multisample,
            save.fallbacks.multisample);
    put(keys::NearClip, "0.1");
    put(keys::FarClip, Text(values.viewDistance));
    put(keys::MouseSensitivityX, Text(values.mouseSensitivityX));
    put(keys::MouseSensitivityY, Text(values.mouseSensitivityY));
    put(keys::ShowCursor, "false");
    return puts;
}

// ---------------------------------------------------------------------
// The loaded tree against the reloaded one, walked in parallel. A put
// follows a path through the first child of each name, so those are the
// nodes it may change; a name the node lacks is appended, in put order.

using Puts = std::vector<const PutKey*>;

std::string Where(const std::vector<std::string>& trail)
{
    std::string where;
    for (const std::string& key : trail)
        where += "[" + key + "]";
    return where.empty() ? "the root" : where;
}

// A node no loaded key was at: it holds only what the puts made.
void CheckCreated(const SettingsTree& saved, const Puts& through, std::size_t depth,
                  std::vector<std::string>& trail)
{
    std::string data;
    std::vector<std::string> names;
    for (const PutKey* put : through) {
        if (put->path.size() == depth)
            data = put->text;
        else if (std::find(names.begin(), names.end(), put->path[depth]) == names.end())
            names.push_back(put->path[depth]);
    }
    if (saved.data() != data)
        Fault("a node the puts made holds \"" + saved.data() + "\" at " + Where(trail));
    if (saved.size() != names.size())
        Fault("a node the puts made has other children at " + Where(trail));
    auto child = saved.begin();
    for (const std::string& name : names) {
        if (child->first != name)
            Fault("a node the puts made has other children at " + Where(trail));
        Puts deeper;
        for (const PutKey* put : through)
            if (put->path.size() > depth && put->path[depth] == name)
                deeper.push_back(put);
        trail.push_back(name);
        CheckCreated(child->second, deeper, depth + 1, trail);
        trail.pop_back();
        ++child;
    }
}

void CheckSurvived(const SettingsTree& loaded, const SettingsTree& saved, const Puts& through,
                   std::size_t depth, std::vector<std::string>& trail)
{
    std::string data = loaded.data();
    Puts onward;
    for (const PutKey* put : through) {
        if (put->path.size() == depth)
            data = put->text;
        else
            onward.push_back(put);
    }
    if (saved.data() != data)
        Fault("saved data \"" + saved.data() + "\" where \"" + data + "\" was due at " +
              Where(trail));

    // Names the puts walk through from here, and whether a loaded child
    // of that name has been passed yet (only the first is theirs).
    std::vector<std::pair<std::string, bool>> walked;
    for (const PutKey* put : onward)
        if (std::none_of(walked.begin(), walked.end(),
                         [&](const auto& name) { return name.first == put->path[depth]; }))
            walked.emplace_back(put->path[depth], false);

    auto savedChild = saved.begin();
    for (const auto& [key, child] : loaded) {
        trail.push_back(key);
        if (savedChild == saved.end())
            Fault("a loaded key is missing after the save at " + Where(trail));
        if (savedChild->first != key)
            Fault("the save has \"" + savedChild->first + "\" where a loaded key was, at " +
                  Where(trail));
        Puts deeper;
        for (auto& name : walked) {
            if (name.first == key && !name.second) {
                name.second = true;
                for (const PutKey* put : onward)
                    if (put->path[depth] == key)
                        deeper.push_back(put);
            }
        }
        CheckSurvived(child, savedChild->second, deeper, depth + 1, trail);
        trail.pop_back();
        ++savedChild;
    }

    // What follows was appended by the puts.
    for (const auto& [name, found] : walked) {
        if (found)
            continue;
        trail.push_back(name);
        if (savedChild == saved.end() || savedChild->first != name)
            Fault("a key the puts should have added is not where expected at " + Where(trail));
        Puts deeper;
        for (const PutKey* put : onward)
            if (put->path[depth] == name)
                deeper.push_back(put);
        CheckCreated(savedChild->second, deeper, depth + 1, trail);
        trail.pop_back();
        ++savedChild;
    }
    if (savedChild != saved.end())
        Fault("the save has a key that was neither loaded nor put: \"" + savedChild->first +
              "\" under " + Where(trail));
}

template <typename Value>
void CheckReadsBack(const SettingsTree& reloaded, const PutKey& put)
{
    std::string path;
    for (const std::string& part : put.path)
        path += (path.empty() ? "" : ".") + part;
    const auto child = reloaded.get_child_optional(path);
    if (!child)
        Fault("the saved file lacks " + path);
    if (child->data() != put.text)
        Fault(path + " reads back as \"" + child->data() + "\", not the \"" + put.text +
              "\" put");
    if (!child->get_value_optional<Value>())
        Fault(path + " = \"" + put.text + "\" does not convert back");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::string startedIn = std::filesystem::current_path().string();
    MakePathsAbsolute(argc, argv, startedIn);

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/skarvane-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()))
        Fault("cannot make the scratch folder under " + pattern);
    g_scratch = pattern;
    std::atexit(RemoveScratch);
    if (chdir(g_scratch.c_str()) != 0)
        Fault("cannot enter the scratch folder " + g_scratch);
    // Something for a relative #include to find: the input itself only
    // makes an include loop.
    const std::string part = "inner\n{\n    x 1\n}\nplain \"2 3\"\n";
    if (FILE* file = std::fopen(IncludedName, "wx")) {
        std::fwrite(part.data(), 1, part.size(), file);
        std::fclose(file);
    } else {
        Fault("cannot write the file to include");
    }

    ProbeMultisampleModes();
    if (MsaaModeNames.size() < 2)
        Fault("the anti-aliasing catalogue did not fill");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    WriteInput(data, size);

    // Load as the window does: a file that does not read leaves the tree
    // empty, and the reads still run on it.
    SettingsTree tree;
    bool loaded = false;
    try {
        ReadSettingsFile(SettingsFileName, tree);
        loaded = true;
    } catch (const pt::info_parser_error&) {
    }
    if (!loaded && !tree.empty())
        Fault("a failed load changed the tree");
    ReadLikeTheWindow(tree);

    const SettingsTree before = tree;
    Draw draw(data, size);
    const Saved save = DrawSave(draw);
    const std::vector<PutKey> puts = ExpectedPuts(before, save);
    PutEngineSettings(tree, save.values, save.fallbacks);

    try {
        WriteSettingsFile(SettingsFileName, tree);
    } catch (const pt::info_parser_error& error) {
        Fault(std::string("saving into the scratch folder failed: ") + error.what());
    }

    SettingsTree reloaded;
    bool reloadedOk = false;
    std::string reloadError;
    try {
        ReadSettingsFile(SettingsFileName, reloaded);
        reloadedOk = true;
    } catch (const pt::info_parser_error& error) {
        reloadError = error.what();
    }
    const WindowReads reads = ReadLikeTheWindow(reloaded);

    if (!reloadedOk)
        Fault("the saved file does not load again: " + reloadError);
    if (!(reloaded == tree))
        Fault("the saved file reads back as another tree than the one saved");
    if (loaded) {
        Puts all;
        for (const PutKey& put : puts)
            all.push_back(&put);
        std::vector<std::string> trail;
        CheckSurvived(before, reloaded, all, 0, trail);
    }
    for (const PutKey& put : puts) {
        const bool isBool = put.text == "true" || put.text == "false";
        if (isBool)
            CheckReadsBack<bool>(reloaded, put);
        else if (put.path.back() == "Near")
            CheckReadsBack<float>(reloaded, put);
        else if (put.text.front() == '-')
            CheckReadsBack<int>(reloaded, put);
        else
            CheckReadsBack<std::uint32_t>(reloaded, put);
    }
    // All twelve written: the window reads every control's value back.
    if (puts.size() == 12 && !reads.complete)
        Fault("the window cannot read back the file it saved");
    return 0;
}
