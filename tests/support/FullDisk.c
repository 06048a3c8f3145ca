/* A disk that fills up, for the programs a test starts (LD_PRELOAD): writes
 * to files under TARVEX_FULL_DISK_DIR fail with ENOSPC once
 * TARVEX_FULL_DISK_BYTES bytes have gone there, as on a real disk a write
 * may be cut short first. With TARVEX_FULL_DISK_FREE, statvfs of a path under
 * the folder reports that many bytes free. Everything else is untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

/* Bytes written under the folder by the whole process, summed over every descriptor; updated
   atomically because several threads may write at once, and never reset. */
static long long g_used;

/* An unset or empty variable means there is no folder, so every check below lets the call through
   untouched. */
static const char* Folder(void) {
    const char* dir = getenv("TARVEX_FULL_DISK_DIR");
    return dir && *dir ? dir : NULL;
}

/* The character after the prefix must be '/' or the end, so with the folder "/tmp/d" the path
   "/tmp/d/x" counts but "/tmp/dx" does not. */
static int Under(const char* path) {
    const char* dir = Folder();
    if (!dir || !path) return 0;
    const size_t n = strlen(dir);
    return strncmp(path, dir, n) == 0 && (path[n] == '/' || path[n] == '\0');
}

/* The descriptor's path is read back from its /proc/self/fd link; one that cannot be read counts
   as outside the folder. One byte is kept free for the terminator. */
static int FdUnder(int fd) {
    if (!Folder()) return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t len = readlink(link, path, sizeof path - 1);
    if (len <= 0) return 0;
    path[len] = '\0';
    return Under(path);
}

/* How many of `count` bytes still fit; -1 with ENOSPC when none. */
static ssize_t Room(int fd, size_t count) {
    const char* budget = getenv("TARVEX_FULL_DISK_BYTES");
    /* No budget, an empty write or a file elsewhere passes the full count through, so only
       budgeted writes under the folder are ever cut. */
    if (!budget || count == 0 || !FdUnder(fd)) return (ssize_t)count;
    const long long left = atoll(budget) - __atomic_load_n(&g_used, __ATOMIC_SEQ_CST);
    if (left <= 0) {
        errno = ENOSPC;
        return -1;
    }
    /* With a budget of 100, 90 used and 30 asked for, left is 10 and 10 is returned: the caller
       sees a short write, as on a disk that is nearly full. */
    return (ssize_t)((long long)count < left ? (long long)count : left);
}

static void Used(int fd, ssize_t written) {
    /* A failed write returns -1 and adds nothing, so only bytes that really went to the file use
       up the budget. */
    if (written > 0 && FdUnder(fd)) __atomic_add_fetch(&g_used, (long long)written, __ATOMIC_SEQ_CST);
}

ssize_t write(int fd, const void* buf, size_t count) {
    static ssize_t (*real)(int, const void*, size_t);
    /* The next definition of write, normally libc's, is looked up once on first use. */
    if (!real) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    const ssize_t room = Room(fd, count);
    if (room < 0) return -1;
    const ssize_t written = real(fd, buf, (size_t)room);
    Used(fd, written);
    return written;
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
    static ssize_t (*real)(int, const void*, size_t, off_t);
    if (!real) real = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite64");
    const ssize_t room = Room(fd, count);
    if (room < 0) return -1;
    const ssize_t written = real(fd, buf, (size_t)room, offset);
    Used(fd, written);
    return written;
}

/* Forwarded to pwrite64 so that both names share one budget. */
ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
    return pwrite64(fd, buf, count, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int iovcnt) {
    static ssize_t (*real)(int, const struct iovec*, int);
    if (!real) real = (ssize_t(*)(int, const struct iovec*, int))dlsym(RTLD_NEXT, "writev");
    size_t total = 0;
    for (int i = 0; i < iovcnt; ++i)
        total += iov[i].iov_len;
    const ssize_t room = Room(fd, total);
    if (room < 0) return -1;
    /* When not all buffers fit, they go out one by one through the real write until room is used
       up: with room 10 and buffers of 6 and 8, that is 6 bytes and then 4. */
    if ((size_t)room < total) {
        /* Only what fits, from the first buffer on. */
        ssize_t written = 0;
        for (int i = 0; i < iovcnt && written < room; ++i) {
            const size_t part =
                iov[i].iov_len < (size_t)(room - written) ? iov[i].iov_len : (size_t)(room - written);
            static ssize_t (*realWrite)(int, const void*, size_t);
            if (!realWrite) realWrite = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
            const ssize_t w = realWrite(fd, iov[i].iov_base, part);
            /* Stops at the first failed or empty write and reports what went out so far. */
            if (w <= 0) break;
            written += w;
        }
        Used(fd, written);
        return written;
    }
    const ssize_t written = real(fd, iov, iovcnt);
    Used(fd, written);
    return written;
}

static void Free(const char* path, struct statvfs* buf) {
    const char* free = getenv("TARVEX_FULL_DISK_FREE");
    /* A block size of zero would divide by zero, so the system's figures are left as they are. */
    if (!free || !Under(path) || buf->f_frsize == 0) return;
    /* Rounded down to whole blocks: 10000 bytes free with 4096-byte blocks reports 2 blocks. */
    buf->f_bavail = buf->f_bfree = (fsblkcnt_t)(atoll(free) / (long long)buf->f_frsize);
}

int statvfs(const char* path, struct statvfs* buf) {
    static int (*real)(const char*, struct statvfs*);
    if (!real) real = (int (*)(const char*, struct statvfs*))dlsym(RTLD_NEXT, "statvfs");
    const int r = real(path, buf);
    if (r == 0) Free(path, buf);
    return r;
}

int statvfs64(const char* path, struct statvfs64* buf) {
    static int (*real)(const char*, struct statvfs64*);
    if (!real) real = (int (*)(const char*, struct statvfs64*))dlsym(RTLD_NEXT, "statvfs64");
    const int r = real(path, buf);
    if (r == 0) Free(path, (struct statvfs*)buf);
    return r;
}
