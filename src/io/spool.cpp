/*
 * Makes a temporary file, copies a first pass into it while that pass is read, and reads it back.
 * The Spool is the state both stages share: the writer appends to its FILE and the reader rewinds
 * that same FILE, so the reader is to be made once writing is over. Both stages only borrow the
 * Spool, which has to outlive them.
 */
#include "spool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "file_source.h"

namespace {

FILE *create_temporary(const char *directory, char *path, size_t path_size) {
#if defined(_WIN32)
  // No mkstemp: a fresh name, then exclusive creation.
  for (int attempt = 0; attempt < 100; attempt++) {
    snprintf(path, path_size, "%s/tolvar-spool-%d-%d", directory, rand(), attempt);
    FILE *file = fopen(path, "w+bx");
    if (file != nullptr) return file;
  }
  return nullptr;
#else
  if ((size_t)snprintf(path, path_size, "%s/tolvar-spool-XXXXXX", directory) >= path_size) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  int fd = mkstemp(path);
  if (fd < 0) return nullptr;
  FILE *file = fdopen(fd, "w+b");
  if (file == nullptr) {
    // close and remove can change errno, and the caller reports the reason fdopen failed.
    int saved = errno;
    close(fd);
    remove(path);
    errno = saved;
  }
  return file;
#endif
}

class SpoolWriter : public FilterSource {
 public:
  SpoolWriter(ByteSource *upstream, Spool *spool) : FilterSource(upstream), spool_(spool) {}
  size_t read(void *dest, size_t size) override {
    // After a failed write the copy has a gap, so nothing more is read or passed on.
    if (ByteSource::failure() != nullptr) return 0;
    size_t n = upstream_->read(dest, size);
    if (n != 0 && fwrite(dest, 1, n, spool_->file) != n) {
      fail("cannot write the temporary copy of the input: %s", strerror(errno));
      // The bytes are already in dest, but returning 0 withholds them: the parser gets no byte
      // that the spool lacks.
      return 0;
    }
    spool_->written += n;
    return n;
  }

 private:
  Spool *spool_;
};

}  // namespace

Spool *spool_create(const char *directory) {
  Spool *spool = (Spool *)calloc(1, sizeof(Spool));
  if (spool == nullptr) return nullptr;
  spool->file = create_temporary(directory, spool->path, sizeof spool->path);
  if (spool->file == nullptr) {
    int saved = errno;
    free(spool);
    errno = saved;
    return nullptr;
  }
  // POSIX keeps an open file readable after its name is gone; elsewhere
  // the name goes when the spool is deleted.
  spool->removed = remove(spool->path) == 0;
  return spool;
}

void spool_delete(Spool *spool) {
  if (spool == nullptr) return;
  fclose(spool->file);
  // Comes after fclose, since Windows does not remove a file that is still open.
  if (!spool->removed) remove(spool->path);
  free(spool);
}

ByteSource *new_spool_writer(ByteSource *upstream, Spool *spool) {
  ByteSource *writer = new (std::nothrow) SpoolWriter(upstream, spool);
  if (writer == nullptr) delete upstream;
  return writer;
}

ByteSource *new_spool_reader(Spool *spool) {
  // A write the buffer still held may fail only now.
  if (fflush(spool->file) != 0) return nullptr;
  rewind(spool->file);
  return new (std::nothrow) FileSource(spool->file, false);
}
