// The floor's walk of one directory, shared by the floor program (list_floor) and the in-JVM
// floor (jvm_floor.cpp, a JNI function of the benchmark's own library): the system calls a
// listing of one directory cannot do without (open the directory, read its entries, query each
// one relative to the open directory, "." and ".." included, as the find functions report them
// too), with no Java object, no record buffer and no path building.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct Pass {
    long entries;
    unsigned long checksum;  // keeps the queries' results alive
};

inline bool isDots(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Follows symbolic links, falling back to the link itself, as the listing does.
inline bool listOnce(const char* directory, Pass* pass) {
    const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* stream = fdopendir(fd);
    if (stream == nullptr) {
        close(fd);
        return false;
    }
    for (const dirent* entry = readdir(stream); entry != nullptr; entry = readdir(stream)) {
        struct stat info;
        if (fstatat(fd, entry->d_name, &info, 0) != 0 &&
            fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        pass->checksum += static_cast<unsigned long>(info.st_mode) +
                          static_cast<unsigned long>(info.st_size) +
                          static_cast<unsigned long>(info.st_mtim.tv_nsec);
        if (!isDots(entry->d_name)) ++pass->entries;
    }
    closedir(stream);
    return true;
}
