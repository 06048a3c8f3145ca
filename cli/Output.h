#pragma once
// What the commands write, guarded the same way everywhere: an output is
// never one of the command's inputs, never replaces a file of another kind
// (a PDF or a picture never lands on a measurement file), is written beside
// its target and put in its place only when complete, and a measurement file
// never replaces any file: it takes the next free name.
#include <QBuffer>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace tarvex {
class cMeasSettings;
class cProgramState;
class cResultBuffer;
class IWaitWindow;
}  // namespace tarvex

namespace tarvex::cli {

class WorkFolder;

enum class OutputKind { Measurement, Pdf, Png, Svg };

// The picture kind a file name asks for by its suffix (.png, .svg).
std::optional<OutputKind> PictureKind(const QString& path);

// Refuses (Fail, naming `shown`) an output path that is a folder or one of
// `inputs`.
void CheckNotAnInput(const QString& path, const std::string& shown, const std::vector<QString>& inputs);

// As CheckNotAnInput, and refuses an existing non-empty file not of `kind`.
void CheckOutput(const QString& path, const std::string& shown, OutputKind kind,
                 const std::vector<QString>& inputs);

// A file written beside `path` and put in its place by Commit() only when
// every byte was written; otherwise (and when it is never committed) the
// partial file is removed and the old one, if any, stays as it was. What is
// drawn goes to memory first, so a painter or an image writer never meets a
// full disk half-way (each would say so in words of its own).
class OutputFile {
public:
    // Fail: "<shown>: cannot be written: <the system's reason>".
    OutputFile(const QString& path, std::string shown);
    QIODevice& Device() { return m_buffer; }
    // Fail as above when the bytes cannot all be written or put in place.
    void Commit();

private:
    [[noreturn]] void Refuse();
    QSaveFile m_file;
    QBuffer m_buffer;
    std::string m_shown;
};

// The names of `names` (file names ending in .txt) in `folder` with the
// first suffix under which none of them exists: 1 for the names as given,
// else n for "_n" ("_2", "_3" ...). 0, with `reason`, when there is none.
int FreeSuffix(const QString& folder, const QStringList& names, QString& reason);
// `name` with the suffix of FreeSuffix (none for 1).
QString WithSuffix(const QString& name, int suffix);

// Saves `buffer` in `folder` as `name` with `suffix` (FreeSuffix), or the
// next free suffix when another file took that name meanwhile, never over a
// file. The file is written whole under a temporary name in the folder and
// only then linked to its name, so the name never shows a file that is empty
// or cut short, whenever the program is killed. Empty when saved, with the
// path in `path`; otherwise why not, in the system's words where there are
// any (nothing is left in the folder then).
QString SaveMeasurementAs(cResultBuffer& buffer, const QString& folder, const QString& name, int suffix,
                          IWaitWindow& wait, QString& path);

// Saves `buffer` as the measurement file `path` (replacing it when it
// exists; an abort of `wait` keeps the old one). Empty when it was written
// completely; otherwise why not, in the system's words where there are any.
QString SaveMeasurementFile(cResultBuffer& buffer, const QString& path, IWaitWindow& wait);

// Why files named `name` followed by up to `tailBytes` more bytes (a
// channel, a suffix "_n", ".txt") cannot be made in `folder` (or the folder
// it would be made in): a name or a path longer than its file system takes.
// Empty when they can. Checked before a run, whose files would else be lost
// at its end.
QString FileNameRefusal(const QString& folder, const QString& name, int tailBytes);

// The room a run of `settings` takes, an upper bound:
//   samples  = ceil(duration / sample period) per channel, with the shortest
//              period the receiver may use;
//   files    = channels x (2 x samples x 13 + 64 KiB) in the output folder:
//              a sample line is at most 13 bytes (a blank or '-', at most 7
//              significant digits, "0.1234567" for a level under 1, a blank,
//              CR LF), plus the header and the disturbance list;
//   samples  = channels x 2 x samples x 4 in the temporary folder: one
//              32-bit float per PK and QP value in the raw sample files.
inline constexpr double kSampleLineBytesMost = 13;
inline constexpr double kFileHeaderBytesMost = 65536;
inline constexpr double kSampleFileBytesPerValue = 4;
struct RunSpace {
    double files = 0;    // bytes of the measurement files
    double samples = 0;  // bytes of the raw sample files
};
RunSpace EstimateRunSpace(const cMeasSettings& settings);

// Refuses (Fail, naming `shown`) a run needing `need` whose measurement files
// would not fit `folder`, or whose sample files would not fit `tempFolder`
// (both, on one file system): hours are not measured to be lost at the end.
void CheckRoomForRun(const QString& folder, const std::string& shown, const QString& tempFolder,
                     const RunSpace& need);

// The output folder of a run, checked before the receiver is touched: Fail
// (naming `shown`) when it is not a folder, cannot be created or takes no
// file (a probe file is created and removed there). Folders it created are
// removed again unless Keep() was called: a run that never started leaves
// nothing behind.
class RunFolder {
public:
    RunFolder(const QString& folder, const std::string& shown);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    void Keep() { m_keep = true; }

private:
    void RemoveCreated();
    QString m_folder;
    QStringList m_created;
    bool m_keep = false;
};

// Saves the files of a run: channel `channels[i]` of `state` as `names[i]`
// (or the next free names) in `folder`, never replacing a file. A file that
// cannot be saved under its name (a name the file system refuses, a full
// disk) is kept under a fallback name in `folder`, else in the run's working
// folder `work` (which then stays), with an error line for `command` that
// says where it is and how to save it later. `paths` gets where each went
// (empty when it went nowhere). True when every file is in `folder` under its
// name.
bool SaveRunFiles(cProgramState& state, const std::vector<int32_t>& channels, const QStringList& names,
                  const QString& folder, WorkFolder& work, const char* command, std::vector<QString>& paths);

// A path as the user reads it in a message.
std::string Native(const QString& path);

}  // namespace tarvex::cli
