// A program whose first thread ends while another runs on, as some runtimes' programs do:
// `lone-thread <fifo> [file]` opens file for appending when given, starts a thread and ends
// the first one. The thread waits for a line on the FIFO, then appends "note" to the file (or
// to notes.txt in its working folder) and ends the program.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

const char* release = nullptr;
int held = -1;

void* waitThenWrite(void*) {
    const int fifo = ::open(release, O_RDONLY | O_CLOEXEC);
    char line = 0;
    if (fifo >= 0 && ::read(fifo, &line, 1) < 0)
        ::_exit(3);
    const int out = held >= 0 ? held : ::open("notes.txt", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ::_exit(::write(out, "note\n", 5) == 5 ? 0 : 4);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    release = argv[1];
    if (argc > 2 && (held = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) < 0)
        return 1;
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, waitThenWrite, nullptr) != 0)
        return 1;
    ::pthread_exit(nullptr);
}
