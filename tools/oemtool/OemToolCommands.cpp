#include "tools/oemtool/OemToolCommands.h"

#include "core/AtomicFile.h"
#include "core/ErrnoText.h"
#include "core/FileContent.h"
#include "core/FileSystem.h"
#include "core/InputLimits.h"
#include "core/LogDispatcher.h"
#include "core/Loggable.h"
#include "core/Paths.h"
#include "core/PointerRandomAccessStream.h"
#include "core/RegularFile.h"
#include "oem/BlobBytes.h"
#include "oem/FileHeads.h"
#include "oem/OEMRoot.h"
#include "oem/OemSource.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace OemTool
{

namespace
{

std::string& storedProgramName()
{
    static std::string name = "oemtool";
    return name;
}

constexpr mode_t fileMode = 0644;
constexpr mode_t folderMode = 0755;

void problem(const std::string& subject, const std::string& text)
{
    std::fprintf(stderr, "%s: %s: %s\n", programName().c_str(), subject.c_str(), text.c_str());
}

// Why the first bytes of an input say it is no file of its kind; empty when
// they do not.
using HeadCheck = std::string (*)(std::string_view head);

// The first bytes of an open file, up to what the head checks look at.
bool readHead(int fd, std::string& head)
{
    head.resize(OEM::fileHeadBytes);
    ssize_t got;
    do
        got = ::pread(fd, head.data(), head.size(), 0);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return false;
    head.resize(static_cast<size_t>(got));
    return true;
}

// Reads an input file whole once its kind, size and first bytes are right:
// a FIFO, a device, a folder, a file beyond the size or one that begins as
// no file of its kind does is refused before it is read. With
// `endAtZeroByte` (a text, which holds none) reading ends at the first zero
// byte, left as the content's last for the reader to refuse with its line.
bool readInput(const std::string& path, std::string& content, uint64_t maxBytes, HeadCheck check, bool endAtZeroByte)
{
    Files::RegularFileRule rule;
    rule.maxBytes = maxBytes;
    Files::RegularFile file;
    if (Files::openRegularFile(path, rule, nullptr, file) != ErrorCodes::resOK)
    {
        if (file.kind() == Files::fkDirectory)
            problem(path, "cannot be read: " + Utils::errnoMessage(EISDIR));
        else if (file.kind() != Files::fkRegular && file.kind() != Files::fkMissing)
            problem(path, "cannot be read: it is not a regular file (a FIFO, a device or a socket)");
        else if (file.size() > maxBytes)
            problem(path, "cannot be read: it holds more than " + std::to_string(maxBytes) + " bytes");
        else
            problem(path, "cannot be read: " + Utils::errnoMessage(file.error()));
        return false;
    }
    std::string head;
    if (!readHead(file.descriptor(), head))
    {
        problem(path, "cannot be read: " + Utils::errnoMessage(errno));
        return false;
    }
    const std::string refusal = check(head);
    if (!refusal.empty())
    {
        problem(path, refusal);
        return false;
    }
    if (endAtZeroByte ? Files::readDescriptorContentThrough(file.descriptor(), content, maxBytes, '\0')
                      : Files::readDescriptorContent(file.descriptor(), content, maxBytes))
        return true;
    problem(path, errno == EFBIG ? "cannot be read: it holds more than " + std::to_string(maxBytes) + " bytes"
                                 : "cannot be read: " + Utils::errnoMessage(errno));
    return false;
}

// Keeps the library's error lines while a blob loads, so that they can be
// shown with the file's name.
class MessageKeeper : public Log::LogDispatcher
{
public:
    void dispatch(const Log::Loggable& line) override
    {
        if (line.FLevel >= Log::levWarning)
            FMessages.push_back(line.messageText());
    }
    void flush() override {}

    std::vector<std::string> FMessages;
};

bool loadBlob(const std::string& input, const std::string& bytes, OEMRoot& holder)
{
    auto keeper = std::make_shared<MessageKeeper>();
    const std::shared_ptr<Log::LogDispatcher> saved = Log::globalDispatcher();
    Log::globalDispatcher() = keeper;
    Utils::PointerRandomAccessStream in(bytes.data(), bytes.size());
    const bool loaded = loadOEMBlob(holder, in);
    Log::globalDispatcher() = saved;
    if (!loaded)
        problem(input, keeper->FMessages.empty() ? "not OEM data" : keeper->FMessages.front());
    return loaded;
}

// Nothing when the folder cannot be listed (errno tells why).
std::optional<bool> isEmptyFolder(const std::string& path)
{
    DIR* folder = ::opendir(path.c_str());
    if (!folder)
        return std::nullopt;
    bool empty = true;
    while (const dirent* entry = ::readdir(folder))
    {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        {
            empty = false;
            break;
        }
    }
    ::closedir(folder);
    return empty;
}

// A new or empty folder for the dump; `created` tells whether to remove it
// again when the dump fails.
bool prepareFolder(const std::string& folder, bool& created)
{
    created = false;
    struct stat status;
    if (::stat(folder.c_str(), &status) == 0)
    {
        if (!S_ISDIR(status.st_mode))
        {
            problem(folder, "exists and is not a folder");
            return false;
        }
        const std::optional<bool> empty = isEmptyFolder(folder);
        if (!empty)
        {
            problem(folder, "cannot be listed: " + Utils::errnoMessage(errno));
            return false;
        }
        if (!*empty)
        {
            problem(folder, "is not empty; a dump goes only into a new or empty folder");
            return false;
        }
        return true;
    }
    if (errno != ENOENT || !Files::createDirectories(folder))
    {
        problem(folder, "cannot be created: " + Utils::errnoMessage(errno));
        return false;
    }
    created = true;
    return true;
}

// Everything a failed dump has written goes again, so that no half dump
// looks like a whole one.
class DumpWriter
{
public:
    DumpWriter(std::string folder, bool createdFolder) : FFolder(std::move(folder)), FCreatedFolder(createdFolder) {}

    ~DumpWriter()
    {
        if (FDone)
            return;
        for (auto it = FWritten.rbegin(); it != FWritten.rend(); ++it)
            Files::deleteFile(*it);
        if (FFilesFolder)
            Files::removeDirectory(FFolder + "/files");
        if (FCreatedFolder)
            Files::removeDirectory(FFolder);
    }

    bool write(const std::string& relativeName, std::string_view bytes)
    {
        if (!FFilesFolder && relativeName.rfind("files/", 0) == 0)
        {
            if (!Files::createDirectory(FFolder + "/files"))
            {
                problem(FFolder + "/files", "cannot be created: " + Utils::errnoMessage(errno));
                return false;
            }
            ::chmod((FFolder + "/files").c_str(), folderMode);
            FFilesFolder = true;
        }
        const std::string path = FFolder + "/" + relativeName;
        if (!Files::writeFileAtomically(path, bytes, fileMode))
        {
            problem(path, "cannot be written: " + Utils::errnoMessage(errno));
            return false;
        }
        FWritten.push_back(path);
        return true;
    }

    void done() { FDone = true; }

private:
    std::string FFolder;
    bool FCreatedFolder;
    bool FFilesFolder = false;
    bool FDone = false;
    std::vector<std::string> FWritten;
};

std::string dumpName(const std::string& input)
{
    const std::string stem = Files::baseName(Files::fileName(input));
    return (stem.empty() ? std::string("OEM") : stem) + ".xml";
}

} // namespace

const std::string& programName()
{
    return storedProgramName();
}

void setProgramName(const std::string& name)
{
    if (!name.empty())
        storedProgramName() = name;
}

EExit build(const std::string& source, const std::string& output)
{
    std::string text;
    if (!readInput(source, text, Files::maxContentBytes, OEM::sourceHeadRefusal, true))
        return exBadInput;
    OEM::SourceReadResult result = OEM::readSource(text, Files::dirName(source), OEM::diskFileReader());
    // The tree holds what it needs of the text.
    std::string().swap(text);
    for (const OEM::SourceMessage& warning : result.warnings)
        std::fprintf(stderr, "%s:%d: warning: %s\n", source.c_str(), warning.line, warning.text.c_str());
    if (result.error)
    {
        std::fprintf(stderr, "%s:%d: %s\n", source.c_str(), result.error->line, result.error->text.c_str());
        return exBadInput;
    }

    // Written from the tree as it goes: the bytes of a large build are not
    // held twice.
    const OEMRoot holder(std::move(result.root));
    int writeError = 0;
    if (OEM::saveBlobFile(holder, output, fileMode, result.oemFileBytes, writeError))
        return exOK;
    if (writeError == 0)
        problem(source, "the tree cannot be written as OEM data");
    else
        problem(output, "cannot be written: " + Utils::errnoMessage(writeError));
    return exBadInput;
}

EExit dump(const std::string& input, const std::string& outputFolder)
{
    std::string bytes;
    if (!readInput(input, bytes, Files::maxOEMFileBytes, OEM::blobHeadRefusal, false))
        return exBadInput;
    OEMRoot holder;
    if (!loadBlob(input, bytes, holder))
        return exBadInput;

    bool createdFolder = false;
    if (!prepareFolder(outputFolder, createdFolder))
        return exBadInput;
    DumpWriter writer(outputFolder, createdFolder);
    const OEM::SourceDump dump = OEM::writeSource(*holder.root());
    for (const OEM::SourceDump::File& file : dump.files)
        if (!writer.write(file.name, std::string_view(reinterpret_cast<const char*>(file.data), file.size)))
            return exBadInput;
    if (!writer.write(dumpName(input), dump.xml))
        return exBadInput;
    writer.done();

    if (!OEM::isWriterOutput(bytes, holder))
        problem(input, "warning: these are not the exact bytes the builder writes for this tree (other trailer "
                       "bytes, text after a zero byte, unnamed children, a refused selection or bytes after the "
                       "trailer); a build from this dump will differ");
    return exOK;
}

} // namespace OemTool
