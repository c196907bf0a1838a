/*
 * Reads and edits INI text files, going back to the file on every call and keeping no content in
 * between. Reads pass through lookup, sectionNames or keyNames, which load the file, split it into
 * an IniText and search it by line index; copyText and copyList then fit results into a caller's
 * buffer. Writes are checked in writePrivateProfileString and done by modify, which locks the
 * file, reads it through the locked descriptor, edits the lines and renames a new file into place.
 * The lock must come before that read and last past the rename, or two writers could start from
 * the same content.
 */
#include "platform/profile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/utf8.h"

namespace qyx::platform {

namespace {

namespace fs = std::filesystem;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text and lives no longer than that text. A text of
// nothing but blanks and tabs becomes empty.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Folds A to Z by hand, so the process locale has no influence. Letters outside ASCII match only
// when their bytes are equal.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The file as lines. Each line keeps its own line end, so that lines a write
// does not touch are written back byte for byte.

enum class LineKind { Blank, Comment, Header, Entry, Other };

// Text and end joined give back the bytes the line had in the file; content relies on this.
struct Line {
    std::string text;  // without the line end
    std::string end;   // "\n", "\r\n" or "" (last line without one)
};

// The views point into the text of the parsed Line, so they must not be used after that line is
// changed, moved or erased.
struct Parsed {
    LineKind kind = LineKind::Other;
    std::string_view name;   // section name (Header) or key (Entry), trimmed
    std::string_view value;  // Entry: trimmed value
};

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// An editable copy of the file in which a line is known by its index. Nothing is cached about
// sections or keys: each search parses the lines again, so an edit cannot leave stale positions
// behind inside the object.
struct IniText {
    std::vector<Line> lines;

    // Cuts the content after each LF. "a\r\nb" gives the line "a" with end "\r\n" and the line "b"
    // with an empty end. A final line end does not start another empty line, and empty content
    // gives no lines.
    explicit IniText(std::string_view content)
    {
        while (!content.empty()) {
            std::size_t nl = content.find('\n');
            Line line;
            if (nl == std::string_view::npos) {
                line.text = std::string(content);
                content = {};
            } else {
                line.text = std::string(content.substr(0, nl));
                line.end = "\n";
                content.remove_prefix(nl + 1);
            }
            // One CR before the LF belongs to the line end. On a last line without LF the end
            // becomes a lone "\r", which breaksLine does not count as a line break.
            if (!line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
                line.end = "\r" + line.end;
            }
            lines.push_back(std::move(line));
        }
    }

    // Without an edit this gives back exactly the bytes that were read, which lets modify detect a
    // change by comparing texts.
    std::string content() const
    {
        std::string out;
        for (const Line& l : lines) {
            out += l.text;
            out += l.end;
        }
        return out;
    }

    // A bare CR ends only the last line: reading takes it as the end of the
    // file, yet it breaks no line when another line follows.
    static bool breaksLine(const Line& l) { return !l.end.empty() && l.end.back() == '\n'; }

    // The line end new lines get: that of the first line that has one.
    std::string newLineEnd() const
    {
        for (const Line& l : lines) {
            if (breaksLine(l)) return l.end;
        }
        return "\n";
    }

    // Classifies one line by its first character after trimming. The order of the tests matters:
    // "; a=b" must be a comment and "[a=b]" a header before "=" is looked for. A line that fits
    // nothing stays Other.
    Parsed parse(std::size_t i) const
    {
        std::string_view text = lines[i].text;
        if (i == 0 && text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
        text = trimmed(text);
        Parsed p;
        if (text.empty()) {
            p.kind = LineKind::Blank;
        } else if (text.front() == ';' || text.front() == '#') {
            p.kind = LineKind::Comment;
        } else if (text.front() == '[') {
            p.kind = LineKind::Header;
            std::string_view inner = text.substr(1);
            // Text after the bracket is ignored, and a header without "]" takes the rest of the
            // line as its name.
            std::size_t close = inner.find(']');
            if (close != std::string_view::npos) inner = inner.substr(0, close);
            p.name = trimmed(inner);
        } else if (std::size_t eq = text.find('='); eq != std::string_view::npos) {
            // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c". "=x" is an
            // entry with an empty name.
            p.kind = LineKind::Entry;
            p.name = trimmed(text.substr(0, eq));
            p.value = trimmed(text.substr(eq + 1));
        }
        return p;
    }

    // Body of a section: lines [first, last).
    struct Range {
        std::size_t header, first, last;
    };

    // Each section is opened as reaching to the end of the file and is shortened when the next
    // header turns up. Lines before the first header belong to no section.
    std::vector<Range> sections() const
    {
        std::vector<Range> out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (parse(i).kind != LineKind::Header) continue;
            if (!out.empty()) out.back().last = i;
            out.push_back({i, i + 1, lines.size()});
        }
        return out;
    }

    // When a name occurs twice the first section wins, so reads and writes of entries agree on
    // which one they mean.
    std::optional<Range> findSection(std::string_view name) const
    {
        for (const Range& r : sections()) {
            if (sameName(parse(r.header).name, name)) return r;
        }
        return std::nullopt;
    }

    // The first of several equal keys counts, the same one that setEntry replaces.
    std::optional<std::size_t> findKey(const Range& r, std::string_view key) const
    {
        for (std::size_t i = r.first; i < r.last; ++i) {
            Parsed p = parse(i);
            if (p.kind == LineKind::Entry && sameName(p.name, key)) return i;
        }
        return std::nullopt;
    }

    // Inserts before index at; at equal to the number of lines appends. The index must not be
    // larger than that.
    void insertLine(std::size_t at, std::string text)
    {
        // Taken before the line above is changed. For a file holding just "x=1" the result is
        // "\n", which then ends both the old line and the new one.
        std::string end = newLineEnd();
        // The line before the new one needs a line end of its own.
        if (at > 0 && !breaksLine(lines[at - 1])) lines[at - 1].end = end;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), end});
    }

    // Three cases: replace the line of an existing key, add the key to an existing section, or
    // append a new section. The caller has already refused texts that would break the line
    // structure.
    void setEntry(std::string_view section, std::string_view key, std::string_view value)
    {
        if (auto r = findSection(section)) {
            if (auto k = findKey(*r, key)) {
                // The name is copied first because the view points into the text that the next
                // statement replaces. The key keeps the spelling it has in the file, though blanks
                // around it and "=" are dropped.
                std::string keep(parse(*k).name);
                lines[*k].text = keep + "=" + std::string(value);
                return;
            }
            // After the section's last line that is not blank or a comment,
            // so the new entry does not land among the next section's notes.
            std::size_t at = r->first;
            for (std::size_t i = r->first; i < r->last; ++i) {
                LineKind kind = parse(i).kind;
                if (kind == LineKind::Entry || kind == LineKind::Other) at = i + 1;
            }
            insertLine(at, std::string(key) + "=" + std::string(value));
            return;
        }
        // A blank line separates the new section from what stands before it, unless the file is
        // empty or already ends with a blank line.
        if (!lines.empty() && parse(lines.size() - 1).kind != LineKind::Blank) insertLine(lines.size(), "");
        insertLine(lines.size(), "[" + std::string(section) + "]");
        insertLine(lines.size(), std::string(key) + "=" + std::string(value));
    }

    // Removes every entry of that name in the section. If one duplicate stayed, findKey would find
    // it next and the deleted key would seem to return with another value.
    void deleteKey(std::string_view section, std::string_view key)
    {
        auto r = findSection(section);
        if (!r) return;
        // Runs from the end, so erasing line i does not move the lines still to be visited.
        for (std::size_t i = r->last; i-- > r->first;) {
            Parsed p = parse(i);
            if (p.kind == LineKind::Entry && sameName(p.name, key)) {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }

    // Unlike the entry calls, this covers all sections of the name; otherwise a later one would
    // come into view once the first was gone.
    void deleteSection(std::string_view section)
    {
        std::vector<Range> all = sections();
        // Going backwards keeps the ranges found earlier valid, because erasing lines moves just
        // those that follow.
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (!sameName(parse(it->header).name, section)) continue;
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(it->header),
                        lines.begin() + static_cast<std::ptrdiff_t>(it->last));
        }
    }
};

std::optional<std::string> readFd(int fd);

// Takes no lock: a writer replaces the file by rename, so this descriptor stays on one version
// throughout.
std::optional<std::string> readFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> content = readFd(fd);
    ::close(fd);
    return content;
}

// Removes one pair of equal quotes and keeps the blanks inside it. A single quote character is
// shorter than two and stays, as do quotes that do not match.
std::string valueOf(std::string_view raw)
{
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
        raw = raw.substr(1, raw.size() - 2);
    }
    return std::string(raw);
}

// The entry's value, or nothing when the file, section or key is missing.
std::optional<std::string> lookup(std::string_view section, std::string_view key, const std::string& fileName)
{
    section = trimmed(section);
    key = trimmed(key);
    // An empty section or key is refused here; otherwise it could match a line such as "[]" or
    // "=x".
    if (section.empty() || key.empty() || fileName.empty()) return std::nullopt;
    std::optional<std::string> content = readFile(profilePath(fileName));
    if (!content) return std::nullopt;
    IniText ini(*content);
    auto r = ini.findSection(section);
    if (!r) return std::nullopt;
    auto k = ini.findKey(*r, key);
    if (!k) return std::nullopt;
    return valueOf(ini.parse(*k).value);
}

// Keeps the first spelling met, and with it the file order. Names differing in ASCII case alone
// count as one.
void appendUnique(std::vector<std::string>& names, std::string_view name)
{
    for (const std::string& n : names) {
        if (sameName(n, name)) return;
    }
    names.emplace_back(name);
}

std::vector<std::string> sectionNames(const std::string& fileName)
{
    std::vector<std::string> names;
    if (fileName.empty()) return names;
    std::optional<std::string> content = readFile(profilePath(fileName));
    if (!content) return names;
    IniText ini(*content);
    for (const IniText::Range& r : ini.sections()) {
        std::string_view name = ini.parse(r.header).name;
        // A header such as "[]" is skipped. In the buffer form an empty name would look like the
        // end of the list.
        if (!name.empty()) appendUnique(names, name);
    }
    return names;
}

// Lists the keys of the first section of that name, the one lookup reads. An unreadable file and a
// missing section both give an empty list.
std::vector<std::string> keyNames(std::string_view section, const std::string& fileName)
{
    std::vector<std::string> names;
    section = trimmed(section);
    if (section.empty() || fileName.empty()) return names;
    std::optional<std::string> content = readFile(profilePath(fileName));
    if (!content) return names;
    IniText ini(*content);
    auto r = ini.findSection(section);
    if (!r) return names;
    for (std::size_t i = r->first; i < r->last; ++i) {
        Parsed p = ini.parse(i);
        if (p.kind == LineKind::Entry && !p.name.empty()) appendUnique(names, p.name);
    }
    return names;
}

// Null becomes empty. Blanks at the front are kept.
std::string defaultText(const char* defaultValue)
{
    std::string_view d = defaultValue ? std::string_view(defaultValue) : std::string_view();
    while (!d.empty() && isBlank(d.back())) d.remove_suffix(1);
    return std::string(d);
}

// Copies at most size - 1 bytes and always leaves room for the terminator. With size 1 the buffer
// gets just the NUL and the result is 0.
std::uint32_t copyText(std::string_view text, char* buffer, std::uint32_t size)
{
    if (size == 0 || buffer == nullptr) return 0;
    std::size_t n = utf8PrefixBytes(text, size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<std::uint32_t>(n);
}

// Joins the names with a NUL after each and then fits the whole. "a" and "bc" make 5 bytes: with
// size 6 they fit with the closing NUL and give 5; with size 5 the list is cut to 3 bytes, "a",
// NUL, "b", followed by two NULs, and gives 3.
std::uint32_t copyList(const std::vector<std::string>& names, char* buffer, std::uint32_t size)
{
    if (size == 0 || buffer == nullptr) return 0;
    std::string all;
    for (const std::string& n : names) {
        all += n;
        all += '\0';
    }
    if (all.empty()) {
        buffer[0] = '\0';
        if (size > 1) buffer[1] = '\0';
        return 0;
    }
    // Strictly smaller, because the NUL that closes the list needs one byte more than the joined
    // names.
    if (all.size() < size) {
        std::memcpy(buffer, all.data(), all.size());
        buffer[all.size()] = '\0';
        return static_cast<std::uint32_t>(all.size());
    }
    // This case must be caught before the cut below, where size - 2 would wrap around to a huge
    // unsigned number.
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    std::size_t n = utf8PrefixBytes(all, size - 2);
    std::memcpy(buffer, all.data(), n);
    buffer[n] = '\0';
    buffer[n + 1] = '\0';
    return static_cast<std::uint32_t>(n);
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A key starting like a comment or a section header could not be read back.
bool startsLikeNoKey(std::string_view k) { return !k.empty() && (k.front() == ';' || k.front() == '#' || k.front() == '['); }

// An exclusive advisory lock on the profile file itself. Because writers swap the file by rename,
// a lock counts only if the path still leads to the locked file, and acquire checks that. The lock
// ends when the object closes its descriptor.
class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock()
    {
        if (fd_ >= 0) ::close(fd_);
    }

    // Opens and locks the file, creating it (empty) when create is set.
    // False with errno ENOENT when it is missing and create is not set.
    bool acquire(const std::string& path, bool create)
    {
        for (;;) {
            created_ = false;
            // Reading rights are enough: the lock and the read need no more, and the new content
            // arrives through a rename.
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0 && errno == ENOENT && create) {
                // O_EXCL lets exactly one process create the file, so created_ tells reliably
                // whether this call made it and may remove it again after a failed write.
                fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (fd_ < 0 && errno == EEXIST) {
                    // A dangling symbolic link is there and stays unusable.
                    struct stat link {};
                    // Without this test the loop would not end: opening the link reports ENOENT
                    // and creating over it reports EEXIST, again and again.
                    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
                        errno = ENOENT;
                        return false;
                    }
                    continue;  // another writer created it first
                }
                created_ = fd_ >= 0;
            }
            if (fd_ < 0) return false;
            while (::flock(fd_, LOCK_EX) != 0) {
                // The descriptor stays open on this path and is closed by the destructor.
                if (errno != EINTR) return false;
            }
            // Another writer may have renamed a new file over the one we
            // locked while we waited; then lock the new one.
            struct stat locked {}, current {};
            if (::fstat(fd_, &locked) != 0) return false;
            // Device and inode together identify the file. If stat fails, the path has gone, for
            // instance because a creator undid its failed write, and the loop starts over as well.
            if (::stat(path.c_str(), &current) == 0 && current.st_dev == locked.st_dev &&
                current.st_ino == locked.st_ino) {
                // Remembered so that the replacement gets the same permissions. For a file just
                // created these are 0666 less the umask.
                mode_ = locked.st_mode & 07777;
                return true;
            }
            ::close(fd_);
            fd_ = -1;
        }
    }

    int fd() const { return fd_; }
    bool created() const { return created_; }
    mode_t mode() const { return mode_; }

private:
    int fd_ = -1;
    bool created_ = false;
    mode_t mode_ = 0644;
};

// A write may take fewer bytes than offered, so the rest is offered again until nothing is left.
// Errno tells the reason after false.
bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The whole file, or nothing when reading fails (a write must then not
// replace the file with what little was read).
std::optional<std::string> readFd(int fd)
{
    std::string content;
    char chunk[8192];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return content;
        content.append(chunk, static_cast<std::size_t>(n));
    }
}

// Replaces path by a temporary file holding content.
bool replaceFile(const std::string& path, const std::string& content, mode_t mode)
{
    fs::path target(path);
    // The temporary file stands in the target's own directory because rename works only within one
    // file system.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    // mkstemp creates the file with mode 0600, hence fchmod. The fsync comes before the rename so
    // that the name does not pass to content that may not have reached the disk.
    bool ok = writeAll(fd, content) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // Kept because close and unlink may change errno, and callers report the first failure.
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && ::rename(name.data(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(name.data());
        errno = saved;
    }
    return ok;
}

enum class Edit { Set, DeleteKey, DeleteSection };

// The whole cycle of one write. The lock lives until the function returns, so a waiting writer
// gets it after the rename, sees in acquire that the path leads to another file, and starts again
// on the new one.
bool modify(const std::string& fileName, Edit edit, std::string_view section, std::string_view key,
            std::string_view value)
{
    std::string path = profilePath(fileName);
    std::error_code ec;
    // Write through a symbolic link rather than replacing the link.
    if (fs::is_symlink(path, ec)) {
        // For a dangling link canonical fails and the path stays as it was; acquire then refuses
        // the link.
        fs::path real = fs::canonical(path, ec);
        if (!ec) path = real.string();
    }
    bool create = edit == Edit::Set;
    // A failure here is not examined, since opening the file afterwards fails and gives the
    // reason.
    if (create && !fs::path(fileName).is_absolute()) {
        fs::create_directories(fs::path(path).parent_path(), ec);
    }
    FileLock lock;
    if (!lock.acquire(path, create)) {
        // Deleting from a file that does not exist changes nothing.
        return errno == ENOENT && !create;
    }
    std::optional<std::string> read = readFd(lock.fd());
    if (!read) return false;
    const std::string& before = *read;
    IniText ini(before);
    switch (edit) {
    case Edit::Set: ini.setEntry(section, key, value); break;
    case Edit::DeleteKey: ini.deleteKey(section, key); break;
    case Edit::DeleteSection: ini.deleteSection(section); break;
    }
    std::string after = ini.content();
    // An edit that leaves the text the same does not replace the file, so its inode and time
    // stamps stay.
    if (after == before && !lock.created()) return true;
    if (replaceFile(path, after, lock.mode())) return true;
    int saved = errno;
    // Takes back the empty file that acquire made, so a failed first write leaves no profile
    // behind.
    if (lock.created()) ::unlink(path.c_str());
    errno = saved;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string windowsDirectory()
{
    std::string dir;
    if (const char* w = std::getenv("QYX_WINDOWS_DIR"); w && *w) {
        dir = w;
    } else if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
        dir = std::string(x) + "/qyx";
    } else {
        std::string home;
        if (const char* h = std::getenv("HOME"); h && *h) {
            home = h;
        } else {
            struct passwd pw {};
            struct passwd* found = nullptr;
            // The strings that getpwuid_r returns lie in this buffer, so the home directory is
            // copied out before the buffer goes.
            std::vector<char> buf(16384);
            if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) {
                home = found->pw_dir;
            }
        }
        dir = (home.empty() ? std::string(".") : home) + "/.config/qyx";
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string profilePath(const std::string& fileName)
{
    if (!fileName.empty() && fileName.front() == '/') return fileName;
    return windowsDirectory() + "/" + fileName;
}

// A null section takes precedence over the key, which is then not looked at. A null default is
// treated as an empty text.
std::uint32_t getPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                      char* buffer, std::uint32_t size, const char* fileName)
{
    std::string file = fileName ? fileName : "";
    if (section == nullptr) return copyList(sectionNames(file), buffer, size);
    if (key == nullptr) {
        std::vector<std::string> names = keyNames(section, file);
        std::string d = defaultText(defaultValue);
        if (!names.empty() || d.empty()) return copyList(names, buffer, size);
        // No keys: the default, counted as a plain text, yet ended like a
        // list when there is room.
        std::uint32_t n = copyText(d, buffer, size);
        // copyText has already put one NUL at position n; this adds the second one of a list when
        // it still fits.
        if (n + 1 < size) buffer[n + 1] = '\0';
        return n;
    }
    std::optional<std::string> value = lookup(section, key, file);
    return copyText(value ? *value : defaultText(defaultValue), buffer, size);
}

// Validates before touching the file, so a refused call changes nothing. Section and key are
// trimmed here, while the value is written as given.
bool writePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName)
{
    if (section == nullptr) {
        if (key == nullptr && value == nullptr) return true;
        errno = EINVAL;
        return false;
    }
    std::string_view s = trimmed(section);
    std::string_view k = key ? trimmed(key) : std::string_view();
    std::string_view v = value ? std::string_view(value) : std::string_view();
    // A null key decides first: the value is then ignored and the whole section goes.
    Edit edit = key == nullptr ? Edit::DeleteSection : value == nullptr ? Edit::DeleteKey : Edit::Set;
    // Examples of what would not read back: section "a]b" would give the name "a", and key "a=b"
    // with value "c" would be read as key "a" with value "b=c". The value is tested just for Set,
    // where it is written.
    if (fileName == nullptr || *fileName == '\0' || s.empty() || (key && k.empty()) ||
        s.find(']') != std::string_view::npos || k.find('=') != std::string_view::npos || hasLineBreak(s) ||
        hasLineBreak(k) || startsLikeNoKey(k) || (edit == Edit::Set && hasLineBreak(v))) {
        errno = EINVAL;
        return false;
    }
    return modify(fileName, edit, s, k, v);
}

std::string getPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& fileName,
                                    std::size_t bufferSize)
{
    if (bufferSize == 0) return {};
    std::optional<std::string> value = lookup(section, key, fileName);
    std::string text = value ? *value : defaultText(defaultValue.c_str());
    // The limit is in characters, and utf8PrefixChars turns it into the byte count that substr
    // needs.
    return text.substr(0, utf8PrefixChars(text, bufferSize - 1));
}

std::vector<std::string> getPrivateProfileSectionNames(const std::string& fileName)
{
    return sectionNames(fileName);
}

std::vector<std::string> getPrivateProfileKeyNames(const std::string& section, const std::string& fileName)
{
    return keyNames(section, fileName);
}

int getPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& fileName)
{
    std::optional<std::string> value = lookup(section, key, fileName);
    if (!value || value->empty()) return defaultValue;
    // Blanks can still stand in front when the value was quoted, as in n=" 12", since valueOf
    // keeps what is inside the quotes.
    std::string_view s = *value;
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    long long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        // Holds the number at 2147483648, so a long row of digits cannot overflow n. That is one
        // above INT_MAX: negated it gives INT_MIN exactly, and without a sign the clamp below
        // brings it to INT_MAX.
        if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) n = -n;
    return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

// Calls the pointer form. These pointers are not null, so this form can set entries but not delete
// them; an empty key is refused and an empty value writes "key=".
bool writePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& fileName)
{
    return writePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), fileName.c_str());
}

std::uint32_t getProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                               std::uint32_t size)
{
    return getPrivateProfileString(section, key, defaultValue, buffer, size, "win.ini");
}

std::string getProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                             std::size_t bufferSize)
{
    return getPrivateProfileString(section, key, defaultValue, "win.ini", bufferSize);
}

int getProfileInt(const std::string& section, const std::string& key, int defaultValue)
{
    return getPrivateProfileInt(section, key, defaultValue, "win.ini");
}

bool writeProfileString(const char* section, const char* key, const char* value)
{
    return writePrivateProfileString(section, key, value, "win.ini");
}

bool writeProfileString(const std::string& section, const std::string& key, const std::string& value)
{
    return writePrivateProfileString(section, key, value, "win.ini");
}

}  // namespace qyx::platform
