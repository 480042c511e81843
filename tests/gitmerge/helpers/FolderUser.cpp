// A program that uses a folder in the ways a scan must see: `folder-user <mode> <fifo> [path]`.
// Once set up it prints "ready", waits for a line on the FIFO, then writes "note" through what
// it holds (so a test sees the write land) and ends with 0.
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
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr char note[] = "note\n";
constexpr std::size_t noteSize = sizeof note - 1;

const char* release = nullptr;
const char* path = nullptr;
int held = -1;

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

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const char* mode = argv[1];
    release = argv[2];
    path = argc > 3 ? argv[3] : nullptr;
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
