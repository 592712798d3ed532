// Takes the per-user instance lock named by its argument. Prints "locked" and
// holds the lock until its standard input closes, or prints "busy" and exits
// with 1 when another process holds it.
#include <platform/InstanceLock.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    Platform::InstanceLock lock(QString::fromLocal8Bit(argv[1]));
    if (!lock.tryLock()) {
        std::printf("busy\n");
        std::fflush(stdout);
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    char buffer[64];
    while (::read(0, buffer, sizeof(buffer)) > 0) {
    }
    return 0;
}
