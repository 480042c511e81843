// A program that uses a folder in the ways a scan must see:
// `folder-user [options] <mode> <fifo> [path]`. Once set up it prints "ready", waits for a line
// on the FIFO, then writes "note" through what it holds (so a test sees the write land) and
// ends with 0.
//   hold <file>           holds file open for appending
//   lone [file]           its first thread ends; the other appends to file (opened at the
//                         start) or to notes.txt in its working folder
//   thread-folder <dir>   a thread with a working folder of its own in dir writes notes.txt
//                         there; the first thread stays where it started
//   thread-files <file>   a thread with a descriptor table of its own holds file
//   lone-second <dir>     its first thread ends; the next one stays where it started, the
//                         one after that has its own working folder in dir and writes there
//   map-shared <file>     file (made one note long) mapped shared and writable, its
//                         descriptor closed; the note is written through the mapping
//   map-protected <file>  the same made read-only once mapped; made writable again to write
//   map-read <file>       the same opened read-only, mapped shared and read-only: it only reads
//   map-private <file>    the same mapped private and writable: the note stays in memory
// Options shut it in a root of its own first, as a sandbox does (run it where it may: in a
// mount namespace of its own, `unshare -r -m`). The path and the folder to work in are named as
// outside; those under the new root are then named from it. The FIFO is looked for at the new
// root's top, by its name.
//   --root=<dir>          chroot(2) into dir
//   --pivot=<dir>         dir, bound onto itself, becomes the root (pivot_root), the old one
//                         detached
//   --in=<folder>         the folder it works in there (else the new root)
// Others change its mounts, which it may do in a mount namespace of its own:
//   --detach=<dir>        once set up, detaches the mount at dir (umount -l)
//   --cover=<src>,<dir>   once set up, binds src onto dir
//   --thread-bind=<src>,<dir>  sets up in a thread of its own mount namespace (unshare(2) of
//                         CLONE_NEWNS and CLONE_FS), where src is bound onto dir first
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

constexpr char note[] = "note\n";
constexpr std::size_t noteSize = sizeof note - 1;

const char* release = nullptr;
const char* path = nullptr;
int held = -1;
const char* detach = nullptr;
const char* cover = nullptr;
const char* threadBind = nullptr;

// "<src>,<dir>" bound: src onto dir.
bool bind(const char* pair) {
    const char* comma = std::strchr(pair, ',');
    if (!comma)
        return false;
    const std::string source(pair, comma);
    return ::mount(source.c_str(), comma + 1, nullptr, MS_BIND, nullptr) == 0;
}

// What changes once it is set up, before it says so.
void changeMounts() {
    if ((detach && ::umount2(detach, MNT_DETACH) != 0) || (cover && !bind(cover)))
        ::_exit(1);
}

void ready() {
    if (::write(STDOUT_FILENO, "ready\n", 6) != 6)
        ::_exit(5);
}

void waitForRelease() {
    const int fifo = ::open(release, O_RDONLY | O_CLOEXEC);
    char line = 0;
    if (fifo < 0 || ::read(fifo, &line, 1) < 0)
        ::_exit(3);
}

[[noreturn]] void writeNoteAndEnd(int out) {
    ::_exit(out >= 0 && ::write(out, note, noteSize) == ssize_t(noteSize) ? 0 : 4);
}

int notes() {
    return ::open("notes.txt", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

void* lone(void*) {
    ready();
    waitForRelease();
    writeNoteAndEnd(held >= 0 ? held : notes());
}

void* ownFolder(void*) {
    if (::unshare(CLONE_FS) != 0 || ::chdir(path) != 0)
        ::_exit(1);
    ready();
    waitForRelease();
    writeNoteAndEnd(notes());
}

void* ownFiles(void*) {
    if (::unshare(CLONE_FILES) != 0)
        ::_exit(1);
    const int file = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0)
        ::_exit(1);
    ready();
    waitForRelease();
    writeNoteAndEnd(file);
}

void* staysPut(void*) {
    for (;;)
        ::pause();
}

bool startThread(void* (*run)(void*)) {
    pthread_t thread;
    return ::pthread_create(&thread, nullptr, run, nullptr) == 0;
}

// path made one note long, opened as openedAs, mapped with protection and turned to
// protectionOnceSetUp until released.
int mapped(int openedAs, int protection, int sharing, int protectionOnceSetUp) {
    int file = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0 || ::ftruncate(file, noteSize) != 0)
        return 1;
    if (openedAs != O_RDWR) {
        ::close(file);
        if ((file = ::open(path, openedAs | O_CLOEXEC)) < 0)
            return 1;
    }
    void* memory = ::mmap(nullptr, noteSize, protection, sharing, file, 0);
    ::close(file);
    if (memory == MAP_FAILED || ::mprotect(memory, noteSize, protectionOnceSetUp) != 0)
        return 1;
    changeMounts();
    ready();
    waitForRelease();
    if ((protection & PROT_WRITE) == 0) {
        static_cast<void>(*static_cast<const volatile char*>(memory));
        return 0;
    }
    if (::mprotect(memory, noteSize, protection) != 0)
        return 4;
    std::memcpy(memory, note, noteSize);
    return ::msync(memory, noteSize, MS_SYNC) == 0 ? 0 : 4;
}

// path, named as outside, as it is named from root once root is the root.
const char* fromRoot(const char* path, const char* root) {
    const std::size_t size = std::strlen(root);
    if (!path || std::strncmp(path, root, size) != 0 || (path[size] != '/' && path[size] != '\0'))
        return path;
    return path[size] == '\0' ? "/" : path + size;
}

bool shutIn(const char* root, bool pivot, const char* folder) {
    if (!pivot) {
        if (::chroot(root) != 0)
            return false;
    } else if (::mount(root, root, nullptr, MS_BIND | MS_REC, nullptr) != 0 || ::chdir(root) != 0 ||
               // The old root stacked under the new one, then detached.
               ::syscall(SYS_pivot_root, ".", ".") != 0 || ::umount2(".", MNT_DETACH) != 0) {
        return false;
    }
    return ::chdir(folder ? folder : "/") == 0;
}

bool startsWith(const char* text, const char* start) {
    return std::strncmp(text, start, std::strlen(start)) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* root = nullptr;
    const char* folder = nullptr;
    bool pivot = false;
    int first = 1;
    for (; first < argc && startsWith(argv[first], "--"); ++first) {
        if (startsWith(argv[first], "--root=")) {
            root = argv[first] + 7;
        } else if (startsWith(argv[first], "--pivot=")) {
            root = argv[first] + 8;
            pivot = true;
        } else if (startsWith(argv[first], "--in=")) {
            folder = argv[first] + 5;
        } else if (startsWith(argv[first], "--detach=")) {
            detach = argv[first] + 9;
        } else if (startsWith(argv[first], "--cover=")) {
            cover = argv[first] + 8;
        } else if (startsWith(argv[first], "--thread-bind=")) {
            threadBind = argv[first] + 14;
        } else {
            return 2;
        }
    }
    if (argc - first < 2)
        return 2;
    const char* mode = argv[first];
    release = argv[first + 1];
    path = argc > first + 2 ? argv[first + 2] : nullptr;
    if (root) {
        if (!shutIn(root, pivot, fromRoot(folder, root)))
            return 1;
        release = std::strrchr(release, '/') ? std::strrchr(release, '/') : release;
        path = fromRoot(path, root);
    }
    const auto is = [mode](const char* name) { return std::strcmp(mode, name) == 0; };
    if (is("lone")) {
        if (path && (held = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) < 0)
            return 1;
        if (!startThread(lone))
            return 1;
        ::pthread_exit(nullptr);
    }
    if (!path)
        return 2;
    if (is("hold")) {
        const int file = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (file < 0)
            return 1;
        changeMounts();
        ready();
        waitForRelease();
        writeNoteAndEnd(file);
    }
    if (is("thread-folder") || is("thread-files")) {
        pthread_t thread;
        if (::pthread_create(&thread, nullptr, is("thread-folder") ? ownFolder : ownFiles, nullptr) != 0)
            return 1;
        ::pthread_join(thread, nullptr);
        return 1;
    }
    if (is("lone-second")) {
        if (!startThread(staysPut) || !startThread(ownFolder))
            return 1;
        ::pthread_exit(nullptr);
    }
    constexpr int readWrite = PROT_READ | PROT_WRITE;
    if (is("map-shared") && threadBind) {
        static int status = 1;
        pthread_t thread;
        if (::pthread_create(
                &thread, nullptr,
                [](void*) -> void* {
                    if (::unshare(CLONE_NEWNS | CLONE_FS) == 0 && bind(threadBind))
                        status = mapped(O_RDWR, readWrite, MAP_SHARED, readWrite);
                    return nullptr;
                },
                nullptr) != 0 ||
            ::pthread_join(thread, nullptr) != 0)
            return 1;
        return status;
    }
    if (is("map-shared"))
        return mapped(O_RDWR, readWrite, MAP_SHARED, readWrite);
    if (is("map-protected"))
        return mapped(O_RDWR, readWrite, MAP_SHARED, PROT_READ);
    if (is("map-read"))
        return mapped(O_RDONLY, PROT_READ, MAP_SHARED, PROT_READ);
    if (is("map-private"))
        return mapped(O_RDWR, readWrite, MAP_PRIVATE, readWrite);
    return 2;
}
