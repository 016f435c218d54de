#include "output_sink.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <process.h>
#define tolvar_getpid _getpid
#else
#include <unistd.h>
#define tolvar_getpid getpid
#endif

struct FileWriter : ByteWriter {
  FILE *stream = nullptr;
  bool write(const char *data, size_t len) override {
    if (len == 0 || fwrite(data, 1, len, stream) == len) return true;
    snprintf(reason, sizeof reason, "%s", strerror(errno));
    return false;
  }
};

namespace {

bool fail(OutputSink *sink, const char *reason) {
  snprintf(sink->reason, sizeof sink->reason, "%s", reason);
  return false;
}

char *copy_string(const char *text) {
  const size_t len = strlen(text) + 1;
  char *copy = static_cast<char *>(malloc(len));
  if (copy != nullptr) memcpy(copy, text, len);
  return copy;
}

// Opens a new file beside `path`, named after it and unique to this
// process and attempt; "x" refuses a name that exists already.
FILE *open_temporary(const char *path, char **temp_path) {
  static unsigned attempt = 0;
  const size_t size = strlen(path) + 64;
  char *name = static_cast<char *>(malloc(size));
  if (name == nullptr) return nullptr;
  for (int tries = 0; tries < 100; ++tries) {
    snprintf(name, size, "%s.tolvar-%ld-%u.tmp", path, (long)tolvar_getpid(), attempt++);
    FILE *file = fopen(name, "wbx");
    if (file != nullptr) {
      *temp_path = name;
      return file;
    }
    if (errno != EEXIST) break;
  }
  free(name);
  return nullptr;
}

// The temporary file gets the mode the target has, or a new file's mode.
void copy_mode(const char *target, const char *temp_path) {
#ifndef _WIN32
  struct stat info;
  if (stat(target, &info) == 0) {
    chmod(temp_path, info.st_mode & 07777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temp_path, 0666 & ~mask);
  }
#else
  (void)target;
  (void)temp_path;
#endif
}

// The file a path names: a symbolic link's target, which a rename over the
// link itself would leave as it was. A path that does not exist yet is
// taken as it is.
char *resolved_target(const char *path) {
#ifndef _WIN32
  char *resolved = realpath(path, nullptr);
  if (resolved != nullptr) return resolved;
#endif
  return copy_string(path);
}

// A device or a named pipe is written to as it is: renaming a new file over
// it would replace the device, or the pipe its reader waits on.
bool is_special_file(const char *path) {
  struct stat info;
  return stat(path, &info) == 0 && !S_ISREG(info.st_mode);
}

bool replace_file(const char *from, const char *to) {
#ifdef _WIN32
  // Windows' rename refuses an existing target.
  remove(to);
#endif
  return rename(from, to) == 0;
}

bool start_compressor(OutputSink *sink, Compression format) {
  if (format == Compression::none) return true;
  sink->compressor = new_compressor(format, sink->reason, sizeof sink->reason);
  return sink->compressor != nullptr;
}

}  // namespace

void sink_init(OutputSink *sink) { memset(sink, 0, sizeof *sink); }

bool sink_open_path(OutputSink *sink, const char *path, bool append, Compression format) {
  sink->target_path = resolved_target(path);
  sink->file = new (std::nothrow) FileWriter();
  if (sink->target_path == nullptr || sink->file == nullptr) return fail(sink, "out of memory");
  sink->destination = sink->file;
  path = sink->target_path;
  errno = 0;
  if (append)
    sink->file->stream = fopen(path, "ab");
  else if (is_special_file(path))
    sink->file->stream = fopen(path, "wb");
  else
    sink->file->stream = open_temporary(path, &sink->temp_path);
  if (sink->file->stream == nullptr)
    return fail(sink, errno != 0 ? strerror(errno) : "out of memory");
  if (sink->temp_path != nullptr) copy_mode(path, sink->temp_path);
  return start_compressor(sink, format);
}

bool sink_open_writer(OutputSink *sink, ByteWriter *destination, Compression format) {
  sink->destination = destination;
  return start_compressor(sink, format);
}

bool sink_write(OutputSink *sink, const char *data, size_t len) {
  ByteWriter *out = sink->destination;
  if (sink->compressor != nullptr) {
    if (sink->compressor->put(data, len, false, out)) return true;
    return fail(sink, sink->compressor->reason[0] ? sink->compressor->reason : out->reason);
  }
  return out->write(data, len) || fail(sink, out->reason);
}

bool sink_finish(OutputSink *sink) {
  bool ok = true;
  if (sink->compressor != nullptr && !sink->compressor->put(nullptr, 0, true, sink->destination))
    ok = fail(sink,
              sink->compressor->reason[0] ? sink->compressor->reason : sink->destination->reason);
  if (sink->file != nullptr) {
    FILE *stream = sink->file->stream;
    sink->file->stream = nullptr;
    // A full disk may show only when the last buffer is flushed, or closed.
    if (ok && fflush(stream) != 0) ok = fail(sink, strerror(errno));
    if (fclose(stream) != 0 && ok) ok = fail(sink, strerror(errno));
  }
  if (ok && sink->temp_path != nullptr) {
    if (!replace_file(sink->temp_path, sink->target_path)) {
      ok = fail(sink, strerror(errno));
    } else {
      free(sink->temp_path);
      sink->temp_path = nullptr;
    }
  }
  sink_release(sink);
  return ok;
}

void sink_release(OutputSink *sink) {
  delete sink->compressor;
  sink->compressor = nullptr;
  if (sink->file != nullptr) {
    if (sink->file->stream != nullptr) fclose(sink->file->stream);
    delete sink->file;
    sink->file = nullptr;
  }
  sink->destination = nullptr;
  if (sink->temp_path != nullptr) remove(sink->temp_path);
  free(sink->temp_path);
  sink->temp_path = nullptr;
  free(sink->target_path);
  sink->target_path = nullptr;
}

bool file_is_empty_or_absent(const char *path) {
  struct stat info;
  return stat(path, &info) != 0 || info.st_size == 0;
}
