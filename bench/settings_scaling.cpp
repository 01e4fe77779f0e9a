// How loading, Save's twelve puts and saving the settings file grow with
// the keys it holds that the configurator does not use. Each case is a
// generated file with the engine's own keys plus foreign ones, in three
// shapes: flat in a section of their own, flat beside the engine's keys in
// Video (the puts then look among them), and nested six levels deep.
// Every run happens in a fresh child process, so its peak memory is its
// own. Prints a table; never a test.
//
//   settings_scaling [folder]   (default: $TMPDIR or /tmp)
//
// Saving includes the fsync of the file, so the folder's file system
// shows in the save column.
#include "settings/SettingsFile.h"
#include "settings/SettingsLimits.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Odd, so the median is a value that was really measured.
constexpr int Runs = 3;

// The engine's keys, as tests/settings/fixtures/golden.info holds them,
// split where the "in Video" shape puts its foreign keys.
const char* const EngineKeysHead = "Video\n{\n    AnisoFiltration 0\n";
// The head leaves Video's brace open and this part closes it, so a file needs both, in this order.
const char* const EngineKeysTail = "    Mode\n    {\n        Width 1920\n        Height 1080\n"
                                   "        FullScreen false\n        VSync false\n    }\n"
                                   "    Multisample\n    {\n        SCount 1\n        SQuality 0\n"
                                   "    }\n    ClipDist\n    {\n        Near 0.1\n        Far 5000\n"
                                   "    }\n}\nInput\n{\n    Mouse\n    {\n        Sensetivity\n"
                                   "        {\n            x 150\n            y 150\n        }\n"
                                   "        ShowCursor false\n    }\n}\n";

enum class Shape { FlatOwnSection, FlatInVideo, Nested };

const char* ShapeName(Shape shape)
{
    switch (shape) {
    case Shape::FlatOwnSection:
        return "flat, own section";
    case Shape::FlatInVideo:
        return "flat, in Video";
    case Shape::Nested:
        // The six levels are Foreign, four levels of sections and the values in the lowest.
        return "nested, depth 6";
    }
    return "";
}

void Indent(std::FILE* out, int levels)
{
    for (int i = 0; i < levels; ++i)
        std::fputs("    ", out);
}

// Numbers are padded to seven digits, so the names stay distinct and equally long for the sizes
// used here: key 3 is "Option0000003 21".
void FlatKeys(std::FILE* out, long count, int indent)
{
    for (long i = 0; i < count; ++i) {
        Indent(out, indent);
        std::fprintf(out, "Option%07ld %ld\n", i, i * 7);
    }
}

// Four levels of sections with `fanout` children each, then leaves: the
// first `extra` bottom sections get one leaf more, so the file holds
// exactly `count` foreign keys.
struct NestedPlan {
    long fanout = 2;
    long leaves = 1;
    long extra = 0;
};

// The fourth root of a tenth of the count gives roughly ten keys to a bottom section. For 10000
// keys the fanout is 5, which makes 780 sections, 625 of them at the bottom. The other 9220 keys
// are 14 leaves in each of these, with 470 left over as extra. The count must be at least 30, the
// sections that the smallest fanout of 2 makes by itself.
NestedPlan PlanNested(long count)
{
    NestedPlan plan;
    plan.fanout = std::max(2L, static_cast<long>(std::pow(count / 10.0, 0.25)));
    const long f = plan.fanout;
    const long sections = f + f * f + f * f * f + f * f * f * f;
    const long bottom = f * f * f * f;
    plan.leaves = (count - sections) / bottom;
    plan.extra = (count - sections) % bottom;
    return plan;
}

// Level runs from 1 to 4, and only level 4 writes values. The whole recursion shares bottomIndex,
// which must start at 0: it numbers the bottom sections in the order they are written.
void NestedKeys(std::FILE* out, const NestedPlan& plan, int level, int indent, long& bottomIndex)
{
    for (long i = 0; i < plan.fanout; ++i) {
        Indent(out, indent);
        std::fprintf(out, "Section%ld\n", i);
        Indent(out, indent);
        std::fputs("{\n", out);
        if (level < 4) {
            NestedKeys(out, plan, level + 1, indent + 1, bottomIndex);
        } else {
            // With 100 keys (fanout 2, 4 leaves, 6 extra) the first six bottom sections get five
            // leaves and the other ten get four: 70 leaves and 30 sections.
            const long leaves = plan.leaves + (bottomIndex++ < plan.extra ? 1 : 0);
            for (long k = 0; k < leaves; ++k) {
                Indent(out, indent + 1);
                std::fprintf(out, "Value%ld \"text %ld\"\n", k, k);
            }
        }
        Indent(out, indent);
        std::fputs("}\n", out);
    }
}

// The Foreign section itself comes on top of the count. A failure ends the process, which is the
// child that InChild started.
void Generate(const std::string& path, Shape shape, long count)
{
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::perror(path.c_str());
        std::exit(1);
    }
    static char buffer[1 << 20];
    // The buffer has to be set before the first write to the stream.
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    std::fputs(EngineKeysHead, out);
    if (shape == Shape::FlatInVideo)
        FlatKeys(out, count, 1);
    std::fputs(EngineKeysTail, out);
    if (shape == Shape::FlatOwnSection) {
        std::fputs("Foreign\n{\n", out);
        FlatKeys(out, count, 1);
        std::fputs("}\n", out);
    } else if (shape == Shape::Nested) {
        std::fputs("Foreign\n{\n", out);
        long bottomIndex = 0;
        NestedKeys(out, PlanNested(count), 1, 1, bottomIndex);
        std::fputs("}\n", out);
    }
    // Closing writes out what is still buffered, so a full disk may show only here.
    if (std::fclose(out) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// Peak resident memory since the last reset, in bytes.
long PeakResident()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    long kib = -1;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::atol(line + 6);
    if (status)
        std::fclose(status);
    // The kernel's kB are units of 1024 bytes.
    return kib * 1024;
}

// Writing 5 to clear_refs sets VmHWM back to the memory resident now. Where the file cannot be
// opened, the peak runs on, and a later phase shows at least the peak of those before it.
void ResetPeakResident()
{
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

// Sections count as well as values, the root does not: a Mouse section with ShowCursor and a
// Sensetivity of x and y makes five.
long CountEntries(const SettingsTree& tree)
{
    long count = 0;
    for (const auto& child : tree)
        count += 1 + CountEntries(child.second);
    return count;
}

// Goes through a pipe as raw bytes, so it must stay free of strings, pointers and other members
// that cannot be copied that way. Peaks are in bytes, and ok stays false unless every phase was
// finished.
struct Measured {
    bool ok = false;
    long entries = 0;
    double loadMs = 0, putsUs = 0, saveMs = 0;
    long baseline = 0, loadPeak = 0, putsPeak = 0, savePeak = 0;
};

// Set in main before the first fork, so each child has it from its parent.
std::string g_warmUp; // a file of the engine's keys alone

// What Save stores: the values the engine's keys already hold.
EngineSettings SomeValues()
{
    EngineSettings values;
    values.screenMode = std::make_pair(1920u, 1080u);
    values.multisample = std::make_pair(1u, 0u);
    values.viewDistance = 5000;
    values.mouseSensitivityX = values.mouseSensitivityY = 150;
    return values;
}

// Runs in the child: load, puts, save, each with its own peak. A small
// file goes through first, so first-use costs (locale, streams, the
// child's copy-on-write faults) stay out of the figures.
Measured MeasureHere(const std::string& input, const std::string& output)
{
    using Clock = std::chrono::steady_clock;
    Measured result;
    const EngineSettings values = SomeValues();
    SettingsFallbacks fallbacks;
    fallbacks.screenMode = {1920, 1080};
    {
        // The block ends the small tree's life before the peak is reset.
        SettingsTree small;
        ReadSettingsFile(g_warmUp, small);
        PutEngineSettings(small, values, fallbacks);
        WriteSettingsFile(output, small);
    }
    ResetPeakResident();
    // Read straight after the reset, this is what the child holds before loading; main takes it
    // off the load and save peaks.
    result.baseline = PeakResident();
    try {
        SettingsTree tree;
        auto start = Clock::now();
        ReadSettingsFile(input, tree);
        result.loadMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        result.loadPeak = PeakResident();
        // The count walks the whole tree, so it comes after the load's time and peak are taken and
        // before the reset for the puts.
        result.entries = CountEntries(tree);

        ResetPeakResident();
        start = Clock::now();
        PutEngineSettings(tree, values, fallbacks);
        result.putsUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        result.putsPeak = PeakResident();

        // The tree is still held here, so the save's peak is the tree plus what writing it takes.
        ResetPeakResident();
        start = Clock::now();
        WriteSettingsFile(output, tree);
        result.saveMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        result.savePeak = PeakResident();
        result.ok = true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", input.c_str(), error.what());
    }
    return result;
}

// Forks a child that runs MeasureHere and sends its figures back through a pipe. The result has ok
// false when the child failed or died before it could send.
Measured MeasureInChild(const std::string& input, const std::string& output)
{
    int ends[2];
    if (pipe(ends) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    // Text still buffered would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const Measured result = MeasureHere(input, output);
        // The struct is far smaller than what a pipe takes in one piece, so one write and one read
        // are enough.
        const bool sent = write(ends[1], &result, sizeof result) == sizeof result;
        // Leaves without the exit handlers and stream flushing that belong to the parent.
        _exit(sent ? 0 : 1);
    }
    // While the parent kept this end open, the read below would never see the end of the pipe if
    // the child died without writing.
    close(ends[1]);
    Measured result;
    if (read(ends[0], &result, sizeof result) != sizeof result)
        result.ok = false;
    close(ends[0]);
    int status = 0;
    // Only reaps the child; how it went is already told by ok.
    waitpid(child, &status, 0);
    return result;
}

// Files are generated in a child too, so the pages of Generate's large buffer are never touched in
// the parent and the measuring children do not inherit them. Unlike a failed measurement, a
// failure here ends the program at once.
void InChild(void (*work)(const std::string&, Shape, long), const std::string& path, Shape shape,
             long count)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        work(path, shape, count);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::exit(1);
}

long FileSize(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// Takes a pointer to the member, so one function serves both the times and the byte counts: 12, 9
// and 10 give 10. There must be at least one run. Each figure is sorted by itself, so one table
// row may mix values of different runs.
template <typename Field>
double Median(std::vector<Measured>& runs, Field field)
{
    std::vector<double> values;
    for (const Measured& run : runs)
        values.push_back(static_cast<double>(run.*field));
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    // The argument goes before TMPDIR, and an empty TMPDIR counts as unset.
    std::string folder = argc > 1 ? argv[1] : (tmp && *tmp ? tmp : "/tmp");
    folder += "/settings-scaling-XXXXXX";
    // Replaces the X's in the string itself, so folder holds the real name from here on.
    if (!mkdtemp(folder.data())) {
        std::perror(folder.c_str());
        return 1;
    }
    const std::string input = folder + "/input.info";
    const std::string output = folder + "/" + SettingsFileName;
    g_warmUp = folder + "/warm-up.info";
    if (std::FILE* warm = std::fopen(g_warmUp.c_str(), "w")) {
        std::fputs(EngineKeysHead, warm);
        std::fputs(EngineKeysTail, warm);
        std::fclose(warm);
    }

    std::printf("Medians of %d runs, each in a fresh child. Peaks are resident memory\n"
                "above the child's start (%s); per key: per foreign key.\n"
                "Entry limit %zu: the nested shape holds exactly the foreign keys asked,\n"
                "parents included, so every case stays below it.\n\n",
                Runs, "VmHWM, reset per phase", settings_limits::MaxEntries);
    std::printf("%-18s %8s %8s %7s | %9s %7s %8s %7s | %8s | %9s %7s %8s\n", "shape", "foreign",
                "entries", "MiB", "load ms", "ns/key", "peak MiB", "B/key", "puts us",
                "save ms", "ns/key", "peak MiB");

    const long sizes[] = {100, 10000, 100000, 1000000};
    for (Shape shape : {Shape::FlatOwnSection, Shape::FlatInVideo, Shape::Nested}) {
        for (long count : sizes) {
            // Each case overwrites the same input file, and its runs then all read that one file.
            InChild(Generate, input, shape, count);
            std::vector<Measured> runs;
            for (int run = 0; run < Runs; ++run) {
                const Measured measured = MeasureInChild(input, output);
                if (!measured.ok) {
                    std::fprintf(stderr, "%s with %ld keys failed\n", ShapeName(shape), count);
                    return 1;
                }
                runs.push_back(measured);
            }
            // Only foreign keys are divided by, though the times cover the engine's keys too, so
            // these weigh most at 100 keys. A load of 50 ms over 100000 keys shows as 500 ns per
            // key.
            const double keys = static_cast<double>(count);
            const double loadMs = Median(runs, &Measured::loadMs);
            const double saveMs = Median(runs, &Measured::saveMs);
            const double baseline = Median(runs, &Measured::baseline);
            const double loadPeak = Median(runs, &Measured::loadPeak) - baseline;
            const double savePeak = Median(runs, &Measured::savePeak) - baseline;
            std::printf("%-18s %8ld %8ld %7.1f | %9.2f %7.0f %8.1f %7.0f | %8.1f | %9.2f %7.0f %8.1f\n",
                        ShapeName(shape), count, runs.front().entries, MiB(FileSize(input)),
                        loadMs, loadMs * 1e6 / keys, MiB(loadPeak), loadPeak / keys,
                        Median(runs, &Measured::putsUs), saveMs, saveMs * 1e6 / keys,
                        MiB(savePeak));
            // Shows each row as soon as its case is done, even when the output goes to a file or
            // pipe.
            std::fflush(stdout);
        }
    }
    // The files go first, since rmdir removes only an empty folder.
    unlink(input.c_str());
    unlink(output.c_str());
    unlink(g_warmUp.c_str());
    rmdir(folder.c_str());
    return 0;
}
