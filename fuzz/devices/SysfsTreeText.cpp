/*
 * Turns a text of records into files and links below a folder, and such a folder back into text.
 * writeTree gathers a record's lines until the next header, then hands them to makeEntry, which
 * checks the path, makes its folders and creates the entry. One set of known folders and one
 * counter run through all entries of a call. readTree walks the folder and escapes what writeTree
 * unescapes.
 */
#include "fuzz/devices/SysfsTreeText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FuzzSupport
{

namespace
{

std::vector<std::string> componentsOf(const std::string& path)
{
    // A trailing slash adds no component, but a doubled one gives an empty part: "a//b" becomes
    // "a", "", "b", which validPath refuses.
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(path);
    while (std::getline(in, part, '/'))
        parts.push_back(part);
    return parts;
}

// The folders of the path made below root without following a link; false
// when one of them is something else than a folder. `folders` holds those
// made (or found) so far, which need no second look.
bool makeFolders(const std::string& root, const std::vector<std::string>& parts, std::set<std::string>& folders,
                 std::string& path)
{
    path = root;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        path += "/" + parts[i];
        if (folders.count(path))
            continue;
        struct stat status;
        // lstat sees a link itself, not its target: after "@l sys/a /etc", a record for sys/a/b
        // stops here instead of writing into /etc.
        if (::lstat(path.c_str(), &status) == 0)
        {
            if (!S_ISDIR(status.st_mode))
                return false;
        }
        else if (::mkdir(path.c_str(), 0755) != 0)
        {
            return false;
        }
        folders.insert(path);
    }
    path += "/" + parts.back();
    return true;
}

bool validPath(const std::vector<std::string>& parts)
{
    if (parts.empty() || parts.size() > 48)
        return false;
    return std::none_of(parts.begin(), parts.end(), [](const std::string& part) {
        return part.empty() || part == "." || part == ".." || part.size() > 200;
    });
}

void makeEntry(const std::string& root, char kind, const std::string& header, const std::string& content,
               std::set<std::string>& folders, size_t& made)
{
    std::string name = header;
    std::string target;
    if (kind == 'l')
    {
        // The first blank splits, so a target may hold blanks but a link's name cannot: "sys/a b
        // c" makes sys/a point to "b c".
        const size_t blank = header.find(' ');
        if (blank == std::string::npos)
            return;
        name = header.substr(0, blank);
        target = header.substr(blank + 1);
        if (target.empty() || target.size() > 1024 || target.find('\0') != std::string::npos)
            return;
    }
    // "/sys/x" counts as sys/x; left in, the slash would give an empty first component and
    // validPath would refuse the record.
    while (!name.empty() && name.front() == '/')
        name.erase(0, 1);
    if (name.find('\0') != std::string::npos)
        return;
    const std::vector<std::string> parts = componentsOf(name);
    std::string path;
    if (!validPath(parts) || !makeFolders(root, parts, folders, path))
        return;
    if (kind == 'l')
    {
        if (::symlink(target.c_str(), path.c_str()) == 0)
            ++made;
        return;
    }
    // O_EXCL keeps the first of two records for one path and refuses a link already standing
    // there, dangling or not.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    size_t done = 0;
    while (done < content.size())
    {
        const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
        if (wrote <= 0)
            break;
        done += static_cast<size_t>(wrote);
    }
    ::close(fd);
    ++made;
}

} // namespace

size_t writeTree(const std::string& text, const std::string& root, size_t maxEntries)
{
    size_t made = 0;
    std::set<std::string> folders;
    char kind = 0;
    std::string header;
    std::string content;
    size_t start = 0;
    while (start < text.size() && made < maxEntries)
    {
        size_t end = text.find('\n', start);
        const bool lastLine = end == std::string::npos;
        if (lastLine)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // After the last line this is text.size() + 1, which ends the loop.
        start = end + 1;
        const bool record = line.size() >= 3 && line[0] == '@' && (line[1] == 'f' || line[1] == 'l') && line[2] == ' ';
        if (record)
        {
            // A record is complete only when the next header shows up, so the one before is made
            // now. Lines ahead of the first header have kind 0 and are dropped.
            if (kind)
                makeEntry(root, kind, header, content, folders, made);
            kind = line[1];
            header = line.substr(3);
            content.clear();
            continue;
        }
        // One "@" goes: "@@f x" is no header and becomes the content line "@f x".
        content += line.rfind("@@", 0) == 0 ? line.substr(1) : line;
        if (!lastLine)
            content += '\n';
    }
    // No header follows the last record, so it is made here, unless the limit ended the loop.
    if (kind && made < maxEntries)
        makeEntry(root, kind, header, content, folders, made);
    return made;
}

std::string readTree(const std::string& root, size_t maxFileSize)
{
    namespace fs = std::filesystem;
    std::vector<std::string> records;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    {
        const std::string relative = it->path().lexically_relative(root).string();
        const std::string top = relative.substr(0, relative.find('/'));
        if (top != "sys" && top != "proc" && top != "dev")
        {
            if (it->is_directory() && !it->is_symlink())
                it.disable_recursion_pending();
            continue;
        }
        // Tested before is_regular_file, which follows links and would store the target's content
        // instead of the link.
        if (it->is_symlink())
        {
            records.push_back("@l " + relative + " " + fs::read_symlink(it->path()).string() + "\n");
            continue;
        }
        if (!it->is_regular_file() || it->file_size() > maxFileSize)
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::string record = "@f " + relative + "\n";
        std::string line;
        while (std::getline(in, line))
        {
            if (!line.empty() && line[0] == '@')
                record += "@";
            record += line + "\n";
        }
        records.push_back(record);
    }
    // Directory order is unspecified; sorting whole records makes the text repeatable and puts
    // every "@f" before any "@l".
    std::sort(records.begin(), records.end());
    std::string text;
    for (const std::string& record : records)
        text += record;
    return text;
}

} // namespace FuzzSupport
