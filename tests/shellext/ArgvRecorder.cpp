// Stands in for the main program: records its argument list so a test can see
// exactly what the extension started. Each run writes "<pid>.args" into
// $PARCELORA_ARGV_RECORD_DIR, every argument followed by a zero byte; the file
// appears complete (written aside, then renamed).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* dir = std::getenv("PARCELORA_ARGV_RECORD_DIR");
    if (!dir || !*dir)
        return 2;
    std::string base = std::string(dir) + "/" + std::to_string(::getpid());
    std::string temporary = base + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return 3;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        std::fwrite(arg.data(), 1, arg.size() + 1, file);
    }
    if (std::fclose(file) != 0)
        return 4;
    return std::rename(temporary.c_str(), (base + ".args").c_str()) == 0 ? 0 : 5;
}
