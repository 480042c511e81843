// Preloaded (LD_PRELOAD) into a clearing child: writes, in the order they are made, the calls
// that decide what a power cut leaves on disk, one line each to the file FILE_CALL_TRACE
// names: "sync\t<path>" for an fsync or fdatasync, "name\t<from>\t<to>" for a rename or a
// link (from is empty for a descriptor's file), "refused\t<from>\t<to>" for one that failed (a
// file system without hard links). The child's own children (git) are not traced.
// FILE_CALL_END ("<before|after>\t<KILL|TERM|STOP>\t<to>\t<n>") ends the child at the n-th rename
// or link onto that path, made or refused (each UUID in it written "*", as names made afresh at
// each run hold one):
// SIGKILL before or after the call, or a SIGTERM to it, which quits it as the app quits while the
// call goes on; or SIGSTOP, which holds it there for the test to end.
// FILE_CALL_RECORDS names the deletion log: a rename onto it is traced with what each record of the
// file put there says ("name\t<from>\t<to>\t<record>\t<record>...", each record as recordsIn
// writes it), and an end there may be named by what is written rather than by n: "@<record>", the
// first rename whose file holds that record, or "=<n>\t<record>\t<record>...", the n-th whose file
// holds those records alone, in that order.
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int traceFd = -1;

// Plain data, set by the constructor below: no initializer of its own may run after it.
struct End {
    bool set;
    bool before;
    int signal;
    char to[4096];
    long at;
    // Named by what is written: '@' (a record held) or '=' (the records held, at the at'th such).
    char by;
    char records[65536]; // tab-separated
    bool reached;
};
End end;
std::atomic<long> namings{0};
char recordsFile[4096];

__attribute__((constructor)) void openTrace() {
    if (const char* file = std::getenv("FILE_CALL_TRACE"))
        traceFd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (const char* file = std::getenv("FILE_CALL_RECORDS"); file && std::strlen(file) < sizeof recordsFile)
        std::strcpy(recordsFile, file);
    if (const char* wanted = std::getenv("FILE_CALL_END")) {
        const std::string spec = wanted;
        const std::size_t first = spec.find('\t'), second = spec.find('\t', first + 1),
                          third = second == std::string::npos ? second : spec.find('\t', second + 1);
        const std::size_t length = third - second - 1;
        if (first != std::string::npos && second != std::string::npos && third != std::string::npos &&
            length < sizeof end.to) {
            end.set = true;
            end.before = spec.compare(0, first, "before") == 0;
            const std::string signal = spec.substr(first + 1, second - first - 1);
            end.signal = signal == "TERM" ? SIGTERM : signal == "STOP" ? SIGSTOP : SIGKILL;
            spec.copy(end.to, length, second + 1);
            end.to[length] = '\0';
            std::string rest = spec.substr(third + 1);
            if (!rest.empty() && (rest[0] == '@' || rest[0] == '=')) {
                end.by = rest[0];
                rest.erase(0, 1);
                if (end.by == '=') {
                    end.at = std::atol(rest.c_str());
                    const std::size_t tab = rest.find('\t');
                    rest = tab == std::string::npos ? std::string() : rest.substr(tab + 1);
                }
                if (rest.size() < sizeof end.records)
                    rest.copy(end.records, rest.size());
                else
                    end.set = false;
            } else {
                end.at = std::atol(rest.c_str());
            }
        }
    }
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("FILE_CALL_END");
}

std::string descriptorPath(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

std::string pathAt(int dirfd, const char* path) {
    if (!path || path[0] == '/' || dirfd == AT_FDCWD)
        return path ? path : "";
    return descriptorPath(dirfd) + '/' + path;
}

void trace(const std::string& line) {
    if (traceFd < 0)
        return;
    const int saved = errno;
    const std::string text = line + '\n';
    [[maybe_unused]] const ssize_t written = ::write(traceFd, text.data(), text.size());
    errno = saved;
}

template <class F> F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

bool isUuid(const std::string& text, std::size_t at) {
    if (at + 36 > text.size())
        return false;
    for (std::size_t i = 0; i < 36; ++i) {
        const char c = text[at + i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

std::string withoutUuids(const std::string& path) {
    std::string written;
    for (std::size_t at = 0; at < path.size();) {
        if (isUuid(path, at)) {
            written += '*';
            at += 36;
        } else {
            written += path[at++];
        }
    }
    return written;
}

// A JSON value, as far as a record's summary needs it: a scalar's text (a string's without its
// quotes), an array's items, or an object's keys and their values.
struct Json {
    std::string text;
    std::vector<std::string> keys; // an object's, each with the item of its place
    std::vector<Json> items;

    const Json* member(const char* name) const {
        for (std::size_t i = 0; i < keys.size() && i < items.size(); ++i)
            if (keys[i] == name)
                return &items[i];
        return nullptr;
    }
    bool isTrue(const char* name) const {
        const Json* value = member(name);
        return value && value->text == "true";
    }
};

struct JsonReader {
    const std::string& bytes;
    std::size_t at = 0;

    void blanks() {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
    }
    std::string string() {
        std::string text;
        for (++at; at < bytes.size() && bytes[at] != '"'; ++at) {
            if (bytes[at] == '\\' && at + 1 < bytes.size())
                ++at;
            text += bytes[at];
        }
        ++at;
        return text;
    }
    Json value() {
        Json read;
        blanks();
        if (at >= bytes.size())
            return read;
        const char c = bytes[at];
        if (c == '"') {
            read.text = string();
        } else if (c == '{' || c == '[') {
            ++at;
            for (;;) {
                blanks();
                if (at >= bytes.size())
                    break;
                if (bytes[at] == '}' || bytes[at] == ']') {
                    ++at;
                    break;
                }
                if (bytes[at] == ',') {
                    ++at;
                    continue;
                }
                if (c == '{') {
                    read.keys.push_back(string());
                    blanks();
                    ++at; // ':'
                }
                read.items.push_back(value());
            }
        } else {
            while (at < bytes.size() && bytes[at] != ',' && bytes[at] != '}' && bytes[at] != ']' &&
                   !std::isspace(static_cast<unsigned char>(bytes[at])))
                read.text += bytes[at++];
        }
        return read;
    }
};

// What each record of a deletion log's bytes says, in the log's order: its name, then whether it is
// under way or restoring, its branch deleted or gone, its settings (how many, whether left), a
// folder, why it could not be finished, and its step with the locks it names (their file names):
// nothing a run makes afresh (ids, dates, inodes, draft names).
std::vector<std::string> recordsIn(const std::string& bytes) {
    JsonReader reader{bytes};
    const Json log = reader.value();
    std::vector<std::string> records;
    for (const Json& record : log.items) {
        const Json* name = record.member("displayName");
        std::string said = name ? name->text : "?";
        for (const char* flag : {"underWay", "restoring", "branchWasDeleted", "branchGone", "settingsLeft"})
            if (record.isTrue(flag))
                said += std::string(" ") + flag;
        if (const Json* settings = record.member("settings"))
            said += " settings=" + std::to_string(settings->items.size());
        if (record.member("worktreePath"))
            said += " folder";
        if (record.member("unfinishedBecause"))
            said += " unfinished";
        if (const Json* step = record.member("restoreStep")) {
            const Json* stepName = step->member("name");
            said += " step=" + (stepName ? stepName->text : std::string("?")) + '[';
            if (const Json* locks = step->member("locks"))
                for (std::size_t i = 0; i < locks->items.size(); ++i) {
                    const std::string& path = locks->items[i].text;
                    said += (i ? " " : "") + path.substr(path.rfind('/') + 1);
                }
            said += ']';
        }
        records.push_back(withoutUuids(said));
    }
    return records;
}

std::string contentOf(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, size_t(n));
    ::close(fd);
    return bytes;
}

std::string joined(const std::vector<std::string>& records) {
    std::string text;
    for (const std::string& record : records)
        text += (text.empty() ? "" : "\t") + record;
    return text;
}

// Whether this naming onto to, of a file whose records (when it is the log) are these, is the one
// to end at.
bool endsHere(const std::string& to, const std::vector<std::string>& records) {
    if (!end.set || end.reached || withoutUuids(to) != end.to)
        return false;
    if (end.by == '@') {
        for (const std::string& record : records)
            if (record == end.records) {
                end.reached = true;
                return true;
            }
        return false;
    }
    if (end.by == '=')
        return joined(records) == end.records && namings.fetch_add(1) + 1 == end.at;
    return namings.fetch_add(1) + 1 == end.at;
}

void endNow() {
    if (end.signal == SIGKILL || end.signal == SIGSTOP)
        ::raise(end.signal);
    else
        ::kill(::getpid(), SIGTERM);
}

// A naming onto to, made by call, ended at as FILE_CALL_END asks.
template <class Call> int named(const std::string& from, const std::string& to, Call call) {
    const bool log = recordsFile[0] != '\0' && to == recordsFile && !from.empty();
    const std::vector<std::string> records = log ? recordsIn(contentOf(from)) : std::vector<std::string>();
    const bool here = endsHere(to, records);
    if (here && end.before)
        endNow();
    const int result = call();
    trace((result == 0 ? "name\t" : "refused\t") + from + '\t' + to +
          (result == 0 && log ? '\t' + joined(records) : std::string()));
    if (here && !end.before)
        endNow();
    return result;
}

} // namespace

extern "C" {

int fsync(int fd) {
    static const auto next = real<int (*)(int)>("fsync");
    const int result = next(fd);
    trace("sync\t" + descriptorPath(fd));
    return result;
}

int fdatasync(int fd) {
    static const auto next = real<int (*)(int)>("fdatasync");
    const int result = next(fd);
    trace("sync\t" + descriptorPath(fd));
    return result;
}

int rename(const char* from, const char* to) {
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    return named(from, to, [&] { return next(from, to); });
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static const auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    return named(pathAt(fromDir, from), pathAt(toDir, to), [&] { return next(fromDir, from, toDir, to); });
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    static const auto next = real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return named(pathAt(fromDir, from), pathAt(toDir, to),
                 [&] { return next(fromDir, from, toDir, to, flags); });
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return named((flags & AT_EMPTY_PATH) ? "" : pathAt(fromDir, from), pathAt(toDir, to),
                 [&] { return next(fromDir, from, toDir, to, flags); });
}

} // extern "C"
